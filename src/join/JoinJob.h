#pragma once
// JoinImages: the one entry of the join engine. Walks the image list in order, stages and converts
// every input, optionally reduces it, places it on the canvas, and writes "joined.bmp" (or numbered
// parts when a side-by-side join passes 16383 pixels) at the depth of the deepest input. Every
// step runs under the error trap: a failing step is reported and the job goes on; it never raises.

#include <string>

#include "DibSectionSave.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "JoinSeams.h"

namespace join {

struct JoinServices {
  const ImageList& images;
  const JoinOptions& options;
  ProgressDisplay& progress;
  app::ErrorReportSeam& reports;
  app::EventPump& pump;
  // How the result is reduced to its depth; with ReductionDiffuse the fixed palette of the depth.
  imaging::eColourReductionMethod reduction = imaging::ReductionNone;
};

constexpr int32_t kWidthLimit = 16383;

void JoinImages(const std::string& sOutputFile, bool bVertical, JoinServices& services);

}  // namespace join
