// The plan of a join, from sizes alone: no files. Every expected cell is worked out by hand from
// the rules (gap between neighbours, margin around, alignment across the direction, grid cells as
// large as their column's widest and their row's tallest picture).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JoinPlan.h"

namespace {

using join::Align;
using join::PlacedCell;

struct Size {
  int64_t w, h;
};

std::vector<join::PlanPicture> Pictures(const std::vector<Size>& sizes, int percent = 0) {
  std::vector<join::PlanPicture> pictures;
  int32_t row = 1;
  for (const Size& s : sizes) pictures.push_back({row++, s.w, s.h, percent > 0, percent > 0 ? percent : 100});
  return pictures;
}

struct PartShape {
  int32_t width, height;
  std::vector<PlacedCell> cells;
};

TEST(JoinPlan, CellsOfEveryArrangement) {
  struct Case {
    const char* what;
    std::vector<Size> sizes;
    join::PlanRules rules;
    PartShape part;
  } cases[] = {
      {"side by side, touching, against the top", {{5, 3}, {4, 7}}, {}, {9, 7, {{1, 0, 0, 5, 3}, {2, 5, 0, 4, 7}}}},
      {"stacked with gap, margin, centred",
       {{10, 4}, {6, 2}},
       {.vertical = true, .align = Align::Center, .gap = 3, .margin = 2},
       {14, 13, {{1, 2, 2, 10, 4}, {2, 4, 9, 6, 2}}}},
      {"side by side, aligned to the end", {{5, 3}, {4, 7}}, {.align = Align::End}, {9, 7, {{1, 0, 4, 5, 3}, {2, 5, 0, 4, 7}}}},
      {"a grid of two columns with a gap",
       {{4, 2}, {2, 3}, {3, 1}},
       {.gap = 1, .columns = 2},
       {7, 5, {{1, 0, 0, 4, 2}, {2, 5, 0, 2, 3}, {3, 0, 4, 3, 1}}}},
      {"a grid centres in its cells",
       {{4, 2}, {2, 3}},
       {.align = Align::Center, .margin = 1, .columns = 2},
       {8, 5, {{1, 1, 1, 4, 2}, {2, 5, 1, 2, 3}}}},
      {"one column is one picture per row, even side by side",
       {{3, 2}, {5, 1}},
       {.columns = 1},
       {5, 3, {{1, 0, 0, 3, 2}, {2, 0, 2, 5, 1}}}},
  };
  for (const Case& c : cases) {
    const join::JoinPlan plan = join::MakePlan(Pictures(c.sizes), c.rules);
    ASSERT_EQ(plan.parts.size(), 1u) << c.what;
    EXPECT_EQ(plan.parts[0].width, c.part.width) << c.what;
    EXPECT_EQ(plan.parts[0].height, c.part.height) << c.what;
    EXPECT_EQ(plan.parts[0].cells, c.part.cells) << c.what;
    EXPECT_TRUE(plan.leftOut.empty()) << c.what;
  }
}

// Parts end where one more picture would pass 16383 pixels across (side by side and grids) or what
// one file holds, counting gaps and margins; stacked joins are never split by width.
TEST(JoinPlan, SplitsCountGapsAndMargins) {
  struct Case {
    const char* what;
    std::vector<Size> sizes;
    join::PlanRules rules;
    std::vector<std::vector<int32_t>> rowsPerPart;
  } cases[] = {
      {"side by side to the width limit", {{8000, 2}, {8000, 2}, {384, 2}}, {}, {{1, 2}, {3}}},
      {"a gap passes the width limit", {{8000, 2}, {8000, 2}, {384, 2}}, {.gap = 400}, {{1}, {2, 3}}},
      {"a margin passes the width limit", {{8000, 2}, {8000, 2}}, {.margin = 192}, {{1}, {2}}},
      {"a grid by its width", {{6000, 2}, {6000, 2}, {6000, 2}, {10, 2}}, {.columns = 3}, {{1, 2}, {3, 4}}},
      {"stacked, wider than the limit, in one part", {{20000, 2}, {20000, 2}}, {.vertical = true}, {{1, 2}}},
      // 100 pixels wide: 300 bytes a row; 54 + 300 x 200 = 60054 bytes fit in 62000, 210 rows do not.
      {"stacked to the file's size", {{100, 100}, {100, 100}, {100, 100}}, {.vertical = true, .largestFile = 62000}, {{1, 2}, {3}}},
      {"a gap passes the file's size",
       {{100, 100}, {100, 100}, {100, 100}},
       {.vertical = true, .gap = 10, .largestFile = 62000},
       {{1}, {2}, {3}}},
      {"two pictures that fill a file with a gap of 16383", {{16000, 16000}, {16000, 16000}}, {.vertical = true, .gap = 16383}, {{1}, {2}}},
  };
  for (const Case& c : cases) {
    const join::JoinPlan plan = join::MakePlan(Pictures(c.sizes), c.rules);
    std::vector<std::vector<int32_t>> rows;
    for (const join::PlannedPart& part : plan.parts) {
      rows.emplace_back();
      for (const PlacedCell& cell : part.cells) rows.back().push_back(cell.row);
      EXPECT_TRUE(join::FitsInOneBmp(part.width, part.height, c.rules.largestFile)) << c.what;
      if (!c.rules.vertical || c.rules.columns > 0) {
        EXPECT_LE(part.width, join::kWidthLimit) << c.what;
      }
    }
    EXPECT_EQ(rows, c.rowsPerPart) << c.what;
    EXPECT_TRUE(plan.leftOut.empty()) << c.what;
  }
}

// Fitting never makes a picture smaller than one pixel; reducing may leave nothing, and such a
// picture, like one past the pixel limit or one no file can hold, is left out with the reason.
TEST(JoinPlan, SizesAndPicturesLeftOut) {
  join::PlanRules fitSmallest{.fit = join::Fit::Smallest};
  std::vector<join::PlanPicture> fitted = Pictures({{1, 7}, {10, 3}});
  fitSmallest.fitAcross = join::FitAcross(fitted, fitSmallest.fit, false);
  EXPECT_EQ(fitSmallest.fitAcross, 3);
  join::JoinPlan plan = join::MakePlan(fitted, fitSmallest);
  ASSERT_EQ(plan.parts.size(), 1u);
  EXPECT_EQ(plan.parts[0].cells, (std::vector<PlacedCell>{{1, 0, 0, 1, 3}, {2, 1, 0, 10, 3}}));

  join::PlanRules fitLargest{.vertical = true, .fit = join::Fit::Largest};
  fitted = Pictures({{4, 2}, {8, 8}, {1, 1}});
  fitLargest.fitAcross = join::FitAcross(fitted, fitLargest.fit, true);
  plan = join::MakePlan(fitted, fitLargest);
  EXPECT_EQ(plan.parts[0].cells, (std::vector<PlacedCell>{{1, 0, 0, 8, 4}, {2, 0, 4, 8, 8}, {3, 0, 12, 8, 8}}));

  struct Case {
    const char* what;
    std::vector<join::PlanPicture> pictures;
    join::PlanRules rules;
    std::string why;  // of row 1
  } cases[] = {
      {"reduced to nothing", Pictures({{3, 3}, {20, 20}}, 9), {}, "nothing is left of it at 9 %"},
      {"reduced to no height", Pictures({{20000, 1}, {16000, 2}}, 50), {}, "nothing is left of it at 50 %"},
      {"past the pixel limit", Pictures({{20, 20}, {5, 5}}), {.maxPixels = 100},
       "the picture is too large: 20 x 20 pixels (the limit is 100 pixels)"},
      {"a margin no file can hold", Pictures({{1, 1}, {1, 1}}), {.margin = 16383},
       "at 1 x 1 pixels with a margin of 16383 pixels it makes a result of 32767 x 32767 pixels, more than one file can hold"},
  };
  for (const Case& c : cases) {
    plan = join::MakePlan(c.pictures, c.rules);
    ASSERT_FALSE(plan.leftOut.empty()) << c.what;
    EXPECT_EQ(plan.leftOut[0].row, 1) << c.what;
    EXPECT_EQ(plan.leftOut[0].why, c.why) << c.what;
    for (const join::PlannedPart& part : plan.parts) {
      for (const PlacedCell& cell : part.cells) {
        EXPECT_NE(cell.row, 1) << c.what << ": a picture left out takes no room";
        EXPECT_GT(cell.w, 0) << c.what;
        EXPECT_GT(cell.h, 0) << c.what;
      }
    }
  }
}

// A plan made again from any picture on (as the join does once a part is written, or when the
// size options change for the rest) gives the same parts from there: each part depends only on
// the pictures before it in the part.
TEST(JoinPlan, PlanningFromAPartOnGivesTheSameParts) {
  const std::vector<join::PlanPicture> pictures = Pictures({{7000, 5}, {7000, 9}, {3000, 2}, {9000, 4}, {8000, 8}, {500, 1}});
  const join::PlanRules rules{.gap = 20, .margin = 3};
  const join::JoinPlan whole = join::MakePlan(pictures, rules);
  ASSERT_EQ(whole.parts.size(), 3u);
  size_t from = 0;
  for (size_t part = 0; part < whole.parts.size(); ++part) {
    const join::JoinPlan rest = join::MakePlan({pictures.begin() + static_cast<ptrdiff_t>(from), pictures.end()}, rules);
    ASSERT_EQ(rest.parts.size(), whole.parts.size() - part);
    EXPECT_EQ(rest.parts[0].cells, whole.parts[part].cells);
    from += whole.parts[part].cells.size();
  }
}

}  // namespace
