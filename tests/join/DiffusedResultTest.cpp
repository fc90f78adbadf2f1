#include <gtest/gtest.h>

#include <filesystem>

#include "BmpReader.h"
#include "DibSectionSave.h"
#include "JoinFixtures.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

// The join reduces with the bitmap core (diffusion, fixed tables, colour tree), not through the
// library's classes: each method at each depth must give the very file the library's Save writes
// from the same picture.
TEST(DiffusedResult, GivesTheBytesTheLibrarysSaveWrites) {
  TempDir dir;
  fs::create_directories(dir.File("temp"));
  fs::create_directories(dir.File("out"));
  const ScopedEnvironment temp("TEMP", dir.File("temp"));
  struct Case {
    imaging::eOutputColourDepth depth;
    int bits;
    imaging::eColourReductionMethod method;
  } cases[] = {{imaging::OutputMono, 1, imaging::ReductionDiffuse},      {imaging::OutputMono, 1, imaging::ReductionAuto},
               {imaging::Output16Colour, 4, imaging::ReductionDiffuse},  {imaging::Output16Colour, 4, imaging::ReductionAuto},
               {imaging::Output256Colour, 8, imaging::ReductionDiffuse}, {imaging::Output256Colour, 8, imaging::ReductionAuto}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits, method " + std::to_string(c.method));
    // An indexed picture (odd width: padded rows) whose colours are none of the fixed tables', and
    // at 8 bits more than the optimal palette's 236.
    imaging::cDIBSection pattern;
    ASSERT_TRUE(pattern.Create(61, 40));
    FillPattern(pattern);
    auto own = std::make_shared<imaging::cPalette>();
    for (int i = 0; i < 1 << c.bits; ++i) own->Add(uint8_t(i * 53 + 20), uint8_t(i * 97 + 40), uint8_t(i * 29 + 90));
    const std::string input = dir.File("in.bmp");
    ASSERT_TRUE(imaging::cDIBSectionSave().Save(input, pattern, own, c.depth));

    JoinHarness join;
    join.list.rows = {input};
    join.reduction = c.method;
    join.Run(dir.File("out"), false);
    const std::string joined = dir.File("out/joined.bmp");
    EXPECT_EQ(BitsPerPixelOf(joined), c.bits);

    imaging::cDIBSection picture;
    picture.CreateFromPicture(imaging::LoadBmpFile(input).get());
    std::shared_ptr<imaging::cPalette> palette;  // Auto makes its own
    if (c.method == imaging::ReductionDiffuse) {
      palette = std::make_shared<imaging::cPalette>();
      if (c.depth == imaging::OutputMono) palette->CreateMono();
      if (c.depth == imaging::Output16Colour) palette->Create16Colour();
      if (c.depth == imaging::Output256Colour) palette->CreateHalfTone();
    }
    const std::string saved = dir.File("saved.bmp");
    ASSERT_TRUE(imaging::cDIBSectionSave().Save(saved, picture, palette, c.depth, c.method));
    EXPECT_EQ(ReadFileBytes(joined), ReadFileBytes(saved));
  }
}
