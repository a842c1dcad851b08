#include "Waits.h"

#include <QTest>
#include <QTimer>

void WhenTrue(QObject* context, std::function<bool()> condition, std::function<void()> action) {
  auto* poll = new QTimer(context);
  QObject::connect(poll, &QTimer::timeout, poll,
                   [poll, condition = std::move(condition), action = std::move(action)] {
                     if (!condition()) return;
                     // The action may turn the loop itself, which must not run it again.
                     poll->stop();
                     poll->deleteLater();
                     action();
                   });
  // Each millisecond rather than on every turn: a busy loop would take a core from the
  // encoder the test waits for.
  poll->start(1);
}

bool WaitUntil(const std::function<bool()>& condition) {
  return QTest::qWaitFor(condition, 120000);
}
