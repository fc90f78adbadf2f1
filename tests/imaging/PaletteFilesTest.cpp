/*
 * Tests the two palette file forms. The binary form is a four-byte count followed by four bytes
 * per entry (red, green, blue, flags). The JASC form is text in CRLF-separated lines. A binary
 * load takes an in/out byte position, so several palettes can follow one another in one file, and
 * a save can start at an offset. A bad count leaves the palette untouched, but short entry data
 * does not. JASC problems surface as RuntimeError numbers, while binary problems give false.
 */
#include <gtest/gtest.h>

#include "Palette.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {
// Writes the count with PutU32 and appends the entry bytes as given, so a test can make the count
// and the entry data disagree.
Bytes BinaryPalette(int32_t count, const Bytes& entries) {
  Bytes file(4);
  PutU32(file, 0, static_cast<uint32_t>(count));
  file.insert(file.end(), entries.begin(), entries.end());
  return file;
}

}  // namespace

TEST(PaletteFiles, BinaryRoundTripKeepsColoursAndFlags) {
  TempDir dir;
  WriteFileBytes(dir.File("p.pal"), BinaryPalette(2, {1, 2, 3, 9, 4, 5, 6, 0}));
  cPalette palette;
  int32_t position = 0;
  ASSERT_TRUE(palette.Load(dir.File("p.pal"), position));
  // 12 is the 4 count bytes plus two 4-byte entries, which is where a following palette would
  // begin.
  EXPECT_EQ(position, 12);
  EXPECT_EQ(palette.Entries(), (std::vector<PaletteEntry>{{1, 2, 3, 9}, {4, 5, 6, 0}}));

  ASSERT_TRUE(palette.Save(dir.File("copy.pal")));
  // Saving writes the same layout back byte for byte, the flag bytes included.
  EXPECT_EQ(ReadFileBytes(dir.File("copy.pal")), ReadFileBytes(dir.File("p.pal")));
}

TEST(PaletteFiles, SeveralPalettesShareAFileAtOffsets) {
  TempDir dir;
  Bytes file = BinaryPalette(1, {10, 20, 30, 0});
  const Bytes second = BinaryPalette(2, {1, 1, 1, 0, 2, 2, 2, 0});
  file.insert(file.end(), second.begin(), second.end());
  WriteFileBytes(dir.File("p.pal"), file);

  cPalette palette;
  int32_t position = -5;  // below 1 reads from the start
  ASSERT_TRUE(palette.Load(dir.File("p.pal"), position));
  // 8 is 4 count bytes plus one entry. The second load starts there and ends at 8 + 4 + 8 = 20,
  // the end of the file.
  EXPECT_EQ(position, 8);
  EXPECT_EQ(palette.Count(), 1);
  ASSERT_TRUE(palette.Load(dir.File("p.pal"), position));
  EXPECT_EQ(position, 20);
  EXPECT_EQ(palette.Count(), 2);
  EXPECT_FALSE(palette.Load(dir.File("p.pal"), position)) << "nothing after the last";

  // Saving at offset 6 puts six zero bytes ahead of the count and the two entries, so the file is
  // 6 + 4 + 8 = 18 bytes.
  ASSERT_TRUE(palette.Save(dir.File("at.pal"), 6));
  const Bytes saved = ReadFileBytes(dir.File("at.pal"));
  EXPECT_EQ(saved.size(), 6u + 4 + 8);
  EXPECT_EQ((Bytes(saved.begin(), saved.begin() + 6)), Bytes(6, 0));
}

TEST(PaletteFiles, BadBinaryFilesGiveFalse) {
  TempDir dir;
  cPalette palette;
  palette.Add(7, 7, 7);
  const std::vector<PaletteEntry> before = palette.Entries();
  // Each count here is refused before any entry is read, so the single 7, 7, 7 entry must survive.
  // 4098 is one past the largest accepted count, 4097.
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {{"count 4098", BinaryPalette(4098, Bytes(4098 * 4, 1))},
               {"count 0", BinaryPalette(0, {})},
               {"negative count", BinaryPalette(-1, {})},
               {"short count", Bytes{1, 0}}};
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("p.pal"), c.file);
    EXPECT_FALSE(palette.Load(dir.File("p.pal"))) << c.name;
    EXPECT_EQ(palette.Entries(), before) << c.name << " must leave the palette as it was";
  }
  EXPECT_FALSE(palette.Load(dir.File("missing.pal")));

  WriteFileBytes(dir.File("max.pal"), BinaryPalette(4097, Bytes(4097 * 4, 1)));
  EXPECT_TRUE(palette.Load(dir.File("max.pal"))) << "4097 entries are allowed";

  // Entries cut short: the count is taken, the entries partly filled.
  WriteFileBytes(dir.File("short.pal"), BinaryPalette(3, {9, 9, 9, 0, 8}));
  EXPECT_FALSE(palette.Load(dir.File("short.pal")));
  // The count of 3 is already in place although the file held only one full entry, and entry 1
  // holds the 9, 9, 9 that were read.
  EXPECT_EQ(palette.Count(), 3);
  EXPECT_EQ(palette.Red(1), 9);
}

