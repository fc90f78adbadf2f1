#pragma once
// Numbers stored in files as bytes: little-endian (BMP, ICO, TIFF "II") or big-endian (JPEG, PNG,
// ISO boxes, TIFF "MM"). The caller has checked that the bytes are there.

#include <cstdint>

namespace imaging {

inline uint16_t Read16(const uint8_t* p, bool little = true) {
  return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
}

inline uint32_t Read32(const uint8_t* p, bool little = true) {
  return little ? uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24
                : uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace imaging
