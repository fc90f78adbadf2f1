// RLE8 and RLE4 pixel data: runs of one index, literal runs, end-of-line, delta and end-of-picture.
// Pixels the data never sets stay black; runs past the right edge are cut off; data that runs out
// before every row is reached is a truncated picture.

#include <vector>

#include "BmpLayout.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

class RleDecoder {
 public:
  RleDecoder(std::vector<uint8_t> data, const BmpLayout& layout, Bitmap& picture)
      : data_(std::move(data)), picture_(picture), rle4_(layout.info.compression == kBiRle4) {
    std::copy(layout.colourTable.begin(), layout.colourTable.end(), table_);
  }

  void Decode() {
    while (y_ < picture_.Height()) {
      const uint8_t count = Next();
      const uint8_t value = Next();
      if (count > 0) {
        for (int i = 0; i < count; ++i) Put(rle4_ ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
        continue;
      }
      switch (value) {
        case 0:  // end of line
          x_ = 0;
          ++y_;
          break;
        case 1:  // end of picture
          return;
        case 2:  // move right and up
          x_ += Next();
          y_ += Next();
          break;
        default:  // `value` literal pixels, padded to a 16-bit boundary
          Literal(value);
      }
    }
  }

 private:
  uint8_t Next() {
    if (at_ >= data_.size()) Raise(ErrInvalidPicture);
    return data_[at_++];
  }

  void Literal(int pixels) {
    const int bytes = rle4_ ? (pixels + 1) / 2 : pixels;
    uint8_t byte = 0;
    for (int i = 0; i < pixels; ++i) {
      if (!rle4_) {
        Put(Next());
      } else {
        if (i % 2 == 0) byte = Next();
        Put(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
      }
    }
    if (bytes % 2 != 0) Next();
  }

  void Put(unsigned index) {
    if (x_ < picture_.Width() && y_ < picture_.Height()) {
      uint8_t* p = picture_.MemoryRow(static_cast<int32_t>(y_)) + 3 * x_;
      p[0] = table_[index].blue;
      p[1] = table_[index].green;
      p[2] = table_[index].red;
    }
    ++x_;
  }

  std::vector<uint8_t> data_;
  size_t at_ = 0;
  Bitmap& picture_;
  bool rle4_;
  RgbQuad table_[256] = {};  // indices past the file's table are black
  int64_t x_ = 0;
  int64_t y_ = 0;
};

}  // namespace

void DecodeRlePixels(const ByteSource& source, const BmpLayout& layout, Bitmap& picture) {
  std::vector<uint8_t> data(source.Size() - layout.pixelOffset);
  if (!source.Read(layout.pixelOffset, data.data(), data.size())) Raise(ErrInvalidPicture);
  RleDecoder(std::move(data), layout, picture).Decode();
}

}  // namespace imaging
