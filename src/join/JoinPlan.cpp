#include "JoinPlan.h"

#include <algorithm>
#include <cmath>

#include "Bitmap.h"
#include "PixelLimit.h"
#include "ReducedSize.h"

namespace join {

namespace {

struct Sized {
  int32_t row;
  int64_t w, h;
};

int64_t AlignedOffset(Align align, int64_t room) { return align == Align::Start ? 0 : align == Align::Center ? room / 2 : room; }

// Where each line of cells starts, and the whole length: the margin, the sizes, the gaps between.
int64_t LineStarts(const std::vector<int64_t>& sizes, int64_t gap, int64_t margin, std::vector<int64_t>* starts) {
  int64_t at = margin;
  for (const int64_t size : sizes) {
    if (starts) starts->push_back(at);
    at += size + gap;
  }
  return (sizes.empty() ? at : at - gap) + margin;
}

// The pictures of one part laid out: its size, and each picture's cell when `cells` is given.
// Stacked, the pictures go top to bottom and are aligned across the widest; side by side, left to
// right across the tallest; in a grid, row by row into cells as wide as their column's widest
// picture and as high as their row's tallest.
std::pair<int64_t, int64_t> Layout(const std::vector<Sized>& pictures, const PlanRules& rules, std::vector<PlacedCell>* cells) {
  const int64_t gap = rules.gap, margin = rules.margin;
  if (rules.columns > 0) {
    const size_t perLine = static_cast<size_t>(rules.columns);
    std::vector<int64_t> widths, heights;
    for (size_t i = 0; i < pictures.size(); ++i) {
      const size_t column = i % perLine, line = i / perLine;
      if (widths.size() <= column) widths.push_back(0);
      if (heights.size() <= line) heights.push_back(0);
      widths[column] = std::max(widths[column], pictures[i].w);
      heights[line] = std::max(heights[line], pictures[i].h);
    }
    std::vector<int64_t> x0, y0;
    const int64_t width = LineStarts(widths, gap, margin, cells ? &x0 : nullptr);
    const int64_t height = LineStarts(heights, gap, margin, cells ? &y0 : nullptr);
    for (size_t i = 0; cells && i < pictures.size(); ++i) {
      const size_t column = i % perLine, line = i / perLine;
      const Sized& p = pictures[i];
      cells->push_back({p.row, static_cast<int32_t>(x0[column] + AlignedOffset(rules.align, widths[column] - p.w)),
                        static_cast<int32_t>(y0[line] + AlignedOffset(rules.align, heights[line] - p.h)),
                        static_cast<int32_t>(p.w), static_cast<int32_t>(p.h)});
    }
    return {width, height};
  }
  int64_t across = 0, along = 0;
  for (const Sized& p : pictures) {
    across = std::max(across, rules.vertical ? p.w : p.h);
    along += rules.vertical ? p.h : p.w;
  }
  along += gap * std::max<int64_t>(0, static_cast<int64_t>(pictures.size()) - 1) + 2 * margin;
  across += 2 * margin;
  int64_t at = margin;
  for (size_t i = 0; cells && i < pictures.size(); ++i) {
    const Sized& p = pictures[i];
    const int64_t side = margin + AlignedOffset(rules.align, across - 2 * margin - (rules.vertical ? p.w : p.h));
    const int64_t x = rules.vertical ? side : at, y = rules.vertical ? at : side;
    cells->push_back({p.row, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(p.w), static_cast<int32_t>(p.h)});
    at += (rules.vertical ? p.h : p.w) + gap;
  }
  return rules.vertical ? std::pair{across, along} : std::pair{along, across};
}

// Whether a part of width x height may be written: one BMP file holds it, and a row of pictures
// (side by side, or a grid) is at most 16383 pixels wide.
bool PartFits(int64_t width, int64_t height, const PlanRules& rules) {
  if ((!rules.vertical || rules.columns > 0) && width > kWidthLimit) return false;
  return FitsInOneBmp(width, height, rules.largestFile);
}

std::string SizeText(int64_t width, int64_t height) { return std::to_string(width) + " x " + std::to_string(height) + " pixels"; }

// Why a picture of w x h cannot be placed at all; empty when it can.
std::string WhyLeftOut(const PlanPicture& picture, int64_t w, int64_t h, const PlanRules& rules) {
  if (picture.width > 0 && picture.height > 0 && (w <= 0 || h <= 0)) {
    return "nothing is left of it at " + std::to_string(picture.percent) + " %";
  }
  if (imaging::ExceedsPixelLimit(w, h, rules.maxPixels)) return imaging::TooLargeDescription(w, h, rules.maxPixels);
  if (w > INT32_MAX || h > INT32_MAX) return imaging::TooLargeDescription(w, h);
  const auto [width, height] = Layout({{picture.row, w, h}}, rules, nullptr);
  if (!FitsInOneBmp(width, height, rules.largestFile)) {
    const bool spaced = rules.margin > 0;
    return "at " + SizeText(w, h) + (spaced ? " with a margin of " + std::to_string(rules.margin) + " pixels" : "") +
           " it makes a result of " + SizeText(width, height) + ", more than one file can hold";
  }
  return {};
}

void ClosePart(std::vector<Sized>& pictures, const PlanRules& rules, JoinPlan& plan) {
  if (pictures.empty()) return;
  PlannedPart part;
  const auto [width, height] = Layout(pictures, rules, &part.cells);
  part.width = static_cast<int32_t>(width);
  part.height = static_cast<int32_t>(height);
  plan.parts.push_back(std::move(part));
  pictures.clear();
}

}  // namespace

bool FitsInOneBmp(int64_t width, int64_t height, int64_t largestFile) {
  const auto row = imaging::Bitmap::RowBytes(width, 24);
  return width <= INT32_MAX && height <= INT32_MAX && row && height <= (largestFile - 54) / static_cast<int64_t>(*row);
}

PlanRules RulesOf(const JoinRequest& request) {
  PlanRules rules;
  rules.vertical = request.vertical;
  rules.fit = request.fit;
  rules.align = request.align;
  rules.gap = request.gap;
  rules.margin = request.margin;
  rules.columns = std::max(0, request.columns);
  rules.largestFile = request.largestFile;
  rules.maxPixels = request.maxPixels;
  return rules;
}

bool PlannedPart::BackgroundShows() const {
  int64_t covered = 0;
  for (const PlacedCell& c : cells) covered += int64_t{c.w} * c.h;
  return int64_t{width} * height > covered;
}

int64_t FitAcross(const std::vector<PlanPicture>& pictures, Fit fit, bool vertical) {
  int64_t across = 0;
  if (fit == Fit::None) return 0;
  for (const PlanPicture& p : pictures) {
    if (p.width <= 0 || p.height <= 0) continue;
    const int64_t side = vertical ? p.width : p.height;
    if (across == 0 || (fit == Fit::Largest ? side > across : side < across)) across = side;
  }
  return across;
}

std::pair<int64_t, int64_t> PlacedSize(const PlanPicture& picture, const PlanRules& rules) {
  int64_t width = picture.width, height = picture.height;
  if (rules.fitAcross > 0 && width > 0 && height > 0) {
    std::tie(width, height) = FittedSize(width, height, rules.fitAcross, rules.vertical);
    width = std::max<int64_t>(width, 1), height = std::max<int64_t>(height, 1);
  }
  if (!picture.reduced) return {width, height};
  return ReducedSize(width, height, static_cast<float>(picture.percent / 100.0));
}

JoinPlan MakePlan(const std::vector<PlanPicture>& pictures, const PlanRules& rules) {
  JoinPlan plan;
  std::vector<Sized> part;
  int64_t width = 0, height = 0;  // of the part so far, stacked or side by side (a grid is laid out anew)
  for (const PlanPicture& picture : pictures) {
    const auto [w, h] = PlacedSize(picture, rules);
    if (std::string why = WhyLeftOut(picture, w, h, rules); !why.empty()) {
      plan.leftOut.push_back({picture.row, std::move(why)});
      continue;
    }
    part.push_back({picture.row, w, h});
    if (rules.columns > 0) {
      std::tie(width, height) = Layout(part, rules, nullptr);
    } else {
      const int64_t spacing = (part.size() > 1 ? rules.gap : 2 * int64_t{rules.margin});
      if (rules.vertical) width = std::max(width, w + 2 * int64_t{rules.margin}), height += h + spacing;
      else width += w + spacing, height = std::max(height, h + 2 * int64_t{rules.margin});
    }
    if (part.size() > 1 && !PartFits(width, height, rules)) {
      part.pop_back();
      ClosePart(part, rules, plan);
      part.push_back({picture.row, w, h});
      std::tie(width, height) = Layout(part, rules, nullptr);
    }
  }
  ClosePart(part, rules, plan);
  return plan;
}

}  // namespace join
