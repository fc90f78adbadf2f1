/*
 * Tests the BMP reader with three kinds of input: files written by cDIBSectionSave, files built
 * byte by byte from a BmpRecipe through MakeBmp, and damaged or cut files. Each file goes through
 * DecodeBmp, LoadBmpFile or ReadBmpInfo. Decoded pixels come back as a Bitmap and are compared as
 * Rgb values through PixelOf, with rows counted from the top. Refusals are expected as a
 * RuntimeError numbered ErrInvalidPicture, or ErrFileNotFound for a missing file. BmpReadLimits
 * caps pixels and image bytes, and the last tests check that the cap is inclusive and applies to
 * what a header claims.
 */
#include <gtest/gtest.h>

#include <random>

#include "BmpReader.h"
#include "DibSectionSave.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

// Row 0 first, left to right, which is the order of the want lists: top row, then bottom row.
std::vector<Rgb> PixelsOf(const Bitmap& bitmap) {
  std::vector<Rgb> pixels;
  for (int row = 0; row < bitmap.Height(); ++row)
    for (int column = 0; column < bitmap.Width(); ++column) pixels.push_back(PixelOf(bitmap, column, row));
  return pixels;
}

// Table entries blue, green, red, 0 for the colours given as (red, green, blue).
Bytes Table(std::initializer_list<Rgb> colours, int bytesPerEntry = 4) {
  Bytes table;
  for (const Rgb& c : colours) {
    table.insert(table.end(), {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red)});
    // Three-byte entries are the form a 12-byte core header uses, as in the first variant case
    // below.
    if (bytesPerEntry == 4) table.push_back(0);
  }
  return table;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

}  // namespace

TEST(BmpReader, ReadsBackEveryDepthTheWriterMakes) {
  TempDir dir;
  // Each depth also indexes bits[], so the four outputs must be, in order, 1, 4, 8 and 24 bits.
  // Widths 1 to 5 move the row end across byte and 4-byte boundaries: at 4 bits, width 3 takes 2
  // bytes padded to 4.
  for (auto depth : {OutputMono, Output16Colour, Output256Colour, OutputTrueColour}) {
    for (int width = 1; width <= 5; ++width) {
      cDIBSection dib;
      ASSERT_TRUE(dib.Create(width, 4));
      FillPattern(dib);
      std::shared_ptr<cPalette> palette;
      // The palette pointer is left empty. The expected pixels are the dib's own, so the test
      // passes only if every depth keeps FillPattern's colours exactly.
      ASSERT_TRUE(cDIBSectionSave().Save(dir.File("x.bmp"), dib, palette, depth));
      const auto picture = LoadBmpFile(dir.File("x.bmp"));
      ASSERT_EQ(picture->Width(), width);
      ASSERT_EQ(picture->Height(), 4);
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < width; ++column)
          EXPECT_EQ(PixelOf(*picture, column, row), PixelOf(dib, column, row)) << depth << " " << width;
      const int bits[] = {1, 4, 8, 24};
      EXPECT_EQ(ReadBmpInfo(dir.File("x.bmp")).bitsPerPixel, bits[depth]);
    }
  }
}

