// BMPs through the converter: alpha composed onto the background, 64-bit linear light and colour
// profiles to sRGB, embedded PNGs to their codec; and our Huffman 1D reading what libtiff writes.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cmath>
#include <random>

#include "Codecs.h"
#include "Encoders.h"
#include "TestProfiles.h"
#include "TestSupport.h"

using namespace testing_support;

namespace {

uint16_t Fixed(double value) { return static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 8192))); }

// The sRGB encoding curve: straight below 0.0031308 and a 1/2.4 power above it. 0.5 gives about
// 0.7354, and 255 times that rounds to 188; 0.2 gives about 0.4845, which rounds to 124.
double SrgbEncoded(double linear) { return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055; }

// Each channel is compared on its own, so a failure names the channel that is off.
void ExpectNear(const Rgb& got, const Rgb& want, int tolerance) {
  EXPECT_NEAR(got.red, want.red, tolerance);
  EXPECT_NEAR(got.green, want.green, tolerance);
  EXPECT_NEAR(got.blue, want.blue, tolerance);
}

}  // namespace

// With these masks each pixel's four little-endian bytes are blue, green, red and alpha, so the
// first pixel is red 200, green 100, blue 0 at alpha 128.
TEST(BmpConvert, AlphaIsComposedOntoTheBackground) {
  // red 200, green 100, blue 0 at alpha 128: 200 * 128/255 + 240 * 127/255 = 220.4, and so on.
  const Bytes file = MakeBmp({.headerSize = 124, .width = 2, .height = 1, .bitsPerPixel = 32, .compression = 3,
                              .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                              .pixels = {0, 100, 200, 128, 9, 9, 9, 0}});
  // Green works out at 100 * 128/255 + 240 * 127/255 = 169.7, hence 170, and blue at 0 + 119.5,
  // hence 120. The second pixel's alpha of 0 leaves only the background.
  const auto picture = converter::DecodeBmp(file, {.background = {240, 240, 240}});
  EXPECT_EQ(PixelOf(*picture, 0, 0), (Rgb{220, 170, 120}));
  EXPECT_EQ(PixelOf(*picture, 1, 0), (Rgb{240, 240, 240})) << "fully transparent";
}

TEST(BmpConvert, SixtyFourBitLinearLightBecomesSrgb) {
  Bytes pixels;
  // The four samples go in blue, green, red, alpha order, each as two little-endian bytes, so blue
  // is 0.5, green 0.2, and red and alpha are 1.0; red at full light stays 255.
  for (const double v : {0.5, 0.2, 1.0, 1.0}) pixels.insert(pixels.end(), {uint8_t(Fixed(v)), uint8_t(Fixed(v) >> 8)});
  const auto picture = converter::DecodeBmp(MakeBmp({.headerSize = 40, .width = 1, .height = 1, .bitsPerPixel = 64, .pixels = pixels}), {});
  const auto level = [](double linear) { return static_cast<int>(std::lround(255 * SrgbEncoded(linear))); };
  ExpectNear(PixelOf(*picture, 0, 0), {255, level(0.2), level(0.5)}, 1);
}

TEST(BmpConvert, EmbeddedProfileTurnsTheColoursToSrgb) {
  const std::vector<uint8_t> icc = test_profiles::RgbSwappingRedAndGreen();
  Bytes file = MakeBmp({.headerSize = 124, .width = 1, .height = 1, .pixels = {0, 0, 255, 0}});  // stored red
  const size_t profileAt = file.size();
  file.insert(file.end(), icc.begin(), icc.end());
  // The header fields sit at 14 plus their place inside the info header, because the 14-byte file
  // header comes first. The profile's offset is likewise counted from the info header's start,
  // hence profileAt - 14.
  PutU32(file, 14 + 56, 0x4D424544);
  PutU32(file, 14 + 112, static_cast<uint32_t>(profileAt - 14));
  PutU32(file, 14 + 116, static_cast<uint32_t>(icc.size()));
  // Stored red comes back as green, which only the appended profile can cause; the tolerance of 1
  // leaves room for rounding in the colour conversion.
  ExpectNear(PixelOf(*converter::DecodeBmp(file, {}), 0, 0), {0, 255, 0}, 1);
}

