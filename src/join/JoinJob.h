#pragma once
// JoinImages: the one entry of the join engine. Reads every picture's headers and plans the result
// from them (JoinPlan), then walks the list in order: each picture is taken from its file (or the
// converter's BMP) and drawn once into its cell, and each part of the result is written as soon as
// its pictures are in: "joined.bmp", or numbered parts where one file holds no more, at the depth
// of the deepest input. Every
// step runs under the error trap: a failing step is reported (naming the picture it concerns) and
// the job goes on; it never raises. The job works in a folder of its own, which it removes at its
// end; a result is written whole or not at all, and an earlier result stays until a new one
// replaces it.

#include <optional>
#include <string>
#include <vector>

#include "ErrorReport.h"
#include "EventPump.h"
#include "JoinPlan.h"
#include "JoinRequest.h"
#include "JoinSeams.h"

namespace join {

struct JoinServices {
  const ImageList& images;
  JoinOptions& options;  // the size options as they are now, and whether to stop
  ProgressDisplay& progress;
  app::ErrorReportSeam& reports;
  app::EventPump& pump;
};

// What a join wrote: the result files, in order ("joined.bmp", or the numbered parts). Empty when
// nothing could be written.
struct JoinResult {
  std::vector<std::string> written;
  bool stopped = false;  // the user stopped it: nothing was written
};

// What the window and the command line say at the end: "Done." for one result file, "Done. The
// result was written in 3 parts: joined-1.bmp to joined-3.bmp." for parts, and that nothing was
// written when nothing was.
std::string ClosingMessage(const JoinResult& result);

JoinResult JoinImages(const JoinRequest& request, JoinServices& services);

}  // namespace join
