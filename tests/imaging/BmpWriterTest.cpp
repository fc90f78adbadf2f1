/*
 * Checks the BMP writer end to end. cDIBSectionSave().Save reduces a cDIBSection to one of four
 * output depths and writes the file, and the tests read it back three ways: as raw bytes, through
 * Qt, and through LoadBmpFile. Header fields are checked at their fixed offsets with GetU16 and
 * GetU32. Pixels are compared with the nearest colour of the fixed palette for that depth, because
 * Save also rewrites the DIB itself to the saved colours. WriteBmpFile is called directly with a
 * hand-built BitmapInfoHeader to reach the overflow and missing-pixel paths. Failures come back
 * either as a false return or as a thrown RuntimeError that carries a number, a source and the
 * system text.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BmpFileWriter.h"
#include "BmpReader.h"
#include "DibSectionSave.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

// One output depth with its bits per pixel and the offset where its pixel data must start.
struct DepthCase {
  eOutputColourDepth depth;
  int bits;
  uint32_t pixelOffset;
};
// The 14-byte file header and 40-byte info header come first, then 4 bytes per table entry: mono
// is 54 + 2*4 = 62, 16 colours 54 + 16*4 = 118, 256 colours 54 + 256*4 = 1078, and true colour has
// no table, so 54.
constexpr DepthCase kDepths[] = {
    {OutputMono, 1, 62}, {Output16Colour, 4, 118}, {Output256Colour, 8, 1078}, {OutputTrueColour, 24, 54}};

// Builds the fixed palette the writer should reduce to when the caller passes none; true colour
// gets an empty palette, which Expected never consults.
cPalette FixedPalette(eOutputColourDepth depth) {
  cPalette palette;
  if (depth == OutputMono) palette.CreateMono();
  if (depth == Output16Colour) palette.Create16Colour();
  if (depth == Output256Colour) palette.CreateHalfTone();
  return palette;
}

// The colour a pixel must take at a depth: itself at 24 bits, else its nearest palette colour.
Rgb Expected(eOutputColourDepth depth, Rgb colour) {
  if (depth == OutputTrueColour) return colour;
  const cPalette palette = FixedPalette(depth);
  // ClosestIndex gives an entry number, and Red, Green and Blue take that same number.
  const int32_t i = palette.ClosestIndex(colour.red, colour.green, colour.blue);
  return {palette.Red(i), palette.Green(i), palette.Blue(i)};
}

// Saves with no palette of the caller's.
bool SaveAt(const std::string& path, cDIBSection& dib, eOutputColourDepth depth) {
  // An empty shared_ptr lets Save choose the palette; any palette Save hands back through it is
  // discarded here.
  std::shared_ptr<cPalette> none;
  return cDIBSectionSave().Save(path, dib, none, depth);
}

}  // namespace

// Every depth with widths 1 to 5 covers every padding case; Qt's reader must agree with ours.
TEST(BmpWriter, EveryDepthAndWidthHasTheLayoutAndPixelsQtReads) {
  TempDir dir;
  for (const DepthCase& c : kDepths) {
    for (int width = 1; width <= 5; ++width) {
      SCOPED_TRACE("bits " + std::to_string(c.bits) + " width " + std::to_string(width));
      const int height = 3;
      cDIBSection dib;
      ASSERT_TRUE(dib.Create(width, height));
      FillPattern(dib);
      // The colours are recorded before saving, because Save overwrites the DIB with the reduced
      // colours.
      std::vector<Rgb> original;
      for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) original.push_back(PixelOf(dib, column, row));

      const std::string path = dir.File("out.bmp");
      std::shared_ptr<cPalette> palette;
      ASSERT_TRUE(cDIBSectionSave().Save(path, dib, palette, c.depth));

      const Bytes file = ReadFileBytes(path);
      // Each row is padded to a multiple of 32 bits: width 5 at 24 bits gives (120 + 31) / 32 * 4
      // = 16 bytes, and width 3 at 4 bits gives (12 + 31) / 32 * 4 = 4.
      const uint32_t rowLength = (width * c.bits + 31) / 32 * 4;
      ASSERT_EQ(file.size(), c.pixelOffset + rowLength * height);
      EXPECT_EQ(file[0], 'B');
      EXPECT_EQ(file[1], 'M');
      // Offsets 2, 6 and 10 hold the file header's total size, reserved field and pixel offset;
      // the info header starts at 14 and declares its own size of 40.
      EXPECT_EQ(GetU32(file, 2), file.size());
      EXPECT_EQ(GetU32(file, 6), 0u);
      EXPECT_EQ(GetU32(file, 10), c.pixelOffset);
      EXPECT_EQ(GetU32(file, 14), 40u);
      EXPECT_EQ(GetU32(file, 18), uint32_t(width));
      // A positive height means rows are stored bottom-up, and both readers must undo this to
      // match the top-first row index used here.
      EXPECT_EQ(GetU32(file, 22), uint32_t(height));
      EXPECT_EQ(GetU16(file, 26), 1);
      EXPECT_EQ(GetU16(file, 28), c.bits);
      // Compression 0 means uncompressed, and the image size must equal the padded pixel bytes.
      EXPECT_EQ(GetU32(file, 30), 0u);
      EXPECT_EQ(GetU32(file, 34), rowLength * height);
      // Resolution and colour-count fields are zero; a colour count of zero means a full table of
      // 2^bits entries.
      for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(GetU32(file, at), 0u);

      const QImage qt = LoadWithQt(path);
      ASSERT_FALSE(qt.isNull());
      ASSERT_EQ(qt.width(), width);
      ASSERT_EQ(qt.height(), height);
      const auto ours = LoadBmpFile(path);
      for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
          // original was filled row by row, so pixel (column, row) sits at row * width + column.
          const Rgb want = Expected(c.depth, original[row * width + column]);
          const QRgb got = qt.pixel(column, row);
          EXPECT_EQ((Rgb{qRed(got), qGreen(got), qBlue(got)}), want) << column << "," << row;
          EXPECT_EQ(PixelOf(*ours, column, row), want);
          EXPECT_EQ(PixelOf(dib, column, row), want) << "the DIB holds the saved colours";
        }
      }
    }
  }
}

// File size is pixel offset + padded row * height: 10 x 2 at 8 bits is 1078 + 12*2 = 1102, 1 x 1
// mono 62 + 4 = 66, 3 x 1 at 4 bits 118 + 4 = 122, 5 x 5 true colour 54 + 16*5 = 134.
TEST(BmpWriter, ExampleSizes) {
  struct Case {
    int width, height;
    eOutputColourDepth depth;
    size_t fileSize;
    uint32_t imageSize;
  } cases[] = {{10, 2, Output256Colour, 1102, 24}, {1, 1, OutputMono, 66, 4},
               {3, 1, Output16Colour, 122, 4}, {5, 5, OutputTrueColour, 134, 80}};
  TempDir dir;
  for (const Case& c : cases) {
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(c.width, c.height));
    ASSERT_TRUE(SaveAt(dir.File("x.bmp"), dib, c.depth));
    const Bytes file = ReadFileBytes(dir.File("x.bmp"));
    EXPECT_EQ(file.size(), c.fileSize);
    EXPECT_EQ(GetU32(file, 34), c.imageSize);
  }
}

// A 3 x 1 picture at 4 bits, every byte of the file written out by hand.
TEST(BmpWriter, SixteenColourFileByteForByte) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(3, 1));
  SetPixel(dib, 0, 0, {255, 0, 0});      // entry 10: index 9
  SetPixel(dib, 1, 0, {0, 250, 3});      // nearest is entry 11 (0, 255, 0): index 10
  SetPixel(dib, 2, 0, {255, 255, 255});  // entry 16: index 15
  TempDir dir;
  ASSERT_TRUE(SaveAt(dir.File("x.bmp"), dib, Output16Colour));

  // File header with size 122 and pixel offset 118, then the info header: 3 wide, 1 high, 1 plane,
  // 4 bits, no compression, 4 bytes of image, and zero for the rest.
  Bytes want = {'B', 'M', 122, 0, 0, 0, 0, 0, 0, 0, 118, 0, 0, 0,
                40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint8_t table[16][3] = {{0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                {0, 0, 128},   {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
                                {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  // Each table entry is stored blue, green, red, then a zero byte.
  for (const auto& rgb : table) want.insert(want.end(), {rgb[2], rgb[1], rgb[0], 0});
  // Two pixels share a byte, high nibble first: 9 and 10 give 0x9A, 15 and the unused half give
  // 0xF0, and two zero bytes pad the row to 4.
  want.insert(want.end(), {0x9A, 0xF0, 0, 0});
  EXPECT_EQ(ReadFileBytes(dir.File("x.bmp")), want);
}

TEST(BmpWriter, PaletteOfTheCallerAtEachDepth) {
  TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(2, 2));
  // At these depths a null palette is still null after Save; only the 256-colour path hands one
  // back.
  for (eOutputColourDepth depth : {OutputMono, Output16Colour, OutputTrueColour}) {
    std::shared_ptr<cPalette> palette;
    ASSERT_TRUE(cDIBSectionSave().Save(dir.File("x.bmp"), dib, palette, depth));
    EXPECT_EQ(palette, nullptr) << depth;
  }
  std::shared_ptr<cPalette> palette;
  ASSERT_TRUE(cDIBSectionSave().Save(dir.File("x.bmp"), dib, palette, Output256Colour));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette->Count(), 256);
  EXPECT_EQ(palette->Red(2), 64);

  // A palette of the caller's fills the start of the 8-bit table; the rest is black.
  auto own = std::make_shared<cPalette>();
  own->Add(10, 20, 30);
  SetPixel(dib, 0, 0, {200, 200, 200});
  ASSERT_TRUE(cDIBSectionSave().Save(dir.File("own.bmp"), dib, own, Output256Colour));
  const Bytes file = ReadFileBytes(dir.File("own.bmp"));
  // Bytes 54 to 61 are the first two table entries: the caller's colour stored blue first, then a
  // black entry.
  EXPECT_EQ((Bytes(file.begin() + 54, file.begin() + 62)), (Bytes{30, 20, 10, 0, 0, 0, 0, 0}));
  // The caller's colour is the only one available, so the DIB pixel is reduced to it whatever it
  // held.
  EXPECT_EQ(PixelOf(dib, 0, 0), (Rgb{10, 20, 30}));
}

TEST(BmpWriter, UnknownDepthWritesNothing) {
  TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(2, 2));
  std::shared_ptr<cPalette> palette;
  // Save returns false for a depth value it does not handle, and it creates no file.
  EXPECT_FALSE(cDIBSectionSave().Save(dir.File("x.bmp"), dib, palette, static_cast<eOutputColourDepth>(5)));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
}

TEST(BmpWriter, SavingOverAnExistingFileReplacesIt) {
  TempDir dir;
  // The old 5000-byte file is longer than the new output, so a 66-byte result shows it was
  // truncated rather than overwritten in place.
  WriteFileBytes(dir.File("x.bmp"), Bytes(5000, 0xEE));
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(1, 1));
  ASSERT_TRUE(SaveAt(dir.File("x.bmp"), dib, OutputMono));
  EXPECT_EQ(ReadFileBytes(dir.File("x.bmp")).size(), 66u);
}

TEST(BmpWriter, FileThatCannotBeCreatedIsError17WithTheSystemText) {
  TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(1, 1));
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {{dir.File("missing/x.bmp"), "No such file or directory"}, {dir.Path().string(), "Is a directory"}};
  for (const Case& c : cases) {
    // The failure is checked at a paletted depth and at true colour.
    for (eOutputColourDepth depth : {OutputMono, OutputTrueColour}) {
      try {
        SaveAt(c.path, dib, depth);
        ADD_FAILURE() << "no error for " << c.path;
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Number(), 17);
        EXPECT_EQ(error.Source(), ProgramName() + ".cDIBSection256");
        EXPECT_EQ(error.Description(), c.text);
      }
    }
  }
}

TEST(BmpWriter, OverflowIsRaisedBeforeTheFileIsOpened) {
  TempDir dir;
  BitmapInfoHeader header;
  header.size = 40;
  // 54 header bytes plus this image size is INT32_MAX + 1, one more than a signed 32-bit size
  // holds.
  header.sizeImage = INT32_MAX - 54 + 1;
  try {
    WriteBmpFile(dir.File("big.bmp"), header, {}, nullptr);
    ADD_FAILURE() << "no overflow";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.Number(), ErrOverflow);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("big.bmp")));
}

// A failed write gives False and leaves nothing that could pass for a picture; a device is not removed.
TEST(BmpWriter, FailedWriteLeavesNoPartialFile) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(64, 64));
  // /dev/full opens but fails every write, so the save returns false, and the device must survive
  // the removal of any partial file.
  EXPECT_FALSE(dib.SavePicture("/dev/full"));
  EXPECT_TRUE(std::filesystem::exists("/dev/full"));

  TempDir dir;
  BitmapInfoHeader header;
  header.size = 40;
  // The header promises 100 bytes of pixels, but the pixel pointer passed below is null.
  header.sizeImage = 100;
  EXPECT_FALSE(WriteBmpFile(dir.File("x.bmp"), header, {}, nullptr));  // no pixels to write
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
}