// Variants other writers make, each a 2 x 2 picture: top row red, green; bottom row blue, white.
TEST(BmpReader, ReadsTheVariantsOfOtherWriters) {
  // Worked case, core header at 8 bits: rows are stored bottom first and padded to 4 bytes. So {2,
  // 3, 0, 0, 0, 1, 0, 0} gives indices 2 and 3 (blue, white) for the bottom row and 0 and 1 (red,
  // green) for the top. The 2-bit case packs the same indices: 0xB0 is 10 11 for 2, 3, and 0x10 is
  // 00 01.
  const Bytes table4 = Table({kRed, kGreen, kBlue, kWhite});
  struct Case {
    const char* name;
    BmpRecipe recipe;
    // The default lists the top row first. The 1-bit case overrides it: the bottom byte 0x40 holds
    // bits 0 and 1 (blue, white), and the top byte 0x00 holds two blues.
    std::vector<Rgb> want = {kRed, kGreen, kBlue, kWhite};
  } cases[] = {
      {"core header, 8 bits, 3-byte table",
       {.headerSize = 12, .width = 2, .height = 2, .bitsPerPixel = 8,
        .colourTable = Table({kRed, kGreen, kBlue, kWhite}, 3), .pixels = {2, 3, 0, 0, 0, 1, 0, 0}}},
      {"core header, 24 bits",
       {.headerSize = 12, .width = 2, .height = 2, .bitsPerPixel = 24,
        .pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}}},
      {"1 bit", {.width = 2, .height = 2, .bitsPerPixel = 1, .coloursUsed = 2, .colourTable = Table({kBlue, kWhite}),
                 .pixels = {0x40, 0, 0, 0, 0x00, 0, 0, 0}}, {kBlue, kBlue, kBlue, kWhite}},
      {"2 bits", {.width = 2, .height = 2, .bitsPerPixel = 2, .colourTable = table4, .pixels = {0xB0, 0, 0, 0, 0x10, 0, 0, 0}}},
      {"4 bits, short table", {.width = 2, .height = 2, .bitsPerPixel = 4, .coloursUsed = 4, .colourTable = table4,
                               .pixels = {0x23, 0, 0, 0, 0x01, 0, 0, 0}}},
      {"8 bits, top-down", {.width = 2, .height = -2, .bitsPerPixel = 8, .coloursUsed = 4, .colourTable = table4,
                            .pixels = {0, 1, 0, 0, 2, 3, 0, 0}}},
      {"16 bits, 5-5-5 by default",
       {.width = 2, .height = 2, .bitsPerPixel = 16, .pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}}},
      {"16 bits, 5-6-5 bit fields after a 40-byte header",
       {.width = 2, .height = 2, .bitsPerPixel = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = {0x1F, 0x00, 0xFF, 0xFF, 0x00, 0xF8, 0xE0, 0x07}}},
      {"24 bits, top-down",
       {.width = 2, .height = -2, .bitsPerPixel = 24,
        .pixels = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}}},
      {"32 bits, X8R8G8B8 by default",
       {.width = 2, .height = 2, .bitsPerPixel = 32,
        .pixels = {255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 9, 0, 255, 0, 9}}},
      {"32 bits, bit fields in a 108-byte header",
       {.headerSize = 108, .width = 2, .height = 2, .bitsPerPixel = 32, .compression = 3,
        .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        .pixels = {0, 0, 255, 0, 255, 255, 255, 0, 255, 0, 0, 0, 0, 255, 0, 0}}},
      {"24 bits, 124-byte header, gap before the pixels",
       {.headerSize = 124, .width = 2, .height = 2, .bitsPerPixel = 24,
        .pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}, .pixelOffset = 200}},
      {"RLE8: runs, end of line, end of picture",
       {.width = 2, .height = 2, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 4, .colourTable = table4,
        .pixels = {1, 2, 1, 3, 0, 0, 1, 0, 1, 1, 0, 1}}},
      {"RLE8: a literal run cut at the right edge",
       {.width = 2, .height = 2, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 4, .colourTable = table4,
        .pixels = {0, 3, 2, 3, 9, 0, 0, 0, 1, 0, 1, 1, 0, 1}}},
      {"RLE4: a run of alternating indices, then a literal",
       {.width = 2, .height = 2, .bitsPerPixel = 4, .compression = 2, .coloursUsed = 4, .colourTable = table4,
        .pixels = {2, 0x23, 0, 0, 0, 3, 0x01, 0x00, 0, 1}}},
  };
  // 16-bit pixels are little-endian. At 5-5-5, 0x001F is full blue, 0x7FFF white, 0x7C00 red and
  // 0x03E0 green. In the X8R8G8B8 case the 9 in each fourth byte must be ignored. The 124-byte
  // case moves the pixels to offset 200, so the reader has to follow the stored offset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RLE8 traced: (1, 2) and (1, 3) paint blue and white, (0, 0) ends the bottom row, (1, 0) and
    // (1, 1) paint red and green, and (0, 1) ends the picture. In the cut literal, (0, 3) takes
    // indices 2, 3 and 9 plus one pad byte, and the 9 falls past the right edge. RLE4's (2, 0x23)
    // alternates the nibbles 2 and 3.
    const Bytes file = MakeBmp(c.recipe);
    std::unique_ptr<Bitmap> picture;
    // A throwing case is reported by its name and the loop goes on to the next one.
    try {
      picture = DecodeBmp(file);
    } catch (const RuntimeError& error) {
      ADD_FAILURE() << error.Description();
      continue;
    }
    EXPECT_EQ(PixelsOf(*picture), c.want);
  }
}

