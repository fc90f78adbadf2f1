/*
 * Exercises BitBlt between bitmaps selected into compatible drawing contexts. Each test writes
 * pixels with Put, copies them with BitBlt and reads them back with PixelOf. The cases cover
 * conversion between depths, clipping against both bitmaps, packing of pixels narrower than a
 * byte, the raster operations, calls that must fail, and the sizes Bitmap::Create refuses. Every
 * Selected is handed a reference to a bitmap created before it, so each bitmap outlives the
 * context it is selected into.
 */
#include <gtest/gtest.h>

#include "DrawingContext.h"
#include "PixelRows.h"
#include "TestSupport.h"

using namespace imaging;
using testing_support::PixelOf;
using testing_support::Rgb;

namespace {

// Black then white. Indexed targets use this table, so every blitted colour has to land on one of
// the two.
const std::vector<RgbQuad> kMonoTable = {{0, 0, 0, 0}, {255, 255, 255, 0}};

// Packs one pixel as blue, green and red bytes. An indexed bitmap gets a nearest-colour map over
// its own table, so the colour becomes an index. Row counts from the top: PackRow is given
// Height() - 1 - row, so on a 3-row bitmap row 0 becomes stored row 2.
void Put(Bitmap& bitmap, int column, int row, Rgb c) {
  const uint8_t bgr[3] = {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red)};
  std::unique_ptr<NearestColourMap> map;
  if (bitmap.IsIndexed()) map = std::make_unique<NearestColourMap>(bitmap.ColourTable());
  PackRow(bitmap, bitmap.Height() - 1 - row, column, 1, bgr, map.get());
}

struct Selected {
  // A blit needs a context on each side; the constructor selects the given bitmap into this one.
  std::unique_ptr<DrawingContext> context = CreateCompatibleContext(nullptr);
  explicit Selected(Bitmap& bitmap) { context->Select(&bitmap); }
};

}  // namespace

TEST(Blit, ConvertsBetweenEveryDepth) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 0, 0}, {250, 250, 250}, {10, 200, 10}};
  // Table entries are blue, green, red, reserved, so {0, 0, 255, 0} is the red of colours[0]. A
  // 1-bit source keeps only red and black, so grey and green are stored as one of those two. That
  // is why the expected value is read back from the source rather than taken from colours.
  for (int sourceBits : {1, 4, 8, 24, 32}) {
    for (int targetBits : {1, 2, 4, 8, 24, 32}) {
      SCOPED_TRACE(std::to_string(sourceBits) + " to " + std::to_string(targetBits));
      std::vector<RgbQuad> table;
      if (sourceBits <= 8) table = {{0, 0, 255, 0}, {0, 0, 0, 0}, {250, 250, 250, 0}, {10, 200, 10, 0}};
      if (sourceBits == 1) table.resize(2);
      auto source = Bitmap::Create(4, 1, sourceBits, table);
      ASSERT_TRUE(source);
      for (int x = 0; x < 4; ++x) Put(*source, x, 0, colours[x]);

      std::vector<RgbQuad> targetTable;
      if (targetBits <= 8) targetTable = kMonoTable;
      auto target = Bitmap::Create(4, 1, targetBits, targetTable);
      ASSERT_TRUE(target);
      Selected from(*source), to(*target);
      ASSERT_TRUE(BitBlt(to.context.get(), 0, 0, 4, 1, from.context.get(), 0, 0, SRCCOPY));
      for (int x = 0; x < 4; ++x) {
        const Rgb in = PixelOf(*source, x, 0);
        Rgb want = in;
        // Targets of 8 bits or fewer hold only black and white. A channel sum above 382 (half of
        // 765, rounded down) gives white: {250, 250, 250} sums to 750 and turns white, while red
        // sums to 255 and turns black.
        if (targetBits <= 8) want = in.red + in.green + in.blue > 382 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        EXPECT_EQ(PixelOf(*target, x, 0), want) << x;
      }
    }
  }
}

