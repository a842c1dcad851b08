/*
 * Computes the bar's percentages, the status line's times and the creeping wait values as plain
 * numbers and strings, rounding half to even through RoundHalfEven.
 */
#include "steps/ProgressValues.h"

#include <algorithm>

#include "base/Error.h"
#include "base/Numbers.h"

int ProgressPercent(int file, int total, bool after) {
  // File 3 of 8 gives 25 before it and 38 after it, since 37.5 rounds to the even 38.
  const double done = after ? file : file - 1;
  return static_cast<int>(RoundHalfEven(done / total * 100.0));
}

int WorkPercent(int file, int total, double fileDone) {
  if (total <= 0) return 0;
  // The clamp keeps a stray fraction from reaching into the next file's share: file 2 of 4 at 0.5
  // gives 1.5 / 4, 37.5, shown as 38.
  const double done = file - 1 + std::clamp(fileDone, 0.0, 1.0);
  return static_cast<int>(RoundHalfEven(done / total * 100.0));
}

QString DurationText(qint64 ms) {
  // Rounds to the nearest second, so 1500 ms shows as 0:02; negative times show as 0:00.
  const qint64 seconds = std::max<qint64>(0, (ms + 500) / 1000);
  const QString ss = QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
  if (seconds < 3600) return QStringLiteral("%1:%2").arg(seconds / 60).arg(ss);
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(ss);
}

QString StatusLineText(int file, int total, qint64 spentMs, double workDone) {
  // With 42000 ms spent and 0.375 done, the rest is 42000 / 0.375 × 0.625 = 70000 ms, shown as
  // 1:10.
  QString text = QStringLiteral("File %1 of %2 \u00B7 %3 spent")
                     .arg(file)
                     .arg(total)
                     .arg(DurationText(spentMs));
  // Too little done says nothing yet of what is left.
  if (workDone >= 0.02 && workDone < 1)
    text += QStringLiteral(" \u00B7 about %1 left")
                .arg(DurationText(qint64(spentMs / workDone * (1 - workDone))));
  return text;
}

QString WaitText(const QString& caption, int counter) {
  QString text = caption;
  if (!caption.isEmpty()) text += QLatin1String(", ");
  // The shown count starts at 0 at tick 50.
  return text + QLatin1String("Please wait.. ") + QString::number(counter - 50);
}

int CreepValue(int counter, int startValue, std::optional<int> total) {
  const int k = (counter - 50) / 150;
  double step = 0;
  double cap = 0;
  if (total) {
    if (*total == 0) throw AppError(QStringLiteral("Division by zero"), ErrorCode::DivisionByZero);
    // Total 4 and start 50 give step round(2.5) = 2 and cap 73; tick 350 gives k 2 and value 54.
    step = RoundHalfEven(100.0 / *total / 10.0);
    cap = RoundHalfEven(100.0 / *total + startValue - step);
  } else {
    // Start 40 gives step 6 and cap 94.
    step = RoundHalfEven((100.0 - startValue) / 10.0);
    cap = 100.0 - step;
  }
  const double value = startValue + k * step;
  return static_cast<int>(value >= cap ? cap : value);
}
