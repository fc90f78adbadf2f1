/*
 * Exercises cColourReduceDIB. GrayScale works in place, while BlackAndWhite and ApplyPalette
 * spread error from one DIB into another; the reduction methods reached through
 * cDIBSectionSave().Save are tested too. A Watcher registered with SetEventListener logs the
 * InitProgress, Progress and Complete calls. At each Progress it also snapshots chosen bytes of
 * the source DIB, which shows how much error each neighbour has received after each column.
 * Results are compared byte by byte, and saved files are also read back through Qt. SamePixels
 * confirms that the reduced result lands in the source as well as the target.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "BmpReader.h"
#include "ColourReduce.h"
#include "DibSectionSave.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

// Create's result is ignored, so callers must pass sizes it accepts.
cDIBSection Grey(int width, int height, int value) {
  cDIBSection dib;
  dib.Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) SetPixel(dib, x, y, {value, value, value});
  return dib;
}

// The byte at (x, y) of the grid: x the byte within the row, y the memory row.
int Byte(const cDIBSection& dib, int x, int y) { return dib.DIBSectionBitsPtr()[y * dib.BytesPerScanLine() + x]; }

// Records the events, and after each column the bytes of cFrom that a test wants to follow.
class Watcher : public ProgressEvents {
 public:
  // from_ is read on every Progress call, so the watched DIB must outlive the reduction.
  Watcher(const cDIBSection* from, std::vector<std::pair<int, int>> cells) : from_(from), cells_(std::move(cells)) {}
  void InitProgress(int32_t Max) override { events.push_back("init " + std::to_string(Max)); }
  // Each Progress call adds one snapshot, holding the bytes at cells_ in their given order.
  void Progress(int32_t lPosition) override {
    events.push_back(std::to_string(lPosition));
    std::vector<int> values;
    for (auto [x, y] : cells_) values.push_back(Byte(*from_, x, y));
    snapshots.push_back(values);
  }
  void Complete(int32_t) override { events.push_back("complete"); }
  std::vector<std::string> events;
  std::vector<std::vector<int>> snapshots;

 private:
  const cDIBSection* from_;
  std::vector<std::pair<int, int>> cells_;
};

bool SamePixels(const cDIBSection& a, const cDIBSection& b) {
  // Compares sizeImage bytes from the start of each buffer, so b must be at least as large as a.
  return std::equal(a.DIBSectionBitsPtr(), a.DIBSectionBitsPtr() + a.BitmapHeader().sizeImage, b.DIBSectionBitsPtr());
}

}  // namespace

TEST(ColourReduce, GrayScaleValuesAndEvents) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(3, 1));
  SetPixel(dib, 0, 0, {255, 0, 0});
  SetPixel(dib, 1, 0, {0, 255, 0});
  SetPixel(dib, 2, 0, {255, 255, 255});
  cColourReduceDIB reducer;
  Watcher watcher(&dib, {});
  reducer.SetEventListener(&watcher);
  reducer.GrayScale(dib);
  EXPECT_EQ(PixelOf(dib, 0, 0), (Rgb{57, 57, 57}));
  EXPECT_EQ(PixelOf(dib, 1, 0), (Rgb{180, 180, 180}));
  EXPECT_EQ(PixelOf(dib, 2, 0), (Rgb{255, 255, 255}));
  // There is one Progress per column, at that column's byte offset 0, 3 and 6, between
  // InitProgress and Complete.
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"init 2", "0", "3", "6", "complete"}));
}

TEST(ColourReduce, BlackAndWhiteSingleRows) {
  struct Case {
    const char* name;
    std::vector<int> greys;
    std::vector<int> want;
  } cases[] = {
      {"grey 128: black with error 128, the next starts from 184", {128, 128, 128}, {0, 255, 0}},
      {"grey 10 passes nothing on", {10, 127, 0}, {0, 0, 0}},
      {"grey 255 passes -56 on", {255, 100, 100}, {255, 0, 0}},
      {"the column before the last passes nothing to it", {0, 255, 120}, {0, 255, 0}},
  };
  for (const Case& c : cases) {
    cDIBSection from;
    from.Create(static_cast<int>(c.greys.size()), 1);
    for (size_t x = 0; x < c.greys.size(); ++x) SetPixel(from, int(x), 0, {c.greys[x], c.greys[x], c.greys[x]});
    cDIBSection to;
    to.Create(from.Width(), 1);
    // Only to is named as the output, but SamePixels below shows from ends with the same bytes.
    cColourReduceDIB().BlackAndWhite(from, to);
    for (size_t x = 0; x < c.want.size(); ++x) {
      EXPECT_EQ(PixelOf(to, int(x), 0), (Rgb{c.want[x], c.want[x], c.want[x]})) << c.name << " at " << x;
    }
    EXPECT_TRUE(SamePixels(from, to)) << c.name;
  }
}

// 4 x 2 of grey 100, column by column: the values cFrom holds after each column show where the
// error went (7/16 right; 3/16, 5/16 and 1/16 below, never into the first or last column).
TEST(ColourReduce, BlackAndWhiteDiffusesInColumnOrder) {
  cDIBSection from = Grey(4, 2, 100), to;
  to.Create(4, 2);
  // Cells are byte offsets: 3 is column 1 and 6 is column 2 in memory rows 0 and 1, and (0, 1) is
  // column 0 of row 1.
  Watcher watcher(&from, {{3, 0}, {3, 1}, {6, 0}, {6, 1}, {0, 1}});
  cColourReduceDIB reducer;
  reducer.SetEventListener(&watcher);
  reducer.BlackAndWhite(from, to);
  // BlackAndWhite first runs a grey pass with its own InitProgress and Complete, so the diffusion
  // snapshots start at index 4.
  ASSERT_EQ(watcher.snapshots.size(), 4u + 4u);  // the grey pass, then this one
  // Column 0 is black with error 100, and 100 + 100*7/16 = 143 goes to its right, while column 0
  // of row 1 stays at 100.
  EXPECT_EQ(watcher.snapshots[4], (std::vector<int>{143, 149, 100, 100, 100}));  // after column 0
  EXPECT_EQ(watcher.snapshots[5], (std::vector<int>{143, 144, 93, 92, 100}));    // after column 3
  EXPECT_EQ(watcher.snapshots[6], (std::vector<int>{143, 161, 93, 121, 100}));   // after column 6
  EXPECT_EQ(watcher.events, (std::vector<std::string>{"init 3", "0", "3", "6", "9", "complete", "init 9", "0",
                                                      "3", "6", "9", "complete"}));
  const int want[2][4] = {{0, 255, 0, 0}, {0, 255, 0, 0}};  // memory rows 0 and 1
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Byte(to, 3 * x, y), want[y][x]) << x << "," << y;
  EXPECT_TRUE(SamePixels(from, to));
}

TEST(ColourReduce, ApplyPaletteWithoutDiffusionIsThePlainMapping) {
  cDIBSection from, to;
  // 37 pixels make 111 bytes a row, padded to 112, so every row ends in a pad byte.
  from.Create(37, 23);
  to.Create(37, 23);
  FillPattern(from);
  cDIBSection original;
  original.Create(37, 23);
  // An untouched copy is kept, because ApplyPalette rewrites from as well as to.
  original.LoadPictureBlt(from.hdc());
  cPalette palette;
  palette.CreateWebSafe();
  cColourReduceDIB().ApplyPalette(from, to, &palette, false);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      const Rgb c = PixelOf(original, x, y);
      const int32_t i = palette.ClosestIndex(c.red, c.green, c.blue);
      ASSERT_EQ(PixelOf(to, x, y), (Rgb{palette.Red(i), palette.Green(i), palette.Blue(i)}));
    }
  }
  EXPECT_TRUE(SamePixels(from, to));
}

// Errors of 3 or less stay; larger ones go 7/16 to the right and 4/16 straight below.
TEST(ColourReduce, ApplyPaletteDiffusion) {
  cPalette palette;
  palette.Add(0, 0, 0);
  palette.Add(200, 200, 200);
  struct Case {
    const char* name;
    Rgb first;
    std::vector<int> afterFirstColumn;  // red of (1,0), red of (0,1), red of (1,1) as cFrom holds them
  } cases[] = {{"errors summing to 3", {3, 0, 0}, {0, 0, 0}},
               {"error 4 in red", {4, 0, 0}, {1, 0, 0}},
               {"error 40 in red", {40, 0, 0}, {17, 0, 0}}};
  // For error 40, 40*7/16 = 17.5 truncates to 17 on the right, and column 0 is not strictly
  // inside, so nothing goes below it.
  for (const Case& c : cases) {
    // 3 x 2 of black, exact in the palette; memory row 0 is picture row 1.
    cDIBSection from = Grey(3, 2, 0), to = Grey(3, 2, 0);
    SetPixel(from, 0, 1, c.first);  // memory row 0, column 0
    // Bytes 5 and 2 are the red of columns 1 and 0; memory row 1 is the next row the diffusion
    // reaches.
    Watcher watcher(&from, {{5, 0}, {2, 1}, {5, 1}});
    cColourReduceDIB reducer;
    reducer.SetEventListener(&watcher);
    reducer.ApplyPalette(from, to, &palette, true);
    EXPECT_EQ(watcher.snapshots[0], c.afterFirstColumn) << c.name;
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"init 6", "0", "3", "6", "complete"}));
    EXPECT_TRUE(SamePixels(from, to));
  }
  // Below, only columns strictly inside: column 1 of a 3-wide picture receives 4/16.
  cDIBSection from = Grey(3, 2, 0), to = Grey(3, 2, 0);
  SetPixel(from, 1, 1, {82, 0, 0});  // memory row 0, column 1: error 82 in red
  Watcher watcher(&from, {{5, 1}, {8, 0}});
  cColourReduceDIB reducer;
  reducer.SetEventListener(&watcher);
  reducer.ApplyPalette(from, to, &palette, true);
  // 82*4/16 = 20 reaches the pixel below, while column 2, the last, gets nothing from its left.
  EXPECT_EQ(watcher.snapshots[1], (std::vector<int>{82 * 4 / 16, 0})) << "x < xMax - 3 fails for column 1";
}

TEST(ColourReduce, ApplyPaletteFailures) {
  cDIBSection from = Grey(2, 2, 9), to = Grey(2, 2, 0), small = Grey(1, 2, 0);
  cPalette empty;
  // A null palette, an empty palette and a source narrower than the target each raise their own
  // error number.
  EXPECT_EQ(ErrorNumberOf([&] { cColourReduceDIB().ApplyPalette(from, to, nullptr); }), ErrObjectNotSet);
  EXPECT_EQ(ErrorNumberOf([&] { cColourReduceDIB().ApplyPalette(from, to, &empty); }), ErrSubscript);
  cPalette black;
  black.Add(0, 0, 0);
  EXPECT_EQ(ErrorNumberOf([&] { cColourReduceDIB().ApplyPalette(small, to, &black); }), ErrSubscript)
      << "cFrom smaller than cTo";
}

TEST(ColourReduce, SaveWithEachMethodAtEachDepth) {
  TempDir dir;
  struct Case {
    eOutputColourDepth depth;
    eColourReductionMethod method;
    int colours;  // at most this many distinct colours in the file
  } cases[] = {{OutputMono, ReductionAuto, 2},        {Output16Colour, ReductionAuto, 16},
               {Output256Colour, ReductionAuto, 236}, {OutputMono, ReductionDiffuse, 2},
               {Output16Colour, ReductionDiffuse, 16}, {Output256Colour, ReductionDiffuse, 256},
               {OutputTrueColour, ReductionAuto, 1 << 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + " " + std::to_string(c.method));
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(40, 30));
    FillPattern(dib);
    std::shared_ptr<cPalette> palette;
    // ReductionDiffuse uses the caller's fixed palette; ReductionAuto starts with none, and Save
    // supplies one at 16 and 256 colours.
    if (c.method == ReductionDiffuse) {
      palette = std::make_shared<cPalette>();
      if (c.depth == OutputMono) palette->CreateMono();
      if (c.depth == Output16Colour) palette->Create16Colour();
      if (c.depth == Output256Colour) palette->CreateWebSafe();
    }
    const std::string path = dir.File("r.bmp");
    ASSERT_TRUE(cDIBSectionSave().Save(path, dib, palette, c.depth, c.method));
    if (c.method == ReductionAuto && c.depth == Output16Colour) {
      EXPECT_EQ(palette->Count(), 16);
    }
    if (c.method == ReductionAuto && c.depth == Output256Colour) {
      // The automatic 256-colour palette holds at most 236 entries.
      EXPECT_LE(palette->Count(), 236);
    }

    const QImage qt = LoadWithQt(path);
    ASSERT_FALSE(qt.isNull());
    std::set<QRgb> seen;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const QRgb q = qt.pixel(x, y);
        seen.insert(q);
        // Save reduces dib in place, so the file and dib must match pixel for pixel.
        ASSERT_EQ((Rgb{qRed(q), qGreen(q), qBlue(q)}), PixelOf(dib, x, y)) << "the file holds the reduced picture";
        // palette can still be null here, for example at true colour, and then only the count
        // limit applies.
        if (palette) {
          const int32_t i = palette->ClosestIndex(qRed(q), qGreen(q), qBlue(q));
          ASSERT_EQ((Rgb{palette->Red(i), palette->Green(i), palette->Blue(i)}), (Rgb{qRed(q), qGreen(q), qBlue(q)}))
              << "every pixel is a palette colour";
        }
      }
    }
    EXPECT_LE(seen.size(), size_t(c.colours));
    // More than one colour shows the pattern survived the reduction instead of collapsing to a
    // single colour.
    EXPECT_GT(seen.size(), 1u);
  }
}
