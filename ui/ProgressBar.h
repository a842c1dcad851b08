#pragma once

#include <QProgressBar>

#include "steps/ProgressValues.h"

// A progress bar that shows a free text. The text is handed to the bar's format with every
// "%" doubled, so a name like 50%p.mp4 is shown as it is.
class ProgressBar : public QProgressBar {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  void setText(const QString& text);
  // The value, painted with the next turn of the event loop. The bar's own setValue paints at
  // once whenever the shown percentage changes, which in a window waits for the display: once
  // for every row of a batch.
  void setValueSoon(int value);
  QString text() const override { return text_; }

 signals:
  void textSet(const QString& text);

 private:
  QString text_;
};
