#pragma once
// The list as the join first reads it: every row's text and what its picture's headers say, before
// anything else is done, so that a picture that cannot be read is reported once, up front, and the
// plan, the depth and the colours can be decided from the headers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Codecs.h"
#include "ErrorReport.h"
#include "JoinJob.h"
#include "JoinPlan.h"
#include "KeptProfile.h"

namespace join {

// Runs a step about one picture: whatever it raises names the picture ("Forest.jpg: damaged JPEG
// data"), so the user knows which file to remove.
void AboutPicture(const std::string& source, const std::function<void()>& step);

struct ListRow {
  std::string source;
  std::optional<converter::PictureHead> head;  // none: its probe was reported
};

struct ListProbe {
  std::vector<ListRow> rows;            // by row, from 1
  std::vector<PlanPicture> pictures;    // the rows whose headers could be read, at the size options of now
  int bitsPerPixel = 24;                // of the result: 1, 4 and 8 bits keep theirs, anything else gives 24
  converter::CommonProfile profiles;    // the pictures' embedded profiles
};

// The result's bits per pixel for the deepest picture's: 1, 4 and 8 bits keep theirs, anything
// else gives 24.
int ResultBitsPerPixel(int deepestBitsPerPixel);

// Reads every row and its picture's headers; each failure is reported in `trap`, naming the picture.
ListProbe ProbeList(const JoinRequest& request, JoinServices& services, app::ErrorTrap& trap);

}  // namespace join
