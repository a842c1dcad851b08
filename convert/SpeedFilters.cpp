#include "convert/SpeedFilters.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Error.h"
#include "base/Numbers.h"

namespace {

// A number with a period, at most six decimals and no trailing zeros, whatever the locale.
QString Decimal(double value, int decimals) {
  QString text = QString::number(value, 'f', decimals);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

}  // namespace

double SpeedMultiplier(int factor) {
  if (factor < 0) return std::abs(factor);
  return RoundHalfEven(1.0 / factor * 100.0) / 100.0;
}

SpeedFilters BuildSpeedFilters(int factor) {
  if (factor == 0) throw AppError(QStringLiteral("Division by zero"), ErrorCode::DivisionByZero);
  const double multiplier = SpeedMultiplier(factor);
  const QString video = factor > 0 ? Decimal(multiplier, 2) : QString::number(std::abs(factor));

  // Whole stages of 2.0 or 0.5, and at most one stage for what is left. Each stage shifts the
  // sound a little and every later stage scales that shift, so the odd stage goes where the
  // whole stages shrink its shift: first when speeding up, last when slowing down.
  constexpr double kSlack = 1e-9;
  double tempo = 1.0 / multiplier;
  QStringList stages;
  while (tempo >= 2.0 - kSlack) {
    stages << QStringLiteral("atempo=2.0");
    tempo /= 2.0;
  }
  while (tempo <= 0.5 + kSlack) {
    stages << QStringLiteral("atempo=0.5");
    tempo *= 2.0;
  }
  if (std::abs(tempo - 1.0) > 5e-7) {
    const QString odd = QStringLiteral("atempo=") + Decimal(tempo, 6);
    if (factor > 0)
      stages.prepend(odd);
    else
      stages.append(odd);
  }

  // The tempo filter hands out sound early: measured with the carried encoder, a sound's
  // onset (where it first reaches half its level) comes by about a quarter of the filter's
  // window early after a pause, and when stretching by a further three quarters of a window
  // for each unit of stretch, as each stage fades a sound in over its window and the later
  // stages stretch that fade. Its window is 2048 samples at kSoundRate.
  constexpr double kTempoWindow = 2048;
  const double stretch = std::max(multiplier - 1.0, 0.0);
  const int delay = int(std::lround(kTempoWindow / 4 + kTempoWindow * 3 / 4 * stretch));
  return {video + QStringLiteral("*PTS"), stages.join(QLatin1Char(',')), delay};
}
