#pragma once
// Colour-table positions, one byte per pixel, packed into a row of 1, 4 or 8 bits per pixel (most
// significant bits first), as BMP and the encoders store them.

#include <cstdint>

namespace join {

inline void PackPositions(const uint8_t* positions, int32_t width, int bits, uint8_t* row) {
  if (bits == 8) {
    for (int32_t x = 0; x < width; ++x) row[x] = positions[x];
    return;
  }
  const int perByte = 8 / bits;
  for (int32_t x = 0; x < width; x += perByte) {
    uint8_t packed = 0;
    for (int i = 0; i < perByte; ++i) {
      const uint8_t value = x + i < width ? positions[x + i] : 0;
      packed = static_cast<uint8_t>(packed | value << (8 - bits * (i + 1)));
    }
    row[x / perByte] = packed;
  }
}

}  // namespace join
