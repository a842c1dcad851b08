#include "ui/ProgressBar.h"

ProgressBar::ProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  setValue(0);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
}

void ProgressBar::setText(const QString& text) {
  text_ = text;
  QString format = text;
  format.replace(QLatin1Char('%'), QLatin1String("%%"));
  setFormat(format);
  emit textSet(text);
}

void ProgressBar::setValueSoon(int value) {
  setUpdatesEnabled(false);  // the immediate paint finds nothing to do
  setValue(value);
  setUpdatesEnabled(true);  // and asks for the paint of the next turn
}
