/*
 * Watches surfaces and push buttons for mouse moves and sets the shared MousePointer to the value
 * recorded for the widget under the pointer. Mouse tracking is switched on so that moves arrive
 * without a held button.
 */
#include "ui/PointerHandlers.h"

#include <QMouseEvent>
#include <QWidget>

#include "ui/Pointer.h"

PointerHandlers::PointerHandlers(MousePointer& pointer, const QList<QWidget*>& surfaces,
                                 const QList<QWidget*>& buttons, QObject* parent)
    : QObject(parent), pointer_(pointer) {
  const auto watch = [this](QWidget* widget, int value) {
    values_.insert(widget, value);
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
  };
  for (QWidget* surface : surfaces) watch(surface, MousePointer::Default);
  for (QWidget* button : buttons) watch(button, MousePointer::Custom);
}

bool PointerHandlers::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseMove) return QObject::eventFilter(watched, event);
  const auto it = values_.constFind(watched);
  // While the pointer is the hourglass, no move changes it, so moving the mouse cannot end the
  // busy state.
  if (it == values_.constEnd() || pointer_.busy()) return QObject::eventFilter(watched, event);
  // A move that a watched control passed on to its container was handled there already.
  auto* surface = static_cast<QWidget*>(watched);
  const auto* move = static_cast<QMouseEvent*>(event);
  // Walks up from the child under the pointer toward the watched widget; when a watched button
  // lies in between, the button's own event already set the value.
  for (QWidget* under = surface->childAt(move->position().toPoint()); under && under != surface;
       under = under->parentWidget()) {
    if (values_.contains(under)) return QObject::eventFilter(watched, event);
  }
  pointer_.set(*it);
  // The event is always passed on; the filter only changes the pointer.
  return QObject::eventFilter(watched, event);
}
