#pragma once
// JoinImages: the one entry of the join engine. Reads every picture's headers and plans the result
// from them (JoinPlan), then walks the list in order: each picture is taken from its file (or the
// converter's BMP) and drawn once into its cell, and each part of the result is written as soon as
// its pictures are in: "joined.bmp", or numbered parts where one file holds no more, at the depth
// of the deepest input. Every step runs under the error trap: a failing picture is reported
// (naming it) and the job goes on; a failure of the machine (memory, disk, an unwritable result)
// is reported once and ends the job; it never raises. The job works in a folder of its own, which
// it removes at its end; the parts are put in place together once all are written, replacing the
// earlier series whole (ResultSeries.h), and a stopped or failed job replaces nothing.

#include <optional>
#include <string>
#include <vector>

#include "ErrorReport.h"
#include "EventPump.h"
#include "JoinPlan.h"
#include "JoinRequest.h"
#include "JoinSeams.h"
#include "ResultSeries.h"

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
  EarlierFiles replaced;  // the earlier series' files that went without a namesake in the new one
  bool stopped = false;   // the user stopped it: nothing was written
  bool failed = false;    // the result could not be written (reported): nothing was replaced
};

// What the window and the command line say at the end: "Done." for one result file over one or
// none, "Done. The result was written in 3 parts: joined-1.bmp to joined-3.bmp." for parts, with
// what they replaced (", in place of joined.bmp", "; the earlier joined-4.bmp to joined-20.bmp
// were removed"), and that nothing was written when nothing was.
std::string ClosingMessage(const JoinResult& result);

JoinResult JoinImages(const JoinRequest& request, JoinServices& services);

}  // namespace join
