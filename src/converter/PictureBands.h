#pragma once
// A picture decoded band by band, for the converter's BMP: no decoder holds the whole picture when
// the bands go straight to the file.

#include <cstddef>
#include <cstdint>
#include <span>

#include "DecodeOptions.h"

namespace converter {

// Where a decoder puts the bands of a picture, top band first.
class PictureBands {
 public:
  virtual ~PictureBands() = default;
  // Once, before any band.
  virtual void Start(int32_t width, int32_t height) = 0;
  // Picture rows top .. top + count - 1 as a 24-bit BMP stores them: blue-green-red rows padded to
  // imaging::Bitmap::RowBytes, the lowest row first.
  virtual void Put(int32_t top, int32_t count, const uint8_t* rows) = 0;
};

// A JPEG that stands upright (no EXIF turn or mirror) in bands of about `bandBytes`, in exactly the
// bytes DecodeJpeg gives it. False, with nothing put, for one that must be turned or mirrored: that
// needs the whole picture. Throws DecodeError as DecodeJpeg does, possibly after some bands.
bool DecodeJpegInBands(std::span<const uint8_t> file, const DecodeOptions& options, PictureBands& bands,
                       size_t bandBytes = size_t{256} << 10);

}  // namespace converter
