// The colours of results below 24 bits, and the rows a result copies straight from its pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "FixedTables.h"
#include "JoinJobFixture.h"
#include "Palette.h"
#include "ResultPalette.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

using cPaletteTable = std::vector<Rgb>;

// The 256 colours of the half-tone palette, in its order.
cPaletteTable HalfToneTable() {
  imaging::cPalette palette;
  palette.CreateHalfTone();
  cPaletteTable table;
  for (const auto& e : palette.Entries()) table.push_back({e.red, e.green, e.blue});
  table.resize(256, table.back());
  return table;
}

}  // namespace

// A result below 24 bits keeps every colour it can: pictures in the depth's fixed table give the
// result they always gave; colours that fit the depth are kept exactly; too many get an optimal
// palette, closer to the pictures than the fixed one. The background never takes a place from the
// pictures' colours: it gets one of its own when there is room, else the nearest of theirs.
TEST_F(JoinJob, TheResultKeepsEveryColourItCan) {
  std::mt19937 random(15);
  auto indices = [&](int count, int colours) {
    std::vector<int> list(static_cast<size_t>(count));
    for (int& i : list) i = static_cast<int>(random() % colours);
    return list;
  };
  auto randomTable = [&](int count) {
    std::vector<Rgb> table(static_cast<size_t>(count));
    for (Rgb& c : table) c = {int(random() % 256), int(random() % 256), int(random() % 256)};
    return table;
  };
  cPaletteTable halfTone = HalfToneTable();
  std::vector<Rgb> greys(256);
  for (int i = 0; i < 256; ++i) greys[size_t(i)] = {i, i, i};
  std::vector<int> allGreys(256);
  for (int i = 0; i < 256; ++i) allGreys[size_t(i)] = i;
  WriteIndexedBmp(In("blackwhite.bmp"), 9, 4, 1, {{0, 0, 0}, {255, 255, 255}}, indices(36, 2));
  WriteIndexedBmp(In("halftone.bmp"), 20, 10, 8, halfTone, indices(200, 256));
  WriteIndexedBmp(In("redblue.bmp"), 9, 4, 1, {{255, 0, 0}, {0, 0, 255}}, indices(36, 2));
  WriteIndexedBmp(In("narrowredblue.bmp"), 4, 4, 1, {{255, 0, 0}, {0, 0, 255}}, indices(16, 2));
  WriteIndexedBmp(In("sixteen.bmp"), 8, 6, 4, randomTable(16), indices(48, 16));
  WriteIndexedBmp(In("grey.bmp"), 16, 16, 8, greys, allGreys);
  WriteIndexedBmp(In("photo1.bmp"), 40, 30, 8, randomTable(256), indices(1200, 256));
  WriteIndexedBmp(In("photo2.bmp"), 40, 20, 8, randomTable(256), indices(800, 256));

  enum class Expect { AsEver, Lossless, CloserThanFixed };
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    int bits;
    Expect expect;
    int32_t margin = 0;
  } cases[] = {
      {"black and white", {"blackwhite.bmp", "blackwhite.bmp"}, 1, Expect::AsEver},
      {"half-tone colours with the background showing", {"halftone.bmp", "blackwhite.bmp"}, 8, Expect::AsEver},
      {"red and blue at 1 bit", {"redblue.bmp", "redblue.bmp"}, 1, Expect::Lossless},
      {"red and blue at 1 bit beside the background", {"redblue.bmp", "narrowredblue.bmp"}, 1, Expect::Lossless},
      {"sixteen colours at 4 bits within a margin", {"sixteen.bmp", "sixteen.bmp"}, 4, Expect::Lossless, 3},
      {"256 greys", {"grey.bmp"}, 8, Expect::Lossless},
      {"two palettes of 256", {"photo1.bmp", "photo2.bmp"}, 8, Expect::CloserThanFixed},
  };
  for (const Case& c : cases) {
    ListInputs(c.inputs);
    join_.margin = c.margin;
    join_.reduction = imaging::ReductionNone;  // the fixed table, as before
    join_.Run(Output(), true);
    const Bytes fixed = ReadFileBytes(Joined());
    const QImage fixedImage = LoadWithQt(Joined());
    join_.reduction.reset();
    join_.Run(Output(), true);
    ASSERT_TRUE(join_.reports.texts.empty()) << c.what << ": " << join_.reports.texts[0];
    EXPECT_EQ(BitsPerPixelOf(Joined()), c.bits) << c.what;
    const QImage joined = LoadWithQt(Joined());
    // Each input against where it lies in the result (stacked, against the left edge).
    double error = 0, fixedError = 0;
    int64_t pixels = 0, lost = 0;
    int top = c.margin;
    for (const auto& name : c.inputs) {
      const QImage input = LoadWithQt(In(name));
      for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
          const int left = c.margin;
          const QRgb want = input.pixel(x, y), got = joined.pixel(left + x, top + y), old = fixedImage.pixel(left + x, top + y);
          auto distance = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
          };
          error += distance(want, got);
          fixedError += distance(want, old);
          lost += want != got;
          ++pixels;
        }
      }
      top += input.height();
    }
    join_.margin = 0;
    switch (c.expect) {
      case Expect::AsEver: EXPECT_EQ(ReadFileBytes(Joined()), fixed) << c.what; break;
      case Expect::Lossless: EXPECT_EQ(lost, 0) << c.what << ": pixels that lost their colour"; break;
      case Expect::CloserThanFixed:
        EXPECT_LT(error / pixels, fixedError / pixels / 2) << c.what << ": mean error against the fixed palette's";
        break;
    }
  }
}

