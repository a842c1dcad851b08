#include "steps/ProgressValues.h"

#include "base/Error.h"
#include "base/Numbers.h"

int ProgressPercent(int file, int total, bool after) {
  const double done = after ? file : file - 1;
  return static_cast<int>(RoundHalfEven(done / total * 100.0));
}

QString WaitText(const QString& caption, int counter) {
  QString text = caption;
  if (!caption.isEmpty()) text += QLatin1String(", ");
  return text + QLatin1String("Please wait.. ") + QString::number(counter - 50);
}

int CreepValue(int counter, int startValue, std::optional<int> total) {
  const int k = (counter - 50) / 150;
  double step = 0;
  double cap = 0;
  if (total) {
    if (*total == 0) throw AppError(QStringLiteral("Division by zero"), ErrorCode::DivisionByZero);
    step = RoundHalfEven(100.0 / *total / 10.0);
    cap = RoundHalfEven(100.0 / *total + startValue - step);
  } else {
    step = RoundHalfEven((100.0 - startValue) / 10.0);
    cap = 100.0 - step;
  }
  const double value = startValue + k * step;
  return static_cast<int>(value >= cap ? cap : value);
}
