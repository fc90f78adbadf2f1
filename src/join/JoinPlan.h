#pragma once
// The plan of a join, made from the pictures' sizes alone (their headers, or what a picture turned
// out to be once read): which pictures go into which part of the result, where each lands in its
// part and at what size, how large each part is, and which pictures cannot be placed at all and
// why. No files, no pixels: the same sizes and rules always give the same plan, so the join, a
// preview and the tests draw the same thing.
//
// A part is the result's single file, or one of its numbered parts: it ends where one BMP file
// holds no more (gaps and margins counted), and side by side or in a grid where it would pass 16383
// pixels in width. A picture is fitted first (never below one pixel), then reduced; a picture that
// reducing leaves no pixel of is left out, as is one larger than the pixel limit at its new size.

#include <cstdint>
#include <string>
#include <vector>

#include "JoinRequest.h"

namespace join {

constexpr int32_t kWidthLimit = 16383;

// One picture of the list as the plan knows it.
struct PlanPicture {
  int32_t row = 0;                // its row in the list, for the caller
  int64_t width = 0, height = 0;  // as decoded (0 x 0: not known yet; it then takes no room)
  bool reduced = false;           // the size option in effect for this picture
  int32_t percent = 100;
};

// The request's rules that shape the plan.
struct PlanRules {
  bool vertical = false;
  Fit fit = Fit::None;
  Align align = Align::Start;
  int32_t gap = 0, margin = 0;
  int32_t columns = 0;  // a grid; 0: none
  int64_t largestFile = INT32_MAX;
  int64_t maxPixels = INT64_MAX;
  // With --fit: the size across the direction every picture is scaled to (FitAcross); 0: none.
  int64_t fitAcross = 0;
};
PlanRules RulesOf(const JoinRequest& request);

// Where a picture lands in its part, counted from the part's top left, at its placed size.
struct PlacedCell {
  int32_t row = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const PlacedCell&, const PlacedCell&) = default;
};

struct PlannedPart {
  int32_t width = 0, height = 0;
  std::vector<PlacedCell> cells;  // in list order
  // Where no picture lands, the background shows.
  bool BackgroundShows() const;
};

// A picture the plan cannot place; the join reports it by name ("d.bmp: " + why) and goes on.
struct LeftOut {
  int32_t row = 0;
  std::string why;
};

struct JoinPlan {
  std::vector<PlannedPart> parts;
  std::vector<LeftOut> leftOut;
};

// The common size across the join's direction that --fit scales to: the largest (or smallest)
// width of the pictures stacked, height side by side; 0 without --fit or without known sizes.
int64_t FitAcross(const std::vector<PlanPicture>& pictures, Fit fit, bool vertical);

// The size a picture is placed at: fitted (never below one pixel), then reduced (which may leave
// nothing: 0 in a direction).
std::pair<int64_t, int64_t> PlacedSize(const PlanPicture& picture, const PlanRules& rules);

JoinPlan MakePlan(const std::vector<PlanPicture>& pictures, const PlanRules& rules);

// Whether a 24-bit picture of width x height fits one BMP file of at most `largestFile` bytes.
bool FitsInOneBmp(int64_t width, int64_t height, int64_t largestFile);

}  // namespace join