TEST(BmpConvert, EmbeddedPngGoesToItsCodec) {
  TempDir dir;
  auto picture = imaging::Bitmap::Create(3, 2, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      uint8_t* p = picture->TopDownRow(y) + 3 * x;
      // The bitmap's rows hold blue, green, red bytes, so pixel (2, 1) is 20, 101, 7 and must read
      // back as Rgb{7, 101, 20}.
      p[0] = uint8_t(10 * x), p[1] = uint8_t(100 + y), p[2] = 7;
    }
  ASSERT_TRUE(converter::WritePicture(dir.File("a.png"), *picture, converter::OutputFormat::Png, 90));
  const Bytes png = ReadFileBytes(dir.File("a.png"));
  // Compression 5 with 0 bits per pixel makes the pixel data a whole PNG file, which must reach
  // the PNG decoder and come back with the same colours.
  const auto decoded = converter::DecodeBmp(MakeBmp({.width = 3, .height = 2, .bitsPerPixel = 0, .compression = 5, .pixels = png}), {});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(*decoded, x, y), (Rgb{7, 100 + y, 10 * x}));
}

// libtiff's CCITT Group 3 1D coder writes rows of random runs, short and very long (make-up and
// extended make-up codes, an end of line before each row); wrapped in an OS/2 BMP, we must read
// the same pixels (a set bit is black, the table's position 1). BMP rows run bottom-up.
TEST(BmpConvert, HuffmanReadsWhatLibtiffWrites) {
  constexpr int kWidth = 3000, kHeight = 24;
  std::mt19937 random(7);
  std::vector<std::vector<uint8_t>> rows(kHeight, std::vector<uint8_t>(kWidth));
  for (auto& row : rows) {
    int x = 0, colour = 0;
    while (x < kWidth) {
      const int limits[] = {64, 1800, 2700};
      // A run may be 0, which only flips the colour. The three limits mix short runs with ones
      // long enough to need make-up codes, and the min keeps the last run inside the row.
      const int run = std::min<int>(kWidth - x, random() % limits[random() % 3]);
      std::fill(row.begin() + x, row.begin() + x + run, uint8_t(colour));
      x += run;
      colour ^= 1;
    }
  }
  TempDir dir;
  TIFF* tiff = TIFFOpen(dir.File("g3.tif").c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  // Min-is-white makes a set bit black, which matches the BMP table's entry 1, so the same coded
  // bits mean the same pixels in both files.
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX3);
  TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, 0);
  // All rows go in one strip, so raw strip 0 is the whole coded picture, taken unchanged as the
  // BMP's pixel data.
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    std::vector<uint8_t> packed((kWidth + 7) / 8);
    // The leftmost pixel goes into the high bit of each byte.
    for (int x = 0; x < kWidth; ++x) packed[x / 8] |= uint8_t(rows[y][x] << (7 - x % 8));
    ASSERT_EQ(TIFFWriteScanline(tiff, packed.data(), static_cast<uint32_t>(y)), 1);
  }
  TIFFClose(tiff);
  tiff = TIFFOpen(dir.File("g3.tif").c_str(), "r");
  ASSERT_NE(tiff, nullptr);
  Bytes coded(TIFFRawStripSize(tiff, 0));
  ASSERT_GT(TIFFReadRawStrip(tiff, 0, coded.data(), static_cast<tmsize_t>(coded.size())), 0);
  TIFFClose(tiff);

  const Bytes table = {255, 255, 255, 0, 0, 0, 0, 0};  // white, black
  const auto picture = converter::DecodeBmp(MakeBmp({.headerSize = 64, .width = kWidth, .height = kHeight, .bitsPerPixel = 1,
                                                     .compression = 3, .colourTable = table, .pixels = coded}), {});
  int wrong = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) wrong += PixelOf(*picture, x, kHeight - 1 - y).red != (rows[y][x] ? 0 : 255);
  EXPECT_EQ(wrong, 0);
}
