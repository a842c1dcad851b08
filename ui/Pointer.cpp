#include "ui/Pointer.h"

#include <QApplication>

MousePointer::~MousePointer() {
  if (overriding_) QApplication::restoreOverrideCursor();
}

void MousePointer::set(int value) {
  if (value == value_) return;
  value_ = value;
  // The hourglass must hold over every surface, also controls with cursors of their own.
  if (value == Hourglass && !overriding_) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    overriding_ = true;
  } else if (value != Hourglass && overriding_) {
    QApplication::restoreOverrideCursor();
    overriding_ = false;
  }
  if (!window_) return;
  if (value == Custom)
    window_->setCursor(icon_.value_or(QCursor(Qt::PointingHandCursor)));
  else if (value == Default)
    window_->unsetCursor();
}