TEST(BmpReader, RleDeltaSkipsPixelsWhichStayBlack) {
  const BmpRecipe recipe{.width = 3, .height = 2, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                     .colourTable = Table({kRed, kGreen}),
                     .pixels = {1, 1, 0, 2, 1, 1, 1, 1, 0, 1}};  // one, jump right 1 and up 1, one
  const auto picture = DecodeBmp(MakeBmp(recipe));
  // {1, 1} paints one green at bottom left. {0, 2, 1, 1} moves right 1 and up 1, to the third
  // pixel of the top row, where {1, 1} paints another green, and {0, 1} ends the picture. The
  // skipped pixels come out black, which is in neither table entry, so they are not filled with
  // index 0 (red).
  EXPECT_EQ(PixelsOf(*picture), (std::vector<Rgb>{kBlack, kBlack, kGreen, kGreen, kBlack, kBlack}));
}

TEST(BmpReader, BadFilesAreInvalidPictures) {
  const Bytes table2 = Table({kRed, kGreen});
  Bytes good = MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 24, .pixels = Bytes(16, 7)});
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes offsetPastTheEnd = good;
  // Byte 10 of the file header holds the offset of the pixels. 5000 lies past this 70-byte file:
  // 14 + 40 header bytes + 16 pixel bytes.
  PutU32(offsetPastTheEnd, 10, 5000);
  Bytes badSignature = good;
  badSignature[0] = 'X';
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty", {}},
      {"file header only", Bytes(good.begin(), good.begin() + 14)},
      {"truncated pixels", truncated},
      {"bad signature", badSignature},
      {"2000000000 x 2000000000", MakeBmp({.width = 2000000000, .height = 2000000000, .pixels = Bytes(16, 1)})},
      {"wider than a picture can be", MakeBmp({.width = 800000000, .height = 1, .pixels = Bytes(16, 1)})},
      {"zero width", MakeBmp({.width = 0, .height = 2, .pixels = Bytes(16, 1)})},
      {"negative width", MakeBmp({.width = -2, .height = 2, .pixels = Bytes(16, 1)})},
      {"zero height", MakeBmp({.width = 2, .height = 0, .pixels = Bytes(16, 1)})},
      {"smallest height", MakeBmp({.width = 2, .height = INT32_MIN, .pixels = Bytes(16, 1)})},
      {"unknown header size", MakeBmp({.headerSize = 66, .width = 2, .height = 2, .pixels = Bytes(16, 1)})},
      {"7 bits per pixel", MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 7, .pixels = Bytes(16, 1)})},
      {"RLE24 that ends before its rows", MakeBmp({.width = 2, .height = 2, .compression = 4, .pixels = Bytes(16, 1)})},
      {"colour table past the end", MakeBmp({.width = 1, .height = 1, .bitsPerPixel = 8, .coloursUsed = 200,
                                            .colourTable = table2, .pixels = {0, 0, 0, 0}})},
      {"pixel offset past the end", offsetPastTheEnd},
      {"RLE run past the end", MakeBmp({.width = 4, .height = 2, .bitsPerPixel = 8, .compression = 1,
                                       .colourTable = table2, .pixels = {0, 200, 1, 1}})},
      {"RLE without its end", MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 8, .compression = 1,
                                      .colourTable = table2, .pixels = {2, 1, 0, 0}})},
      {"RLE8 stored top-down", MakeBmp({.width = 2, .height = -2, .bitsPerPixel = 8, .compression = 1,
                                       .colourTable = table2, .pixels = {0, 1}})},
      {"RLE8 at 4 bits", MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 4, .compression = 1,
                                 .colourTable = table2, .pixels = {0, 1}})},
      {"mask with a hole", MakeBmp({.width = 1, .height = 1, .bitsPerPixel = 32, .compression = 3,
                                   .masks = {0xF0F000, 0xFF00, 0xFF}, .pixels = Bytes(4, 1)})},
      {"16-bit mask wider than the pixel", MakeBmp({.width = 1, .height = 1, .bitsPerPixel = 16, .compression = 3,
                                                   .masks = {0xF0000, 0xFF00, 0xFF}, .pixels = Bytes(4, 1)})},
      {"indexed, no colour count and no room for a table", MakeBmp({.width = 4, .height = 2, .bitsPerPixel = 8,
                                                                   .pixels = Bytes(8, 1)})},
  };
  // Traced refusals: 200 colours used claim an 800-byte table where only 8 bytes exist. {0, 200,
  // 1, 1} opens a literal of 200 indices with 2 bytes left. {2, 1, 0, 0} never gives an end of
  // picture. An 8-bit file with no colour count takes a 256-entry table that is not there.
  // INT32_MIN cannot be negated in 32 bits.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(c.file); }), ErrInvalidPicture) << c.name;
  }
}

