#pragma once
// The picture loader: reads BMP files of 1, 2, 4, 8, 16, 24 and 32 bits per pixel, with
// bit-field masks, RLE4 and RLE8, rows top-down or bottom-up, and the 12-, 40-, 52-, 56-, 108- and
// 124-byte information headers, into a 24-bit bitmap. Every size is checked against the file and
// the limits before memory is allocated. Failures raise: 53 or 70 (and the like) when the file
// cannot be opened, 481 "Invalid picture" when it is not a BMP this reader understands, or is
// corrupt or truncated, or too large.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "Bitmap.h"

namespace imaging {

struct BmpReadLimits {
  // The largest 24-bit picture (in bytes of pixel memory) that may be made.
  int64_t maxImageBytes = Bitmap::kMaxImageBytes;
};

struct BmpInfo {
  int32_t width = 0;
  int32_t height = 0;  // always positive
  bool topDown = false;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t headerSize = 0;
};

// The file's headers only, checked as far as they go.
BmpInfo ReadBmpInfo(const std::string& path);

std::unique_ptr<Bitmap> LoadBmpFile(const std::string& path, const BmpReadLimits& limits = {});

// A BMP file whose pixels are already what a 24-bit bitmap holds (40-byte header, 24 bits,
// uncompressed, bottom-up), read straight to where the caller wants its rows: no copy in between.
class PlainBmpFile {
 public:
  // Null when the file is a BMP of another kind; raises as LoadBmpFile does when it is not a sound
  // BMP (its pixel data must be in the file in full).
  static std::unique_ptr<PlainBmpFile> Open(const std::string& path, const BmpReadLimits& limits = {});
  ~PlainBmpFile();
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Reads every row; `rowAddress(y)` is where picture row y (from the top) goes, 3 x width bytes.
  // Raises Invalid picture when the file cannot be read in full.
  template <typename RowAddress>
  void ReadRows(RowAddress rowAddress) const {
    for (int32_t first = 0; first < height_; first += kRowsPerRead) {
      const int32_t count = std::min(kRowsPerRead, height_ - first);
      uint8_t* addresses[kRowsPerRead];
      for (int32_t i = 0; i < count; ++i) addresses[i] = rowAddress(height_ - 1 - (first + i));
      ReadFileRows(first, count, addresses);
    }
  }

 private:
  static constexpr int32_t kRowsPerRead = 256;
  PlainBmpFile() = default;
  void ReadFileRows(int32_t firstFileRow, int32_t count, uint8_t* const* addresses) const;

  int fd_ = -1;
  int32_t width_ = 0, height_ = 0;
  uint64_t pixelOffset_ = 0, stride_ = 0;
};
std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> file, const BmpReadLimits& limits = {});

}  // namespace imaging
