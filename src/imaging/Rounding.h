#pragma once
// Conversions to whole numbers: to the nearest, ties to even, with an Overflow error when the
// result does not fit, as every numeric conversion of the program does.

#include <cmath>
#include <cstdint>

#include "RuntimeError.h"

namespace imaging {

// std::nearbyint rounds in the current mode, which the program never changes from to-nearest-even.
inline double RoundHalfEven(double value) { return std::nearbyint(value); }
inline float RoundHalfEven(float value) { return std::nearbyintf(value); }

inline int32_t RoundToLong(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= INT32_MIN && rounded <= INT32_MAX)) Raise(ErrOverflow);
  return static_cast<int32_t>(rounded);
}

inline uint8_t RoundToByte(double value) {
  const double rounded = RoundHalfEven(value);
  if (!(rounded >= 0 && rounded <= 255)) Raise(ErrOverflow);
  return static_cast<uint8_t>(rounded);
}

}  // namespace imaging
