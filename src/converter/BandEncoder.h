#pragma once
// Writing a result in another format than BMP as its rows come: the join composes the result a
// band of rows at a time, top to bottom, and hands each band on without ever holding the whole.
// PNG, JPEG and TIFF keep a few bands in memory; WebP's encoder needs the whole picture at once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Encoders.h"

namespace converter {

struct EncodeSettings {
  int32_t width = 0;
  int32_t height = 0;
  OutputFormat format = OutputFormat::Png;  // Png, Jpeg, Webp or Tiff
  int quality = 90;                         // JPEG and WebP, 1 to 100; WebP at 100 is lossless
  int bitsPerPixel = 24;                    // 24, or 1, 2, 4, 8 for an indexed picture
  std::vector<imaging::RgbQuad> palette;    // an indexed picture's colour table, at most 2^bits entries
  std::vector<uint8_t> profile;             // the ICC profile the numbers are in; empty: none
};

class BandEncoder {
 public:
  virtual ~BandEncoder() = default;
  // `count` rows, top-down, going on where the last call ended, each `stride` bytes after the one
  // before (negative for a bottom-up bitmap), laid out as imaging::Bitmap rows of the depth: 24 bits
  // as blue, green, red; 1 to 8 bits as packed indices, the leftmost pixel in the high bits.
  virtual void WriteRows(const uint8_t* first, ptrdiff_t stride, int32_t count) = 0;
  // After the last row. False (errno may tell why) when the file could not be written whole, or
  // fewer or more rows than the height came.
  virtual bool Finish() = 0;
};

// An encoder writing the picture of `settings` to the path: PNG and TIFF keep an indexed picture
// indexed with its table; JPEG and WebP write colour. A profile is embedded as PNG iCCP, JPEG APP2,
// WebP ICCP or TIFF tag 34675. Null, with errno set, when the file cannot be created or the format
// cannot hold such a picture (EINVAL).
std::unique_ptr<BandEncoder> OpenEncoder(const std::string& path, const EncodeSettings& settings);

}  // namespace converter
