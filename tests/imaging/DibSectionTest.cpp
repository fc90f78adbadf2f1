/*
 * Tests cDIBSection, a 24-bit pixel buffer stored bottom-up and paired with a device context. It
 * covers the header and row layout, size limits, teardown, clipboard hand-off, construction from
 * pictures of other depths, blits, bilinear resampling, random fill, saving and error text.
 * RecordingDesktop serves as both the message seam and the clipboard seam, so CopyToClipboard can
 * be observed without a desktop. PixelOf and SetPixel index rows top first, while some checks read
 * DIBSectionBitsPtr directly to fix the memory order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "BmpReader.h"
#include "DibSection.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

// accept decides what TakeBitmap returns, and a bitmap it takes is kept for inspection.
class RecordingDesktop : public MessageSeam, public ClipboardSeam {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  bool TakeBitmap(std::unique_ptr<Bitmap> bitmap) override {
    if (!accept) return false;
    taken = std::move(bitmap);
    return true;
  }
  std::vector<std::string> messages;
  std::unique_ptr<Bitmap> taken;
  bool accept = true;
};

}  // namespace

TEST(DibSection, LayoutOfAFiveByThreeImage) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(5, 3));
  // 15 bytes of pixels round up to 16, and 16 * 3 rows gives 48.
  EXPECT_EQ(dib.BytesPerScanLine(), 16);
  EXPECT_EQ(dib.BitmapHeader().sizeImage, 48u);
  EXPECT_EQ(dib.BitmapHeader().size, 40u);
  EXPECT_EQ(dib.BitmapHeader().bitCount, 24);
  EXPECT_EQ(dib.BitmapHeader().planes, 1);
  SetPixel(dib, 0, 2, {1, 2, 3});  // bottom-left
  EXPECT_EQ(dib.DIBSectionBitsPtr()[0], 3) << "its blue byte comes first in memory";
  EXPECT_EQ(dib.DIBSectionBitsPtr()[2], 1);
  EXPECT_EQ(dib.hdc()->Selected(), dib.hDib());
}

TEST(DibSection, BytesPerScanLineAndSizeLimits) {
  // Rows of 3, 6, 9, 12 and 15 bytes, each rounded up to a multiple of 4.
  const int32_t want[] = {4, 8, 12, 12, 16};
  for (int width = 1; width <= 5; ++width) {
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(width, 1));
    EXPECT_EQ(dib.BytesPerScanLine(), want[width - 1]);
  }
  cDIBSection dib;
  // 3 x width reaching 0x7FFFFFFD, and a height that makes the image size pass 32 bits.
  EXPECT_EQ(ErrorNumberOf([&] { dib.Create(715827882, 1); }), ErrOverflow);
  EXPECT_EQ(dib.hdc(), nullptr);
  // 3000 bytes a row times ten million rows is 30,000,000,000, which needs more than 32 bits.
  EXPECT_EQ(ErrorNumberOf([&] { dib.Create(1000, 10000000); }), ErrOverflow);
  EXPECT_EQ(dib.Width(), 1000) << "the header is filled even when creation fails";
  // Non-positive sizes return false instead of raising, and leave no handles behind.
  for (auto [width, height] : {std::pair{0, 5}, {5, 0}, {-3, 5}}) {
    EXPECT_FALSE(dib.Create(width, height));
    EXPECT_EQ(dib.hdc(), nullptr);
    EXPECT_EQ(dib.hDib(), nullptr);
  }
}

TEST(DibSection, ClearUpEmptiesButKeepsTheSize) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(7, 4));
  dib.ClearUp();
  EXPECT_EQ(dib.hdc(), nullptr);
  EXPECT_EQ(dib.hDib(), nullptr);
  EXPECT_EQ(dib.DIBSectionBitsPtr(), nullptr);
  EXPECT_EQ(dib.Width(), 7);
  EXPECT_EQ(dib.Height(), 4);
  dib.ClearUp();  // twice is harmless
  TempDir dir;
  EXPECT_FALSE(dib.SavePicture(dir.File("x.bmp"))) << "no pixels to write";
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
}

TEST(DibSection, CopyToClipboard) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(3, 2));
  FillPattern(dib);
  RecordingDesktop desktop;
  // With the default last argument, CopyToClipboard only shows a message and returns false.
  EXPECT_FALSE(dib.CopyToClipboard(desktop, desktop));
  EXPECT_EQ(desktop.messages,
            std::vector<std::string>{"I don't know how to put a DIB on the clipboard! Copy as bitmap instead!!!"});
  EXPECT_EQ(desktop.taken, nullptr) << "the clipboard is not touched";

  // Passing false hands a 32-bit copy of the pixels to the clipboard seam.
  ASSERT_TRUE(dib.CopyToClipboard(desktop, desktop, false));
  ASSERT_NE(desktop.taken, nullptr);
  EXPECT_EQ(desktop.taken->BitsPerPixel(), 32);
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 3; ++column) EXPECT_EQ(PixelOf(*desktop.taken, column, row), PixelOf(dib, column, row));

  desktop.accept = false;
  // A refused hand-off is reported as false.
  EXPECT_FALSE(dib.CopyToClipboard(desktop, desktop, false));
}

TEST(DibSection, CreateFromPictureOfEveryDepth) {
  for (int bits : {1, 4, 8, 24, 32}) {
    std::vector<RgbQuad> table;
    // Entry 1 is stored blue 30, green 20, red 10.
    if (bits <= 8) table = {{0, 0, 0, 0}, {30, 20, 10, 0}};
    auto picture = Bitmap::Create(3, 2, bits, table);
    // This sets the leftmost top pixel to index 1 at the indexed depths (top bit, high nibble,
    // whole byte), or its blue byte to 30 at 24 and 32 bits.
    picture->TopDownRow(0)[0] = bits == 1 ? 0x80 : bits == 4 ? 0x10 : bits == 8 ? 1 : 30;
    cDIBSection dib;
    dib.CreateFromPicture(picture.get());
    ASSERT_EQ(dib.Width(), 3);
    ASSERT_EQ(dib.Height(), 2);
    const Rgb topLeft = PixelOf(dib, 0, 0);
    EXPECT_EQ(topLeft.blue, 30) << bits;
    if (bits <= 8) {
      EXPECT_EQ(topLeft, (Rgb{10, 20, 30})) << bits;
    }
    EXPECT_EQ(PixelOf(dib, 1, 1), (Rgb{0, 0, 0})) << bits;
  }
  cDIBSection empty;
  // A null picture leaves the DIB without a device context.
  empty.CreateFromPicture(nullptr);
  EXPECT_EQ(empty.hdc(), nullptr);
}

TEST(DibSection, BlitsInAndOut) {
  cDIBSection source, target;
  ASSERT_TRUE(source.Create(4, 4));
  ASSERT_TRUE(target.Create(4, 4));
  FillPattern(source);
  // Destination (1, 2), 2 wide and 1 high, copied from source (3, 0); its second pixel would come
  // from source column 4.
  source.PaintPicture(target.hdc(), 1, 2, 2, 1, 3, 0);
  EXPECT_EQ(PixelOf(target, 1, 2), PixelOf(source, 3, 0));
  EXPECT_EQ(PixelOf(target, 2, 2), (Rgb{0, 0, 0})) << "column 4 of the source does not exist";
  // Copies the source, starting at offset (1, 1), into the target's origin.
  target.LoadPictureBlt(source.hdc(), 1, 1);
  EXPECT_EQ(PixelOf(target, 0, 0), PixelOf(source, 1, 1));
  EXPECT_EQ(PixelOf(target, 2, 2), PixelOf(source, 3, 3));
}

TEST(DibSection, ResampleToTheSameSizeIsACopyAndTakesTheHeightFirst) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(5, 3));
  FillPattern(dib);
  // Height comes first: 3 high by 5 wide is the source's own size, so all 48 bytes must match.
  auto copy = dib.Resample(3, 5);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(0, std::memcmp(copy->DIBSectionBitsPtr(), dib.DIBSectionBitsPtr(), 48));
  auto other = dib.Resample(2, 7);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Width(), 7);
  EXPECT_EQ(other->Height(), 2);
  // A zero height gives null.
  EXPECT_EQ(dib.Resample(0, 4), nullptr);
}

// 2 x 2 to 4 x 2: xs = 0.25, ys = 0.5; every rounding goes to the even neighbour.
TEST(DibSection, ResampleIsBilinearInSinglePrecision) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(2, 2));
  uint8_t* bits = dib.DIBSectionBitsPtr();
  const int stride = dib.BytesPerScanLine();
  bits[0] = 0, bits[3] = 101;                    // memory row 0: left, right (blue)
  bits[stride + 0] = 1, bits[stride + 3] = 102;  // memory row 1
  auto out = dib.Resample(2, 4);
  ASSERT_NE(out, nullptr);
  const uint8_t* o = out->DIBSectionBitsPtr();
  const int outStride = out->BytesPerScanLine();
  // Row 0 (dy 0): left 0, right 101 -> 0, 25.25, 50.5, 75.75.
  EXPECT_EQ((std::vector<int>{o[0], o[3], o[6], o[9]}), (std::vector<int>{0, 25, 50, 76}));
  // Row 1 (dy 0.5): left round(0.5) = 0, right round(101.5) = 102 -> 0, 25.5, 51, 76.5.
  const uint8_t* r1 = o + outStride;
  EXPECT_EQ((std::vector<int>{r1[0], r1[3], r1[6], r1[9]}), (std::vector<int>{0, 26, 51, 76}));
}

TEST(DibSection, ResampleOfATooSmallSourceIsASubscriptError) {
  // A source with a width or height of 1 raises a subscript error instead of resampling.
  for (auto [width, height] : {std::pair{1, 5}, {5, 1}}) {
    cDIBSection dib;
    ASSERT_TRUE(dib.Create(width, height));
    EXPECT_EQ(ErrorNumberOf([&] { dib.Resample(3, 3); }), ErrSubscript) << width << "x" << height;
  }
}

TEST(DibSection, RandomiseBits) {
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(40, 30));
  // By default blue stays 0 and red and green are drawn separately; passing true makes every pixel
  // grey.
  dib.RandomiseBits();
  int distinct = 0;
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 40; ++column) {
      const Rgb c = PixelOf(dib, column, row);
      EXPECT_EQ(c.blue, 0);
      distinct += c.red != c.green;
    }
  }
  EXPECT_GT(distinct, 100) << "green and red have their own draws";
  dib.RandomiseBits(true);
  int grey = 0;
  for (int row = 0; row < 30; ++row) {
    for (int column = 0; column < 40; ++column) {
      const Rgb c = PixelOf(dib, column, row);
      EXPECT_TRUE(c.red == c.green && c.green == c.blue);
      grey += c.red;
    }
  }
  EXPECT_GT(grey, 0);
}

TEST(DibSection, SavePictureIsReadBackByQtAndOurReader) {
  TempDir dir;
  cDIBSection dib;
  ASSERT_TRUE(dib.Create(5, 3));
  FillPattern(dib);
  ASSERT_TRUE(dib.SavePicture(dir.File("p.bmp")));
  const QImage qt = LoadWithQt(dir.File("p.bmp"));
  const auto ours = LoadBmpFile(dir.File("p.bmp"));
  ASSERT_FALSE(qt.isNull());
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 5; ++column) {
      const QRgb q = qt.pixel(column, row);
      EXPECT_EQ((Rgb{qRed(q), qGreen(q), qBlue(q)}), PixelOf(dib, column, row));
      EXPECT_EQ(PixelOf(*ours, column, row), PixelOf(dib, column, row));
    }
  }
}

TEST(DibSection, ApiErrorGivesTheSystemText) {
  // Turns a system error number into its message, or an empty string for an unknown number.
  EXPECT_EQ(cDIBSection::ApiError(2), "No such file or directory");
  EXPECT_EQ(cDIBSection::ApiError(13), "Permission denied");
  EXPECT_EQ(cDIBSection::ApiError(987654), "");
}
