#pragma once
// What the headers of a BMP file say, checked against the file's size: the reader's first step.

#include <cstdint>
#include <cstring>
#include <span>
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

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size == 0) return true;
    std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiJpeg = 4, kBiPng = 5,
                   kBiAlphaBitfields = 6;
// OS/2 2.x reuses two of the numbers.
constexpr uint32_t kOs2Huffman1D = 3, kOs2Rle24 = 4;

struct ChannelMask {
  uint32_t mask = 0;
  int shift = 0;  // of the (at most 16) bits kept
  int bits = 0;
};

struct BmpLayout {
  BmpInfo info;
  uint64_t pixelOffset = 0;
  std::vector<RgbQuad> colourTable;
  ChannelMask red, green, blue, alpha;  // 16 and 32 bits per pixel; alpha.bits 0 when none
};

// Reads and checks the headers and the colour table. Raises 481 for anything that is not a
// sound BMP header.
BmpLayout ReadBmpLayout(const ByteSource& source);

// The colour space fields of a V4 or V5 header (`header` holds `info.headerSize` bytes): an
// embedded profile checked against the file's size, or calibrated endpoints unlike sRGB's.
void ReadColourSpace(const uint8_t* header, uint64_t fileSize, BmpInfo& info);

// Whether the data decodes into a whole picture at once (run lengths, Huffman codes) rather than
// row by row.
bool IsEncodedAsAWhole(const BmpInfo& info);

// Fills the 24-bit picture from RLE4, RLE8 or RLE24 pixel data. Raises 481 when the data is
// truncated or corrupt.
void DecodeRlePixels(const ByteSource& source, const BmpLayout& layout, Bitmap& picture);
// Fills the 24-bit picture from OS/2 Huffman 1D (CCITT modified Huffman) data, most significant bit
// first: white runs take table position 0, black runs position 1. Raises 481 as above.
void DecodeHuffmanPixels(const ByteSource& source, const BmpLayout& layout, Bitmap& picture);

}  // namespace imaging
