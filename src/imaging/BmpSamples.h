#pragma once
// A BMP's pixels as samples for colour work elsewhere (the converter's PictureRows): the stored
// colours with their alpha, nothing composed or converted. Pictures without alpha come as
// blue-green-red triples, as the 24-bit reader makes them.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "BmpReader.h"

namespace imaging {

enum class BmpSampleFormat {
  Bgr8,    // blue, green, red
  Bgra8,   // 16- and 32-bit pixels with alpha
  Bgra16,  // 64-bit pixels: linear light, 0..65535 (machine byte order), alpha last
};

class BmpSampleReader {
 public:
  // Checks the headers as DecodeBmp does and raises the same. A picture whose alpha is 0 in every
  // pixel is taken as opaque, as viewers show such files (their writers left the byte unset).
  BmpSampleReader(std::span<const uint8_t> file, const BmpReadLimits& limits = {});
  ~BmpSampleReader();

  const BmpInfo& Info() const;
  BmpSampleFormat Format() const;
  // Calls `put` with each picture row (y counted from the top) in the format's samples. Raises 481
  // when the data is truncated or corrupt.
  void ReadRows(const std::function<void(int32_t y, const void* samples)>& put) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace imaging
