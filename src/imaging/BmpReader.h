#pragma once
// The picture loader: reads BMP files of 1, 2, 4, 8, 16, 24 and 32 bits per pixel, with
// bit-field masks, RLE4 and RLE8, rows top-down or bottom-up, and the 12-, 40-, 52-, 56-, 108- and
// 124-byte information headers, into a 24-bit bitmap. Every size is checked against the file and
// the limits before memory is allocated. Failures raise: 53 or 70 (and the like) when the file
// cannot be opened, 481 "Invalid picture" when it is not a BMP this reader understands, or is
// corrupt or truncated, or too large.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "PixelLimit.h"

namespace imaging {

struct BmpReadLimits {
  // The largest 24-bit picture (in bytes of pixel memory) that may be made.
  int64_t maxImageBytes = Bitmap::kMaxImageBytes;
  // The most pixels a picture may claim; a larger one is refused with its size named.
  int64_t maxPixels = kDefaultMaxPixels;
};

struct BmpInfo {
  int32_t width = 0;
  int32_t height = 0;  // always positive
  bool topDown = false;
  uint16_t bitsPerPixel = 0;
  uint32_t compression = 0;
  uint32_t headerSize = 0;
  uint64_t pixelOffset = 0;  // where the pixel data starts (ReadBmpInfo)
};

// The file's headers only, checked as far as they go.
BmpInfo ReadBmpInfo(const std::string& path);
// The colour table of a picture of 1 to 8 bits (empty for others), checked as ReadBmpInfo checks.
std::vector<RgbQuad> ReadBmpColourTable(const std::string& path);

std::unique_ptr<Bitmap> LoadBmpFile(const std::string& path, const BmpReadLimits& limits = {});
std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> file, const BmpReadLimits& limits = {});

// A BMP file read row by row to wherever the caller wants the picture's rows, as 24-bit pixels:
// no whole-picture copy in between. Open checks the headers as LoadBmpFile does and raises the same,
// and makes sure the pixel data is there (run-length data is decoded then), so ReadRows fails
// only when the file changes or cannot be read meanwhile.
class BmpFile {
 public:
  static std::unique_ptr<BmpFile> Open(const std::string& path, const BmpReadLimits& limits = {});
  ~BmpFile();
  int32_t Width() const;
  int32_t Height() const;
  // `rowAddress(y)` is where picture row y (from the top) goes: 3 x width bytes. Raises Invalid
  // picture when the pixel data is truncated or corrupt.
  void ReadRows(const std::function<uint8_t*(int32_t)>& rowAddress) const;
  // After ReadRows, for a picture of 1, 2, 4 or 8 bits stored uncompressed: the colours its pixels
  // use (a position past the colour table is black). Nothing for other pictures.
  std::optional<std::vector<RgbQuad>> UsedColours() const;

 private:
  struct State;
  explicit BmpFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace imaging
