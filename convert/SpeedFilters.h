#pragma once

#include <QString>

// Snaps a slider position to the speed factor: odd positions move away from zero to the next
// even one; positions outside -8..8 give 0.
int SetSliderValue(int prev);

// The pieces of the encoder's filter graph for one speed factor.
struct SpeedFilters {
  QString video;       // the setpts argument, e.g. "0.25*PTS"
  QString audio;       // the atempo chain, e.g. "atempo=2.0,atempo=2.0"
  int soundDelay = 0;  // samples of silence before the retimed sound, which comes out early
};

// For a non-zero factor. The sound's tempo changes by exactly as much as the picture's:
// by 1 / multiplier, in stages the encoder accepts (0.5 to 2.0 each).
SpeedFilters BuildSpeedFilters(int factor);

// The picture's time multiplier for a factor: 1/f to two decimals (half to even) when f > 0,
// |f| when f < 0.
double SpeedMultiplier(int factor);
