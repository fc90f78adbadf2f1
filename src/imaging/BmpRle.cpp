// RLE8, RLE4 and (OS/2's) RLE24 pixel data: runs of one pixel, literal runs, end-of-line, delta and
// end-of-picture. RLE24's pixels are blue-green-red triples where the others have table positions.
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
      : data_(std::move(data)), picture_(picture), encoding_(layout.info.encoding) {
    std::copy(layout.colourTable.begin(), layout.colourTable.end(), table_);
  }

  void Decode() {
    while (y_ < picture_.Height()) {
      const uint8_t count = Next();
      if (count > 0) {
        Run(count);
        continue;
      }
      const uint8_t value = Next();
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

  // `count` pixels of one value: for RLE4, of two alternating ones.
  void Run(int count) {
    if (encoding_ == BmpEncoding::Rle24) {
      uint8_t bgr[3];
      for (uint8_t& b : bgr) b = Next();
      for (int i = 0; i < count; ++i) Put(bgr);
      return;
    }
    const uint8_t value = Next();
    const bool rle4 = encoding_ == BmpEncoding::Rle4;
    for (int i = 0; i < count; ++i) PutIndex(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
  }

  void Literal(int pixels) {
    size_t bytes = 0;
    if (encoding_ == BmpEncoding::Rle24) {
      for (int i = 0; i < pixels; ++i) {
        uint8_t bgr[3];
        for (uint8_t& b : bgr) b = Next();
        Put(bgr);
      }
      bytes = 3 * size_t(pixels);
    } else if (encoding_ == BmpEncoding::Rle4) {
      uint8_t byte = 0;
      for (int i = 0; i < pixels; ++i) {
        if (i % 2 == 0) byte = Next();
        PutIndex(i % 2 == 0 ? byte >> 4 : byte & 0x0F);
      }
      bytes = (pixels + 1) / 2;
    } else {
      for (int i = 0; i < pixels; ++i) PutIndex(Next());
      bytes = pixels;
    }
    if (bytes % 2 != 0) Next();
  }

  void PutIndex(unsigned index) {
    const RgbQuad& c = table_[index];
    const uint8_t bgr[3] = {c.blue, c.green, c.red};
    Put(bgr);
  }

  void Put(const uint8_t* bgr) {
    if (x_ < picture_.Width() && y_ < picture_.Height()) {
      uint8_t* p = picture_.MemoryRow(static_cast<int32_t>(y_)) + 3 * x_;
      p[0] = bgr[0];
      p[1] = bgr[1];
      p[2] = bgr[2];
    }
    ++x_;
  }

  std::vector<uint8_t> data_;
  size_t at_ = 0;
  Bitmap& picture_;
  BmpEncoding encoding_;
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