TEST(BmpReader, LimitsAndMissingFiles) {
  // At 24 bits, 100 pixels make a 300-byte row with no padding, so 30000 image bytes. A limit of
  // 29999 refuses the file and 30000 admits it, so maxImageBytes is the largest size allowed.
  const Bytes file = MakeBmp({.width = 100, .height = 100, .pixels = Bytes(30000, 1)});
  EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(file, {.maxImageBytes = 29999}); }), ErrInvalidPicture);
  EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(file, {.maxImageBytes = 30000}); }), 0);

  TempDir dir;
  EXPECT_EQ(ErrorNumberOf([&] { LoadBmpFile(dir.File("missing.bmp")); }), ErrFileNotFound);
  EXPECT_EQ(ErrorNumberOf([&] { ReadBmpInfo(dir.File("missing.bmp")); }), ErrFileNotFound);
  // A folder exists, so it is reported as an invalid picture rather than as a missing file.
  EXPECT_EQ(ErrorNumberOf([&] { LoadBmpFile(dir.Path().string()); }), ErrInvalidPicture) << "a folder";
  const std::string text = "not a picture at all";
  WriteFileBytes(dir.File("text.bmp"), Bytes(text.begin(), text.end()));
  EXPECT_EQ(ErrorNumberOf([&] { LoadBmpFile(dir.File("text.bmp")); }), ErrInvalidPicture);
}