TEST(Blit, ClipsToBothBitmapsAndCountsRowsFromTheTop) {
  auto source = Bitmap::Create(3, 3, 24);
  auto target = Bitmap::Create(4, 4, 24);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) Put(*source, x, y, {x * 10 + y, 1, 2});
  // The red channel is x * 10 + y. Blitting to (-1, -1) drops the source's first row and column,
  // so target (0, 0) gets source (1, 1), red 11, and target (1, 1) gets source (2, 2), red 22.
  // Target (2, 2) would need source (3, 3) and keeps the black of a new bitmap.
  Selected from(*source), to(*target);
  // Starts left of and above the target; only the overlap is copied.
  ASSERT_TRUE(BitBlt(to.context.get(), -1, -1, 10, 10, from.context.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(PixelOf(*target, 0, 0), (Rgb{11, 1, 2}));
  EXPECT_EQ(PixelOf(*target, 1, 1), (Rgb{22, 1, 2}));
  EXPECT_EQ(PixelOf(*target, 2, 2), (Rgb{0, 0, 0})) << "outside the source";
  // A source position outside the source copies nothing.
  ASSERT_TRUE(BitBlt(to.context.get(), 0, 0, 2, 2, from.context.get(), 5, 5, SRCCOPY));
  EXPECT_EQ(PixelOf(*target, 0, 0), (Rgb{11, 1, 2}));
  // A zero width copies nothing yet still reports success.
  EXPECT_TRUE(BitBlt(to.context.get(), 0, 0, 0, 5, from.context.get(), 0, 0, SRCCOPY));
}

TEST(Blit, SubBytePixelsKeepTheirNeighbours) {
  auto target = Bitmap::Create(9, 1, 1, kMonoTable);
  auto white = Bitmap::Create(1, 1, 24);
  Put(*white, 0, 0, {255, 255, 255});
  Selected from(*white), to(*target);
  // Bits go most significant first. Pixels 0 and 3 set bits 7 and 4 of byte 0, and pixel 8 sets
  // bit 7 of byte 1. Every other bit must stay 0, so each one-pixel write has to leave its
  // neighbours in the byte alone.
  for (int x : {0, 3, 8}) ASSERT_TRUE(BitBlt(to.context.get(), x, 0, 1, 1, from.context.get(), 0, 0, SRCCOPY));
  EXPECT_EQ(target->Bits()[0], 0b10010000);
  EXPECT_EQ(target->Bits()[1], 0b10000000);
}

TEST(Blit, RasterOperations) {
  auto source = Bitmap::Create(1, 1, 24);
  auto target = Bitmap::Create(1, 1, 24);
  Put(*source, 0, 0, {0x0F, 0xF0, 0x55});
  Selected from(*source), to(*target);
  struct Case {
    uint32_t operation;
    Rgb before, after;
  } cases[] = {{SRCCOPY, {1, 2, 3}, {0x0F, 0xF0, 0x55}},        {NOTSRCCOPY, {1, 2, 3}, {0xF0, 0x0F, 0xAA}},
               {SRCINVERT, {0xFF, 0xFF, 0}, {0xF0, 0x0F, 0x55}}, {SRCAND, {0x0C, 0xFF, 0xF0}, {0x0C, 0xF0, 0x50}},
               {SRCPAINT, {0x30, 0, 0}, {0x3F, 0xF0, 0x55}},     {BLACKNESS, {9, 9, 9}, {0, 0, 0}},
               {WHITENESS, {9, 9, 9}, {255, 255, 255}}};
  // Put resets the target before each case. With the source {0x0F, 0xF0, 0x55}, SRCINVERT over
  // {0xFF, 0xFF, 0} gives 0xF0, 0x0F and 0x55, and SRCAND over {0x0C, 0xFF, 0xF0} gives 0x0C, 0xF0
  // and 0xF0 & 0x55 = 0x50.
  for (const Case& c : cases) {
    Put(*target, 0, 0, c.before);
    ASSERT_TRUE(BitBlt(to.context.get(), 0, 0, 1, 1, from.context.get(), 0, 0, c.operation));
    EXPECT_EQ(PixelOf(*target, 0, 0), c.after) << std::hex << c.operation;
  }
  EXPECT_FALSE(BitBlt(to.context.get(), 0, 0, 1, 1, from.context.get(), 0, 0, 0x00F00021)) << "needs a pattern";
  auto screen = CreateScreenContext();
  EXPECT_FALSE(BitBlt(to.context.get(), 0, 0, 1, 1, screen.get(), 0, 0, SRCCOPY)) << "the screen holds no pixels";
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, from.context.get(), 0, 0, SRCCOPY));
}

TEST(Blit, BitmapsRefuseBadSizes) {
  EXPECT_EQ(Bitmap::Create(0, 1, 24), nullptr);
  EXPECT_EQ(Bitmap::Create(1, -1, 24), nullptr);
  // Depth 3 is not accepted, and a 1-bit table may hold at most 2 entries.
  EXPECT_EQ(Bitmap::Create(1, 1, 3), nullptr);
  EXPECT_EQ(Bitmap::Create(1, 1, 1, std::vector<RgbQuad>(3)), nullptr) << "table larger than the depth allows";
  EXPECT_EQ(Bitmap::Create(100000, 100000, 24), nullptr) << "larger than a BMP can hold";
  // One row of INT32_MAX pixels at 4 bytes each needs about 8.6e9 bytes, more than 32 bits can
  // count.
  EXPECT_EQ(Bitmap::Create(INT32_MAX, 1, 32), nullptr);
}
