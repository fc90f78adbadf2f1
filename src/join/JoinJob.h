#pragma once
// JoinImages: the one entry of the join engine. Walks the image list in order, stages and converts
// every input, optionally reduces it, places it on the canvas, and writes "joined.bmp" (or numbered
// parts when a side-by-side join passes 16383 pixels) at the depth of the deepest input. Every
// step runs under the error trap: a failing step is reported (naming the picture it concerns) and
// the job goes on; it never raises. The job works in a folder of its own, which it removes at its
// end; a result is written whole or not at all, and an earlier result stays until a new one
// replaces it.

#include <optional>
#include <string>
#include <vector>

#include "DibSectionSave.h"
#include "ErrorReport.h"
#include "Arrangement.h"
#include "Codecs.h"
#include "Encoders.h"
#include "EventPump.h"
#include "JoinSeams.h"
#include "PixelLimit.h"

namespace join {

struct JoinServices {
  const ImageList& images;
  const JoinOptions& options;
  ProgressDisplay& progress;
  app::ErrorReportSeam& reports;
  app::EventPump& pump;
  // How a 1, 4 or 8-bit result gets its colours. None given: the fixed table of the depth when it
  // holds every colour of the pictures, else exactly their colours when they fit, else an optimal
  // palette. Given: that method of Save (with ReductionDiffuse, the fixed table of the depth).
  std::optional<imaging::eColourReductionMethod> reduction = std::nullopt;
  // The most pixels an input may claim; a larger one is refused with its size named.
  int64_t maxPixels = imaging::kDefaultMaxPixels;
  // The most bytes one result file may take: what a BMP holds; a stacked join past it is written
  // in numbered parts. Lower only in tests.
  int64_t largestFile = INT32_MAX;
  // The result's format (BMP as ever; PNG and TIFF keep an indexed result indexed) and, for JPEG
  // and WebP, its quality.
  converter::OutputFormat format = converter::OutputFormat::Bmp;
  int quality = 90;
  // The arrangement (all off: pictures against the top or left edge, touching, no border): where a
  // picture sits across the join's direction, the space between neighbours and around the whole
  // result, and the colour that fills it and shows wherever the pictures leave room.
  using Align = join::Align;
  Align align = Align::Start;
  int32_t gap = 0, margin = 0;
  converter::Colour background = converter::kDefaultBackground;
  // Scaling every picture to one size across the direction first (the widest width when stacked,
  // the tallest height side by side; or the smallest), as their headers tell the sizes.
  enum class Fit { None, Largest, Smallest };
  Fit fit = Fit::None;
  // A grid of this many columns, filled row by row (1: a single row or column).
  int32_t columns = 1;
  // The options cannot change while the join runs (the command line): they may be read once.
  bool optionsFixed = false;
};

// What a join wrote: the result files, in order ("joined.bmp", or the numbered parts). Empty when
// nothing could be written.
struct JoinResult {
  std::vector<std::string> written;
  bool stopped = false;  // the user stopped it: nothing was written
};

constexpr int32_t kWidthLimit = 16383;

// What the window and the command line say at the end: "Done." for one result file, "Done. The
// result was written in 3 parts: joined-1.bmp to joined-3.bmp." for parts, and that nothing was
// written when nothing was.
std::string ClosingMessage(const JoinResult& result);

JoinResult JoinImages(const std::string& sOutputFile, bool bVertical, JoinServices& services);

}  // namespace join