// Every cut and many random corruptions of files of each kind: a picture or error 481, never a crash.
TEST(BmpReader, CutAndCorruptedFilesNeverCrash) {
  const Bytes table = Table({kRed, kGreen, kBlue, kWhite});
  // The seeds cover 1, 4, 8 (core header), 16 with masks, 24, and 32 in a 124-byte header, plus
  // RLE8 and RLE4, one stored top-down.
  const std::vector<Bytes> seeds = {
      MakeBmp({.width = 3, .height = 2, .bitsPerPixel = 1, .colourTable = Table({kRed, kGreen}), .pixels = Bytes(8, 0xA5)}),
      MakeBmp({.width = 3, .height = -2, .bitsPerPixel = 4, .coloursUsed = 4, .colourTable = table, .pixels = Bytes(8, 0x31)}),
      MakeBmp({.headerSize = 12, .width = 3, .height = 2, .bitsPerPixel = 8, .colourTable = Table({kRed}, 3), .pixels = Bytes(8, 0)}),
      MakeBmp({.width = 3, .height = 2, .bitsPerPixel = 16, .compression = 3, .masks = {0xF800, 0x7E0, 0x1F}, .pixels = Bytes(16, 0x5A)}),
      MakeBmp({.width = 3, .height = 2, .bitsPerPixel = 24, .pixels = Bytes(24, 0x77)}),
      MakeBmp({.headerSize = 124, .width = 3, .height = 2, .bitsPerPixel = 32, .compression = 3,
               .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = Bytes(24, 0x42)}),
      MakeBmp({.width = 4, .height = 3, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 4, .colourTable = table,
               .pixels = {3, 1, 0, 3, 1, 2, 0, 0, 0, 2, 1, 1, 2, 2, 0, 0, 0, 1}}),
      MakeBmp({.width = 5, .height = 2, .bitsPerPixel = 4, .compression = 2, .coloursUsed = 4, .colourTable = table,
               .pixels = {5, 0x12, 0, 0, 0, 5, 0x12, 0x30, 0x00, 0, 0, 1}}),
  };
  // A fixed seed corrupts the same bytes on every run, so a failure repeats.
  std::mt19937 random(2026);
  int decoded = 0, refused = 0;
  // A flipped byte in a size field may claim a huge picture: a small limit keeps the sweep quick,
  // and every claim past it is refused before anything is allocated.
  BmpReadLimits limits;
  limits.maxPixels = 4096;
  // A failing ASSERT returns from this lambda only, and the sweep goes on with the next file.
  auto attempt = [&](const Bytes& file) {
    try {
      const auto picture = DecodeBmp(file, limits);
      ASSERT_NE(picture, nullptr);
      ++decoded;
    } catch (const RuntimeError& error) {
      ASSERT_EQ(error.Number(), ErrInvalidPicture);
      ++refused;
    }
  };
  for (const Bytes& seed : seeds) {
    attempt(seed);
    // Every proper prefix is tried, from the empty file up to one byte short.
    for (size_t cut = 0; cut < seed.size(); ++cut) attempt(Bytes(seed.begin(), seed.begin() + cut));
    for (int round = 0; round < 3000; ++round) {
      Bytes file = seed;
      // Cycles through 1, 2, 3 and 4 replaced bytes. A byte may be hit twice or given its own
      // value back.
      const int flips = 1 + round % 4;
      for (int i = 0; i < flips; ++i) file[random() % file.size()] = static_cast<uint8_t>(random());
      attempt(file);
    }
  }
  // Both counts above zero show the sweep reaches decoding as well as refusal.
  EXPECT_GT(decoded, 0);
  EXPECT_GT(refused, 0);
}

// Run-length data is small whatever the picture claims: the claim is checked against the limit
// before the picture is made, and data that ends before every row is reached is damage.
TEST(BmpReader, RunLengthClaimsAreCheckedBeforeAllocation) {
  const Bytes table = Table({kRed, kGreen});
  const Bytes endOfPicture = {0, 1};
  BmpReadLimits limits;
  limits.maxPixels = 1'000'000;
  // 20000 x 20000 is 400 million pixels, 400 times the limit. The pixel data is only {0, 1}, an
  // immediate end of picture, so the file itself is tiny.
  const Bytes huge = MakeBmp({.width = 20000, .height = 20000, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                              .colourTable = table, .pixels = endOfPicture});
  try {
    DecodeBmp(huge, limits);
    ADD_FAILURE() << "a claim of 400 megapixels was decoded";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Number(), ErrInvalidPicture);
    EXPECT_EQ(error.Description(), "the picture is too large: 20000 x 20000 pixels (the limit is 1 megapixel)");
  }
  // 1000 x 1000 is exactly 1,000,000 pixels, so a count equal to the limit is admitted.
  const Bytes inside = MakeBmp({.width = 1000, .height = 1000, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                                .colourTable = table, .pixels = endOfPicture});
  EXPECT_EQ(DecodeBmp(inside, limits)->Width(), 1000) << "ended early on purpose: the rest stays black";
  // {4, 1} paints four pixels and {0, 0} ends a line. The data then stops without an
  // end-of-picture code, which is refused, unlike the file that ends at once with one.
  const Bytes cut = MakeBmp({.width = 1000, .height = 1000, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                             .colourTable = table, .pixels = {4, 1, 0, 0}});
  EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(cut, limits); }), ErrInvalidPicture);
}
