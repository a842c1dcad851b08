#include "app/Application.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <QWindow>

#include "base/Platform.h"

void CloseOnTerminationRequest(Form1& window) {
  // Asked to end (logout, kill, Ctrl+C): close as the user would, so a running batch stops its
  // encoder and removes its files, then leave.
  Platform::OnTerminationRequest([&window] {
    window.close();
    QCoreApplication::quit();
  });
}

int RunApplication(int& argc, char* argv[], Form1Environment environment,
                   const std::function<void(Form1&)>& shown) {
  QApplication application(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QApplication::setDesktopFileName(QStringLiteral("clipvario"));
  Form1 window(std::move(environment));
  CloseOnTerminationRequest(window);
  window.Form_Load();
  window.show();
  if (shown) {
    // Polls until the window system reports the window exposed.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, shown] {
      if (!window.windowHandle() || !window.windowHandle()->isExposed()) return;
      poll->stop();
      shown(window);
    });
    poll->start(0);
  }
  return application.exec();
}