// Save writes the count before reading any entry, so an empty palette leaves a zero count on disk
// and then raises a subscript error. A folder that does not exist gives false instead.
TEST(PaletteFiles, SavingAnEmptyPaletteWritesTheCountThenFails) {
  TempDir dir;
  cPalette empty;
  EXPECT_EQ(ErrorNumberOf([&] { empty.Save(dir.File("e.pal")); }), ErrSubscript);
  EXPECT_EQ(ReadFileBytes(dir.File("e.pal")), Bytes(4, 0));
  EXPECT_FALSE(empty.Save(dir.File("missing/e.pal")));
}

// Each case starts from one entry that no expected list contains, so a load replaces the entries.
// Header lines, lines split by doubled or trailing spaces, and a file without CR all give no
// entries. Fractions round half to even, so 0.5, 1.5, 2.5 give 0, 2, 2.
TEST(PaletteFiles, JascFiles) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::vector<PaletteEntry> want;
  } cases[] = {
      {"standard", "JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 128 255\r\n", {{255, 0, 0, 0}, {0, 128, 255, 0}}},
      {"no final line break", "JASC-PAL\r\n0100\r\n1\r\n1 2 3", {{1, 2, 3, 0}}},
      {"doubled and trailing spaces skip a line", "1  2 3\r\n4 5 6 \r\n7 8 9\r\n", {{7, 8, 9, 0}}},
      {"fractions round to even", "0.5 1.5 2.5\r\n", {{0, 2, 2, 0}}},
      {"LF only is one long line", "JASC-PAL\n0100\n2\n255 0 0\n0 0 0\n", {}},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("p.pal"), Bytes(c.text.begin(), c.text.end()));
    cPalette palette;
    palette.Add(1, 1, 1);
    EXPECT_TRUE(palette.LoadFromJASCFile(dir.File("p.pal"))) << c.name;
    EXPECT_EQ(palette.Entries(), c.want) << c.name;
  }
}

// A line that splits into three pieces is converted even when a piece is empty. So "0 0 " raises a
// type mismatch, while the four pieces of "4 5 6 " were skipped above. The first line's colour
// stays because lines are added as they are read.
TEST(PaletteFiles, JascErrorsAreRaisedFromThePalette) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    int number;
  } cases[] = {{"above 255", "1 2 3\r\n256 0 0\r\n", ErrOverflow},
               {"negative", "1 2 3\r\n0 -1 0\r\n", ErrOverflow},
               {"not a number", "1 2 3\r\nred 0 0\r\n", ErrTypeMismatch},
               {"empty piece", "1 2 3\r\n0 0 \r\n0 0 0\r\n4  5\r\n", ErrTypeMismatch},
               {"infinity", "1 2 3\r\ninf 0 0\r\n", ErrTypeMismatch}};
  for (const Case& c : cases) {
    WriteFileBytes(dir.File("p.pal"), Bytes(c.text.begin(), c.text.end()));
    cPalette palette;
    std::string source;
    EXPECT_EQ(ErrorNumberOf([&] { palette.LoadFromJASCFile(dir.File("p.pal")); }, &source), c.number) << c.name;
    EXPECT_EQ(source, ProgramName() + ".cPalette");
    EXPECT_EQ(palette.Entries(), (std::vector<PaletteEntry>{{1, 2, 3, 0}})) << "colours before the error stay";
  }
  cPalette palette;
  // Unlike the binary Load, a missing JASC file raises an error rather than returning false.
  EXPECT_EQ(ErrorNumberOf([&] { palette.LoadFromJASCFile(dir.File("missing.pal")); }), ErrFileNotFound);
}
