#include "ui/Pointer.h"

void MousePointer::set(int value) {
  if (value == value_) return;
  if (value_ == Hourglass) UncoverControls();
  value_ = value;
  if (!window_) return;
  if (value == Hourglass)
    CoverControls();
  else if (value == Custom)
    window_->setCursor(icon_.value_or(QCursor(Qt::PointingHandCursor)));
  else if (value == Default)
    window_->unsetCursor();
}

// The hourglass holds over the window and every control on it, also those with a pointer of
// their own (the text box's I-beam), but not over a box the window shows meanwhile.
void MousePointer::CoverControls() {
  window_->setCursor(Qt::WaitCursor);
  for (QWidget* control : window_->findChildren<QWidget*>()) {
    if (control->window() != window_ || !control->testAttribute(Qt::WA_SetCursor)) continue;
    covered_.append({control, control->cursor()});
    control->setCursor(Qt::WaitCursor);
  }
}

void MousePointer::UncoverControls() {
  for (const auto& [control, cursor] : covered_)
    if (control) control->setCursor(cursor);
  covered_.clear();
}
