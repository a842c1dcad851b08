#include "convert/SpeedFilters.h"

#include <QLocale>
#include <QRegularExpression>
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

namespace {

// Whole stages of 2.0 or 0.5, and at most one stage for what is left: the sound's tempo changes
// by exactly as much as the picture's, 1 / multiplier. Each stage shifts the sound a little
// and every later stage scales that shift, so the odd stage goes where the whole stages shrink
// its shift: first when speeding up, last when slowing down.
QString TempoStages(double multiplier) {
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
    if (multiplier < 1)
      stages.prepend(odd);
    else
      stages.append(odd);
  }
  return stages.join(QLatin1Char(','));
}

// The tempo filter hands out sound early: measured with the carried encoder, a sound's onset
// (where it first reaches half its level) comes by about a quarter of the filter's window
// early after a pause, and when stretching by a further three quarters of a window for each
// unit of stretch, as each stage fades a sound in over its window and the later stages stretch
// that fade. Its window is 2048 samples at kSoundRate.
int SoundDelay(double multiplier) {
  constexpr double kTempoWindow = 2048;
  const double stretch = std::max(multiplier - 1.0, 0.0);
  return int(std::lround(kTempoWindow / 4 + kTempoWindow * 3 / 4 * stretch));
}

}  // namespace

SpeedFilters BuildSpeedFilters(int factor) {
  if (factor == 0) throw AppError(QStringLiteral("Division by zero"), ErrorCode::DivisionByZero);
  const double multiplier = SpeedMultiplier(factor);
  const QString video = factor > 0 ? Decimal(multiplier, 2) : QString::number(std::abs(factor));
  return {video + QStringLiteral("*PTS"), TempoStages(multiplier), SoundDelay(multiplier),
          multiplier};
}

Outcome<ExactSpeed> ParseExactSpeed(const QString& text) {
  static const QRegularExpression kDecimal(QStringLiteral("^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$"));
  const QString typed = text.trimmed();
  bool number = kDecimal.match(typed).hasMatch();
  const double value = number ? QLocale::c().toDouble(typed, &number) : 0;
  const double magnitude = RoundHalfEven(std::abs(value) * 1e6) / 1e6;
  if (!number || magnitude < kLeastExactSpeed || magnitude > kGreatestExactSpeed)
    return Failure{QStringLiteral("The speed \"%1\" cannot be used. Type a number from 1.01 to 16 "
                                  "to speed up (1.5 plays 1.5 times faster), or from -1.01 to -16 "
                                  "to slow down (-2.5 plays 2.5 times slower), with a period "
                                  "before its decimals.")
                       .arg(typed)};
  const double factor = value < 0 ? -magnitude : magnitude;
  return ExactSpeed{(value < 0 ? QStringLiteral("-") : QString()) + Decimal(magnitude, 6), factor};
}

double SpeedMultiplier(const ExactSpeed& speed) {
  return speed.factor > 0 ? 1.0 / speed.factor : -speed.factor;
}

SpeedFilters BuildSpeedFilters(const ExactSpeed& speed) {
  if (speed.factor == 0)
    throw AppError(QStringLiteral("Division by zero"), ErrorCode::DivisionByZero);
  const double multiplier = SpeedMultiplier(speed);
  const QString magnitude = Decimal(std::abs(speed.factor), 6);
  // Divided rather than multiplied: 1/1.5 has no exact decimal.
  const QString video =
      speed.factor > 0 ? QStringLiteral("PTS/") + magnitude : magnitude + QStringLiteral("*PTS");
  return {video, TempoStages(multiplier), SoundDelay(multiplier), multiplier};
}
