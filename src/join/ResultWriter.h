#pragma once
// Where a part of the result goes as it is drawn, top to bottom, a band of rows at a time: a BMP
// of 24 bits or with a colour table, or one of the encoders. Each is written under its temporary
// name; the job puts it in place.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <optional>

#include "Bitmap.h"
#include "ColourDepth.h"
#include "Encoders.h"

namespace join {

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;
  // Rows of one table position per pixel (a result of 1, 4 or 8 bits); else blue, green, red.
  virtual bool Indexed() const = 0;
  // Room for rows [first, first + count) of the part, from the top: the address of row `first`,
  // each next row `stride` bytes on. The rows are written by Flush.
  virtual uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride) = 0;
  virtual void Flush() = 0;
  // Rows [first, first + count) copied straight from a file where they lie as a 24-bit BMP
  // stores them (bottom row first, no padding), `from` the offset of the bottom one; false when
  // this writer cannot (the caller then draws them).
  virtual bool CopyRows(int32_t /*first*/, int32_t /*count*/, int /*file*/, int64_t /*from*/) { return false; }
  // After the last row: false when the file could not be written whole, errno telling why (0:
  // the picture itself could not be made).
  virtual bool Finish() = 0;
};

// What a part's result is made of, beyond its size.
struct ResultForm {
  converter::OutputFormat format = converter::OutputFormat::Bmp;
  int quality = 90;
  int bitsPerPixel = 24;
  std::vector<imaging::RgbQuad> table;  // 1, 4 or 8 bits: 2, 16 or 256 entries
  std::span<const uint8_t> profile;     // the ICC profile the numbers are in; empty: sRGB
  // Colours reduced from 24 bits with error diffusion (Diffuse, or Auto's dithered and optimal
  // tables) rather than mapped to `table` pixel by pixel.
  std::optional<imaging::eColourReductionMethod> diffused;
};

// A writer of the form at `path` (a new, empty file), for a part of width x height. Raises with
// the reason when the file cannot be opened.
std::unique_ptr<ResultWriter> OpenResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form);

}  // namespace join