// Stacked 24-bit BMPs of one width go file to file when the options cannot change, and 8-bit ones
// into an 8-bit result through a table of positions: the very bytes the canvas writes. Anything else
// (another width, colours that change the result's table) is joined the usual way.
TEST_F(JoinJob, StackedBmpsCopiedFileToFileGiveTheCanvassBytes) {
  WriteBmp(In("a.bmp"), 8, 3, kRed);
  WriteBmp(In("b.bmp"), 8, 5, kBlue);
  WriteBmp(In("narrow.bmp"), 4, 2, kGreen);
  // 8 bits: the half-tone table backwards (every position moves), a table of its own with colours
  // the half-tone one lacks, and a short table that pixels point past (black).
  std::vector<Rgb> halfTone;
  for (const auto& e : imaging::FixedTableOf(imaging::Output256Colour)) halfTone.push_back({e.red, e.green, e.blue});
  const std::vector<Rgb> backwards(halfTone.rbegin(), halfTone.rend());
  std::vector<int> every(8 * 32);
  for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<int>(i % 256);
  WriteIndexedBmp(In("backwards.bmp"), 8, 32, 8, backwards, every);
  WriteIndexedBmp(In("own.bmp"), 8, 2, 8, {{3, 77, 200}, {250, 1, 9}, {128, 128, 128}},
                  {0, 1, 2, 3, 4, 200, 255, 1, 2, 2, 0, 0, 1, 5, 6, 7});
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    std::optional<imaging::eColourReductionMethod> reduction = std::nullopt;
  } cases[] = {{"one width", {"a.bmp", "b.bmp", "a.bmp"}},
               {"two widths", {"a.bmp", "narrow.bmp"}},
               {"8 bits, half-tone colours", {"backwards.bmp", "backwards.bmp"}},
               {"8 bits, colours of their own", {"backwards.bmp", "own.bmp"}},
               {"8 bits, colours of their own, no colour rule", {"own.bmp", "backwards.bmp"}, imaging::ReductionNone}};
  for (const Case& c : cases) {
    ListInputs(c.inputs);
    join_.reduction = c.reduction;
    join_.optionsFixed = false;
    join_.Run(Output(), true);
    const Bytes canvas = ReadFileBytes(Joined());
    join_.optionsFixed = true;
    join_.progress.texts.clear();
    const join::JoinResult copied = join_.Run(Output(), true);
    EXPECT_EQ(ReadFileBytes(Joined()), canvas) << c.what;
    EXPECT_EQ(copied.written, std::vector<std::string>{Joined()}) << c.what;
    EXPECT_EQ(join_.progress.texts.size(), c.inputs.size()) << c.what << ": progress for every picture";
    EXPECT_TRUE(join_.reports.texts.empty()) << c.what;
  }
  join_.reduction.reset();

  // A picture past the pixel limit is refused with a report, whichever way the rest is joined.
  ListInputs({"a.bmp", "b.bmp"});
  join_.maxPixels = 30;  // a.bmp has 24 pixels, b.bmp 40
  for (const bool fixed : {false, true}) {
    join_.optionsFixed = fixed;
    join_.reports.texts.clear();
    join_.Run(Output(), true);
    EXPECT_EQ(LoadWithQt(Joined()).size(), QSize(8, 3)) << "options fixed: " << fixed;
    ASSERT_EQ(join_.reports.texts.size(), 1u) << "options fixed: " << fixed;
    EXPECT_NE(join_.reports.texts[0].find("b.bmp"), std::string::npos) << join_.reports.texts[0];
  }
  ExpectNothingLeft();
}

