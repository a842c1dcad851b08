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
  QString text() const override { return text_; }

 signals:
  void textSet(const QString& text);

 private:
  QString text_;
};
