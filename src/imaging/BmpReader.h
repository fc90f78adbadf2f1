#pragma once
// The picture loader: reads BMP files of 1, 2, 4, 8, 16, 24, 32 and 64 bits per pixel, with
// bit-field masks (alpha too), RLE4, RLE8, RLE24 and Huffman 1D, rows top-down or bottom-up, the
// 12-byte core header, the OS/2 2.x headers of 16 to 64 bytes and the 40-, 52-, 56-, 108- and
// 124-byte information headers, into a 24-bit bitmap. Every size is checked against the file and
// the limits before memory is allocated. Failures raise: 53 or 70 (and the like) when the file
// cannot be opened, 481 "Invalid picture" when it is not a BMP this reader understands, or is
// corrupt or truncated, or too large.
//
// The 24-bit bitmap holds the colours as stored. What a viewer does beyond that (alpha composed
// onto a background, a colour profile, 64-bit linear light, a JPEG or PNG inside the BMP) is the
// converter's: ShowsAsStored says when a file needs none of it, and BmpSampleReader
// (BmpSamples.h) gives the converter the samples.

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

// How the pixel data is stored, as the reader makes it out from the compression field, the depth
// and (for an embedded picture) the data's first bytes.
enum class BmpEncoding { Plain, Bitfields, Rle8, Rle4, Rle24, Huffman1D, Jpeg, Png };

// The V4 header's calibrated colour space: primaries as CIE xy and the decoding gamma (2.2 for a
// display curve of 2.2).
struct BmpCalibration {
  double redX = 0, redY = 0, greenX = 0, greenY = 0, blueX = 0, blueY = 0;
  double gamma = 0;
};

struct BmpInfo {
  int32_t width = 0;
  int32_t height = 0;  // always positive
  bool topDown = false;
  uint16_t bitsPerPixel = 0;  // 0 for an embedded JPEG or PNG
  uint32_t compression = 0;
  uint32_t headerSize = 0;
  uint64_t pixelOffset = 0;  // where the pixel data starts (ReadBmpInfo)
  BmpEncoding encoding = BmpEncoding::Plain;
  uint64_t embeddedSize = 0;  // the bytes of an embedded JPEG or PNG, from pixelOffset
  bool alpha = false;         // an alpha mask (16 and 32 bits) or 64-bit samples
  // An embedded ICC profile (V5 PROFILE_EMBEDDED), from the start of the file; 0 bytes when none.
  uint64_t profileOffset = 0;
  uint32_t profileSize = 0;
  // A V4/V5 calibrated colour space that is not sRGB's (sRGB primaries with a gamma near 2.2, or
  // nothing filled in, count as sRGB).
  std::optional<BmpCalibration> calibration;

  bool IsSrgb() const { return profileSize == 0 && !calibration; }
};

// Whether the 24-bit rows this reader makes are the picture as viewers show it: sRGB colours, no
// alpha, no 64-bit samples and no embedded JPEG or PNG. Others go through the converter.
bool ShowsAsStored(const BmpInfo& info);

// The file's headers only, checked as far as they go.
BmpInfo ReadBmpInfo(const std::string& path);
BmpInfo ReadBmpInfo(std::span<const uint8_t> file);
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
