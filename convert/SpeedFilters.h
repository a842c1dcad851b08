#pragma once

#include <QString>

#include "base/Outcome.h"

// Every result's sound rate. The sound is brought to it before its tempo changes, so that the
// tempo filter's window, and the delay that makes up for it, last the same time for every
// source (the window is a power of two of samples near 1/24 s at the sound's own rate).
constexpr int kSoundRate = 48000;

// The pieces of the encoder's filter graph for one speed factor.
struct SpeedFilters {
  QString video;  // the setpts argument, e.g. "0.25*PTS"
  QString audio;  // the atempo chain, e.g. "atempo=2.0,atempo=2.0"
  int soundDelay =
      0;  // samples (at kSoundRate) of silence before the retimed sound, which comes out early
  // The picture's time multiplier, for the times scaled outside the graph (subtitles, chapters).
  double multiplier = 1;
};

// For a non-zero factor. The sound's tempo changes by exactly as much as the picture's:
// by 1 / multiplier, in stages the encoder accepts (0.5 to 2.0 each).
SpeedFilters BuildSpeedFilters(int factor);

// The picture's time multiplier for a factor: 1/f to two decimals (half to even) when f > 0,
// |f| when f < 0.
double SpeedMultiplier(int factor);

// Any factor, typed or picked beside the slider: faster when positive, slower when negative.
struct ExactSpeed {
  QString text;  // as stored and shown: a period, no trailing zeros ("1.5", "-2.5")
  double factor = 0;
};
inline constexpr double kLeastExactSpeed = 1.01;
inline constexpr double kGreatestExactSpeed = 16;
// The text as a factor of magnitude kLeastExactSpeed to kGreatestExactSpeed, with a period for
// its decimals; otherwise why not, in the user's words.
Outcome<ExactSpeed> ParseExactSpeed(const QString& text);
// Exactly 1/f when f > 0 and |f| when f < 0.
double SpeedMultiplier(const ExactSpeed& speed);
SpeedFilters BuildSpeedFilters(const ExactSpeed& speed);
