#pragma once
// What the headers of a BMP file say, checked against the file's size: the reader's first step.

#include <cstdint>
#include <vector>

#include "Bitmap.h"
#include "BmpReader.h"

namespace imaging {

// Where the reader gets its bytes: a file or a block of memory.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // False unless all `size` bytes at the offset were read.
  virtual bool Read(uint64_t offset, void* buffer, size_t size) const = 0;
  // Reads `count` rows of `stride` bytes from the offset: the first `used` bytes of each row to its
  // address, the rest skipped. False unless all arrived.
  virtual bool ReadRows(uint64_t offset, uint64_t stride, size_t used, int32_t count, uint8_t* const* addresses) const {
    for (int32_t i = 0; i < count; ++i) {
      if (!Read(offset + i * stride, addresses[i], used)) return false;
    }
    return true;
  }
};

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;  // of the (at most 16) bits kept
  int bits = 0;
};

struct BmpLayout {
  BmpInfo info;
  uint64_t pixelOffset = 0;
  std::vector<RgbQuad> colourTable;
  ChannelMask red, green, blue;  // 16 and 32 bits per pixel
};

// Reads and checks the headers and the colour table. Raises 481 for anything that is not a
// sound BMP header.
BmpLayout ReadBmpLayout(const ByteSource& source);

// Fills the 24-bit picture from the pixel data the layout describes. Raises 481 when the data
// is truncated or corrupt.
void DecodeRlePixels(const ByteSource& source, const BmpLayout& layout, Bitmap& picture);

}  // namespace imaging
