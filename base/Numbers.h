#pragma once

#include <cmath>

// Real numbers become integers by rounding to the nearest, an exact half going to the even
// neighbour (2.5 -> 2, 3.5 -> 4).
inline double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1.0;
  return std::fmod(floor, 2.0) == 0.0 ? floor : floor + 1.0;
}
