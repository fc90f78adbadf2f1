#include <gtest/gtest.h>

#include "DibSection.h"
#include "Palette.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

class RecordingEvents : public ProgressEvents {
 public:
  void InitProgress(int32_t Max) override { events.push_back("init " + std::to_string(Max)); }
  void Progress(int32_t lPosition) override { events.push_back(std::to_string(lPosition)); }
  void Complete(int32_t) override { events.push_back("complete"); }
  std::vector<std::string> events;
};

class ScriptedQuestions : public QuestionSeam {
 public:
  bool AskYesNo(const std::string& text) override {
    asked.push_back(text);
    return answer;
  }
  void EndProgram() override { ended = true; }
  bool answer = true;
  std::vector<std::string> asked;
  bool ended = false;
};

// A picture whose pixels, in memory order (bottom row first, left to right), are the colours given.
cDIBSection Picture(const std::vector<Rgb>& colours, int width) {
  cDIBSection dib;
  const int height = static_cast<int>(colours.size()) / width;
  dib.Create(width, height);
  for (size_t i = 0; i < colours.size(); ++i) {
    SetPixel(dib, static_cast<int>(i) % width, height - 1 - static_cast<int>(i) / width, colours[i]);
  }
  return dib;
}

std::vector<Rgb> ColoursOf(const cPalette& palette) {
  std::vector<Rgb> colours;
  for (const auto& e : palette.Entries()) colours.push_back({e.red, e.green, e.blue});
  return colours;
}

}  // namespace

TEST(OptimalPalette, OneColourGivesOneEntryAndTheEvents) {
  cDIBSection dib = Picture(std::vector<Rgb>(12, Rgb{10, 200, 30}), 4);
  cPalette palette;
  RecordingEvents events;
  palette.SetEventListener(&events);
  palette.CreateOptimal(dib);
  EXPECT_EQ(ColoursOf(palette), (std::vector<Rgb>{{10, 200, 30}}));
  // InitProgress(Height - 1 + PalSize), a Progress per row, one per leaf (its node number), Complete.
  EXPECT_EQ(events.events, (std::vector<std::string>{"init 238", "0", "1", "2", "7", "complete"}));
}

TEST(OptimalPalette, SeparatedColoursKeepTheirLeavesInNodeOrder) {
  // 200 colours 8 apart in red and 32 apart in green fall into separate leaves; the nodes are made
  // in the order the colours are first met, so the palette keeps that order.
  std::vector<Rgb> colours;
  for (int i = 0; i < 200; ++i) colours.push_back({8 * ((i * 7) % 32), 32 * ((i * 7) / 32 % 8), i % 2 ? 255 : 0});
  std::vector<Rgb> picture = colours;
  picture.insert(picture.end(), colours.rbegin(), colours.rend());  // met again, in the other order
  cDIBSection dib = Picture(picture, 40);
  cPalette palette;
  palette.CreateOptimal(dib);
  EXPECT_EQ(ColoursOf(palette), colours);
}

TEST(OptimalPalette, ValueOnTheMidpointTakesTheLowerHalf) {
  // With one level, leaves are the root's children: red 128 joins red 0, red 129 does not.
  cPalette palette;
  cDIBSection low = Picture({{128, 0, 0}, {0, 0, 0}}, 2);
  palette.CreateOptimal(low, 236, 1);
  EXPECT_EQ(ColoursOf(palette), (std::vector<Rgb>{{64, 0, 0}}));
  cDIBSection high = Picture({{129, 0, 0}, {0, 0, 0}}, 2);
  palette.CreateOptimal(high, 236, 1);
  EXPECT_EQ(ColoursOf(palette), (std::vector<Rgb>{{129, 0, 0}, {0, 0, 0}}));
}

TEST(OptimalPalette, ReductionMergesTheDeepestBranchesUpToPalSize) {
  // Two close greens and a far red with room for two colours: the greens merge (rounded to even).
  cDIBSection dib = Picture({{0, 200, 0}, {255, 0, 0}, {0, 203, 0}, {0, 200, 0}}, 4);
  cPalette palette;
  palette.CreateOptimal(dib, 2);
  EXPECT_EQ(ColoursOf(palette), (std::vector<Rgb>{{0, 201, 0}, {255, 0, 0}}));
  palette.EraseNodes();
  EXPECT_EQ(palette.Count(), 2) << "the colours stay";
}

TEST(OptimalPalette, TooManyRootChildrenAsksTheQuestion) {
  // Five colours under five root children cannot become four leaves.
  const std::vector<Rgb> five = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {1, 1, 1}};
  cDIBSection dib = Picture(five, 6);
  ScriptedQuestions yes;
  cPalette palette;
  palette.SetQuestions(&yes);
  palette.CreateOptimal(dib, 4, 6);
  EXPECT_EQ(yes.asked, (std::vector<std::string>(2, "Error in reducing nodes"))) << "after the fifth and sixth pixel";
  EXPECT_FALSE(yes.ended);
  EXPECT_EQ(palette.Count(), 5);

  ScriptedQuestions no;
  no.answer = false;
  cPalette ended;
  ended.Add(9, 9, 9);
  ended.SetQuestions(&no);
  ended.CreateOptimal(dib, 4, 6);
  EXPECT_EQ(no.asked.size(), 1u);
  EXPECT_TRUE(no.ended);
  EXPECT_EQ(ended.Count(), 1) << "the program ends before the colours are replaced";
}

TEST(OptimalPalette, LevelsOutOfRange) {
  cDIBSection one = Picture({{1, 2, 3}}, 1);
  cDIBSection two = Picture({{1, 2, 3}, {200, 200, 200}}, 2);
  cPalette palette;
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(one, 236, 256); }), ErrOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(one, 236, -1); }), ErrOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(one, 236, 0); }), ErrSubscript);
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(one, 236, 10); }), ErrSubscript);
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(two, 236, 9); }), 0) << "no reduction, no error";
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(two, 1, 9); }), ErrSubscript) << "at the first reduction";
  EXPECT_EQ(ErrorNumberOf([&] { palette.CreateOptimal(two, 1, 8); }), 0);
}

TEST(OptimalPalette, ManyColoursStayWithinPalSizeAndGrowTheTree) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(300, 200));
  FillPattern(dib);
  cPalette palette;
  palette.CreateOptimal(dib);
  EXPECT_GT(palette.Count(), 100);
  EXPECT_LE(palette.Count(), 236);
}
