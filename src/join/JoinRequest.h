#pragma once
// What a join is asked to make: the result's name and format, the direction, the sizes and the
// arrangement, the colour rules. A plain value: the command line makes it from its arguments, the
// window from its settings, the tests by hand. What the join reads from and reports to (the list,
// the progress, the error reports) are the services of JoinImages, apart from it.

#include <cstdint>
#include <optional>
#include <string>

#include "Colour.h"
#include "ColourDepth.h"
#include "Encoders.h"
#include "PixelLimit.h"

namespace join {

enum class Align { Start, Center, End };
// Scaling every picture to one size across the direction first (the widest width when stacked,
// the tallest height side by side; or the smallest), as their headers tell the sizes.
enum class Fit { None, Largest, Smallest };

struct JoinRequest {
  // The result: "joined.bmp" in a folder, or a name of the caller's; numbered parts are named after it.
  std::string output;
  bool vertical = false;
  // Reduced to `percent` of the size (1..100). The window's JoinOptions may change both while the
  // join runs; these are the values of the command line and of the tests.
  bool reduced = false;
  int32_t percent = 100;
  // How a 1, 4 or 8-bit result gets its colours. None given: the fixed table of the depth when it
  // holds every colour of the pictures, else exactly their colours when they fit, else an optimal
  // palette. Given: that method (none: the fixed table's nearest colours; diffuse: the fixed table
  // with error diffusion; auto: dithered black and white or 16 colours, 236 optimal colours at 8).
  std::optional<imaging::eColourReductionMethod> reduction = std::nullopt;
  // The most pixels an input may claim; a larger one is refused with its size named.
  int64_t maxPixels = imaging::kDefaultMaxPixels;
  // The most bytes one result file may take: what a BMP holds; a join past it is written in
  // numbered parts. Lower only in tests.
  int64_t largestFile = INT32_MAX;
  // The result's format (BMP as ever; PNG and TIFF keep an indexed result indexed) and, for JPEG
  // and WebP, its quality.
  converter::OutputFormat format = converter::OutputFormat::Bmp;
  int quality = 90;
  // The arrangement (all off: pictures against the top or left edge, touching, no border): where a
  // picture sits across the join's direction, the space between neighbours and around the whole
  // result, and the colour that fills it and shows wherever the pictures leave room.
  Align align = Align::Start;
  int32_t gap = 0, margin = 0;
  imaging::Colour background = imaging::kDefaultBackground;
  Fit fit = Fit::None;
  // A grid of this many columns, filled row by row (1: one picture per row, as stacked); 0: no grid.
  int32_t columns = 0;
  // The size options cannot change while the join runs (the command line): they may be read once.
  bool optionsFixed = false;
};

}  // namespace join
