/*
 * Installs on one button a filter that swallows auto-repeated Return and Enter presses. The filter
 * is the button's child, so it is deleted with the button.
 */
#include "ui/OnePress.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace {

class RepeatedEnter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<const QKeyEvent*>(event);
    // True eats the event; the first press of a hold is not auto-repeat and still reaches the
    // button.
    return key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
  }
};

}  // namespace

void PressOncePerHold(QAbstractButton* button) {
  button->installEventFilter(new RepeatedEnter(button));
}
