// The rarer BMP forms: OS/2 2.x headers, RLE24, Huffman 1D, alpha, 64-bit samples, embedded JPEG
// and PNG, and the V4/V5 colour spaces. Small hand-made files with their pixels worked out by hand.

#include <gtest/gtest.h>

#include <cstring>

#include "BmpReader.h"
#include "BmpSamples.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using namespace imaging;
using namespace testing_support;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// Four-byte entries: blue, green, red, 0.
Bytes Table(std::initializer_list<Rgb> colours) {
  Bytes table;
  for (const Rgb& c : colours) table.insert(table.end(), {uint8_t(c.blue), uint8_t(c.green), uint8_t(c.red), 0});
  return table;
}

std::vector<Rgb> PixelsOf(const Bitmap& bitmap) {
  std::vector<Rgb> pixels;
  for (int row = 0; row < bitmap.Height(); ++row)
    for (int column = 0; column < bitmap.Width(); ++column) pixels.push_back(PixelOf(bitmap, column, row));
  return pixels;
}

// "0011 01..." (spaces for the eye) as bytes, most significant bit first, the last byte padded with zeros.
Bytes Bits(const std::string& text) {
  Bytes bytes;
  // Starting at 8 makes the first bit open a new byte, and each '1' sets the bit at position used,
  // counted from the top. For example, "1 01" gives one byte, 0b10100000.
  int used = 8;
  for (const char c : text) {
    if (c == ' ') continue;
    if (used == 8) bytes.push_back(0), used = 0;
    if (c == '1') bytes.back() |= static_cast<uint8_t>(0x80 >> used);
    ++used;
  }
  return bytes;
}

// A 40-byte-header file cut down to an OS/2 2.x header of `size` bytes (the fields past it go).
Bytes WithShortHeader(Bytes file, uint32_t size) {
  // Drops header bytes from 14 + size up to 54, the end of a 40-byte header. It then fixes the
  // fields that count bytes: header size at 14, pixel offset at 10 (smaller by 40 - size) and file
  // size at 2. For size 16 that removes 24 bytes. The file must be built with the default 40-byte
  // header and size at most 40.
  file.erase(file.begin() + 14 + size, file.begin() + 54);
  PutU32(file, 14, size);
  PutU32(file, 10, GetU32(file, 10) - (40 - size));
  PutU32(file, 2, static_cast<uint32_t>(file.size()));
  return file;
}

// A V5 header's colour space fields: type at 56, endpoints at 60, gammas at 96, profile at 112.
void PutColourSpace(Bytes& file, uint32_t type) { PutU32(file, 14 + 56, type); }
// Values for the type field at 56. kCalibrated is the type under which the endpoints at 60 and the
// gammas at 96 are read.
constexpr uint32_t kCalibrated = 0, kEmbedded = 0x4D424544, kLinked = 0x4C494E4B;

// s2.13 is the value times 8192, passed through int16_t so negatives keep two's complement: 0.5 is
// 4096, -0.25 is -2048 (stored 0xF800) and 2.0 is 16384.
uint16_t Fixed(double value) { return static_cast<uint16_t>(static_cast<int16_t>(value * 8192)); }

// 64-bit pixels: blue, green, red, alpha, each s2.13.
Bytes Pixels64(std::initializer_list<std::array<double, 4>> pixels) {
  Bytes bytes;
  for (const auto& p : pixels) {
    // Low byte first, matching the little-endian file.
    for (const double v : p) bytes.insert(bytes.end(), {uint8_t(Fixed(v)), uint8_t(Fixed(v) >> 8)});
  }
  return bytes;
}

}  // namespace

// Each a small picture decoded to 24 bits; most are 2 x 2: top row red, green; bottom row blue, white.
TEST(BmpVariants, DecodesEachFormToItsStoredColours) {
  const Bytes table4 = Table({kRed, kGreen, kBlue, kWhite});
  const Bytes rle24 = {1, 255, 0, 0, 1, 255, 255, 255, 0, 0,  // bottom: a run of blue, one of white
                       0, 3, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0,  // top: a literal of 3, the third cut off, padded
                       0, 1};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<Rgb> want = {kRed, kGreen, kBlue, kWhite};
  } cases[] = {
      {"OS/2 2.x, 16-byte header", WithShortHeader(MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 8, .colourTable = table4,
                                                           .pixels = {2, 3, 0, 0, 0, 1, 0, 0}}), 16)},
      {"OS/2 2.x, 64-byte header", MakeBmp({.headerSize = 64, .width = 2, .height = 2, .bitsPerPixel = 8, .coloursUsed = 4,
                                            .colourTable = table4, .pixels = {2, 3, 0, 0, 0, 1, 0, 0}})},
      {"OS/2 2.x, 36-byte header, 24 bits", WithShortHeader(MakeBmp({.width = 2, .height = 2,
          .pixels = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}}), 36)},
      {"RLE24", MakeBmp({.headerSize = 64, .width = 2, .height = 2, .compression = 4, .pixels = rle24})},
      {"Huffman 1D: white runs take position 0, black ones 1",
       MakeBmp({.headerSize = 64, .width = 2, .height = 2, .bitsPerPixel = 1, .compression = 3, .colourTable = Table({kRed, kGreen}),
                // bottom: EOL, white 0, black 2; top: EOL, white 1, black 1
                .pixels = Bits("000000000001 00110101 11  000000000001 000111 010")}),
       {kRed, kGreen, kGreen, kGreen}},
      {"Huffman 1D: make-up codes, no end-of-line codes, a run past the edge",
       MakeBmp({.headerSize = 64, .width = 70, .height = 1, .bitsPerPixel = 1, .compression = 3, .colourTable = Table({kRed, kGreen}),
                .pixels = Bits("11011 0111  0010")}),  // white 64 + 2, black 6 (2 of them past the edge)
       [] {
         // The row is 70 pixels: white 64 + 2 fills 66, so only 4 of black's 6 fit.
         std::vector<Rgb> row(66, kRed);
         row.insert(row.end(), 4, kGreen);
         return row;
       }()},
      {"32 bits with an alpha mask: colours as stored",
       MakeBmp({.headerSize = 124, .width = 2, .height = 2, .bitsPerPixel = 32, .compression = 3,
                .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                .pixels = {255, 0, 0, 0x10, 255, 255, 255, 0x80, 0, 0, 255, 0xFF, 0, 255, 0, 0}})},
      {"alpha bit fields after a 40-byte header",
       MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 32, .compression = 6, .masks = {0xFF00, 0xFF0000, 0xFF000000, 0xFF},
                .pixels = {0x80, 0, 0, 255, 0x80, 255, 255, 255, 0x80, 255, 0, 0, 0x80, 0, 255, 0}})},
  };
  // Huffman traced with white as index 0 (red) and black as index 1 (green). The bottom row, white
  // 0 then black 2, gives green, green; the top row, white 1 then black 1, gives red, green.
  // Listed top first, that is red, green, green, green.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Bitmap> picture;
    try {
      // In the compression 6 case the masks put red in byte 1, green in 2, blue in 3 and alpha in
      // 0. So {0x80, 255, 0, 0} is red, and alpha 0x80 leaves it unchanged.
      picture = DecodeBmp(c.file);
    } catch (const RuntimeError& error) {
      ADD_FAILURE() << error.Description();
      continue;
    }
    EXPECT_EQ(PixelsOf(*picture), c.want);
  }
  // The literal of 3 pixels is 9 bytes. One pad byte makes it 10, an even count, before the
  // closing {0, 1}.
  const Bytes rle24Odd = MakeBmp({.headerSize = 64, .width = 3, .height = 1, .compression = 4,
                                  .pixels = {0, 3, 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 1}});
  EXPECT_EQ(PixelsOf(*DecodeBmp(rle24Odd)), (std::vector<Rgb>{kRed, kGreen, kBlue})) << "RLE24 literal padded to 16 bits";
}

// The converter's samples: alpha as stored, 64-bit samples cut to 0..1 and scaled to 16 bits, and
// alpha that is 0 everywhere taken as no alpha.
TEST(BmpVariants, SamplesKeepAlphaAndWideValues) {
  // ReadRows hands each row's samples with its y, counted from the top; in the 64-bit file the
  // first stored (bottom) row arrives as y = 1. Each row is copied for rowBytes bytes.
  auto rowsOf = [](const BmpSampleReader& reader, size_t rowBytes) {
    std::vector<Bytes> rows(reader.Info().height);
    reader.ReadRows([&](int32_t y, const void* samples) {
      const auto* p = static_cast<const uint8_t*>(samples);
      rows[y].assign(p, p + rowBytes);
    });
    return rows;
  };
  const Bytes rgba32 = MakeBmp({.headerSize = 124, .width = 2, .height = 1, .bitsPerPixel = 32, .compression = 3,
                                .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                                .pixels = {10, 20, 30, 0x80, 40, 50, 60, 0}});
  const BmpSampleReader reader32(rgba32);
  EXPECT_TRUE(reader32.Info().alpha);
  // A file with alpha is not shown as stored.
  EXPECT_FALSE(ShowsAsStored(reader32.Info()));
  ASSERT_EQ(reader32.Format(), BmpSampleFormat::Bgra8);
  EXPECT_EQ(rowsOf(reader32, 8)[0], (Bytes{10, 20, 30, 0x80, 40, 50, 60, 0}));

  // 4-4-4-4: alpha 8 of 15 is 136 of 255.
  const Bytes rgba16 = MakeBmp({.headerSize = 124, .width = 1, .height = 1, .bitsPerPixel = 16, .compression = 3,
                                .masks = {0x0F00, 0x00F0, 0x000F, 0xF000}, .pixels = {0x5F, 0x8A, 0, 0}});
  // The pixel 0x8A5F holds alpha 8, red 0xA, green 5 and blue 0xF. Each 4-bit value times 17 gives
  // 136, 170, 85 and 255, written in blue, green, red, alpha order.
  const BmpSampleReader reader16(rgba16);
  ASSERT_EQ(reader16.Format(), BmpSampleFormat::Bgra8);
  EXPECT_EQ(rowsOf(reader16, 4)[0], (Bytes{255, 85, 170, 136}));

  const Bytes unsetAlpha = MakeBmp({.headerSize = 124, .width = 2, .height = 1, .bitsPerPixel = 32, .compression = 3,
                                    .masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                                    .pixels = {10, 20, 30, 0, 40, 50, 60, 0}});
  const BmpSampleReader unset(unsetAlpha);
  // Every alpha is 0, so the format drops to three bytes per pixel: 6 bytes for 2 pixels.
  ASSERT_EQ(unset.Format(), BmpSampleFormat::Bgr8);
  EXPECT_EQ(rowsOf(unset, 6)[0], (Bytes{10, 20, 30, 40, 50, 60}));

  // s2.13: 1.0 is 65535, 0.5 is 32768, below 0 is 0, above 1 is 65535; rows stored bottom-up.
  const Bytes wide = MakeBmp({.headerSize = 124, .width = 1, .height = 2, .bitsPerPixel = 64,
                              .pixels = Pixels64({{1.0, 0.5, -0.25, 1.0}, {2.0, 0, 0.25, 0.5}})});
  const BmpSampleReader reader64(wide);
  ASSERT_EQ(reader64.Format(), BmpSampleFormat::Bgra16);
  std::vector<std::array<uint16_t, 4>> got(2);
  reader64.ReadRows([&](int32_t y, const void* samples) { std::memcpy(got[y].data(), samples, 8); });
  EXPECT_EQ(got[1], (std::array<uint16_t, 4>{65535, 32768, 0, 65535}));
  // The top row {2.0, 0, 0.25, 0.5} clamps 2.0 to 65535 and scales 0.25 to 16384 and 0.5 to 32768.
  EXPECT_EQ(got[0], (std::array<uint16_t, 4>{65535, 0, 16384, 32768}));
  EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(wide); }), ErrInvalidPicture) << "linear light is the converter's";
}

TEST(BmpVariants, EmbeddedPicturesAreFoundAndLeftToTheirCodecs) {
  const Bytes jpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4};
  Bytes jpeg = MakeBmp({.headerSize = 124, .width = 5, .height = 3, .bitsPerPixel = 0, .compression = 4, .pixels = jpegStart});
  // Offset 20 of the info header holds the image size, so only 6 of the 8 bytes are counted.
  PutU32(jpeg, 14 + 20, 6);  // the stated size: the last 2 bytes are no part of it
  const BmpInfo info = ReadBmpInfo(jpeg);
  EXPECT_EQ(info.encoding, BmpEncoding::Jpeg);
  EXPECT_EQ(info.embeddedSize, 6u);
  // pixelOffset points at the first byte of jpegStart.
  EXPECT_EQ(jpeg[info.pixelOffset], 0xFF);
  EXPECT_FALSE(ShowsAsStored(info));
  EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(jpeg); }), ErrInvalidPicture);

  const Bytes png = MakeBmp({.width = 5, .height = 3, .bitsPerPixel = 0, .compression = 5, .pixels = {0x89, 'P', 'N', 'G'}});
  EXPECT_EQ(ReadBmpInfo(png).encoding, BmpEncoding::Png);
  EXPECT_EQ(ReadBmpInfo(png).embeddedSize, 4u) << "no stated size: to the end of the file";
  // Compression 4 at 24 bits is a JPEG only when the data starts like one; else OS/2's RLE24.
  EXPECT_EQ(ReadBmpInfo(MakeBmp({.width = 1, .height = 1, .compression = 4, .pixels = jpegStart})).encoding, BmpEncoding::Jpeg);
  // {1, 0, 0, 0} does not start like a JPEG, so it is read as RLE24.
  EXPECT_EQ(ReadBmpInfo(MakeBmp({.width = 1, .height = 1, .compression = 4, .pixels = {1, 0, 0, 0}})).encoding, BmpEncoding::Rle24);
}

TEST(BmpVariants, ColourSpacesOfV4AndV5Headers) {
  auto v5 = [](uint32_t type) {
    Bytes file = MakeBmp({.headerSize = 124, .width = 1, .height = 1, .pixels = {1, 2, 3, 0}});
    PutColourSpace(file, type);
    return file;
  };
  EXPECT_TRUE(ReadBmpInfo(v5(0x73524742)).IsSrgb()) << "sRGB";
  EXPECT_TRUE(ReadBmpInfo(v5(kLinked)).IsSrgb()) << "a profile on another machine";

  Bytes embedded = v5(kEmbedded);
  // profileAt is an absolute offset, at the old end of the file. The field stores it minus 14, and
  // profileOffset comes back absolute.
  const size_t profileAt = embedded.size();
  embedded.insert(embedded.end(), {'a', 'c', 's', 'p', 0, 0});
  PutU32(embedded, 14 + 112, static_cast<uint32_t>(profileAt - 14));  // counted from the info header
  PutU32(embedded, 14 + 116, 6);
  const BmpInfo withProfile = ReadBmpInfo(embedded);
  EXPECT_EQ(withProfile.profileOffset, profileAt);
  EXPECT_EQ(withProfile.profileSize, 6u);
  EXPECT_FALSE(ShowsAsStored(withProfile));
  Bytes outside = embedded;
  // A size of 7 reaches one byte past the end of the file.
  PutU32(outside, 14 + 116, 7);
  EXPECT_EQ(ErrorNumberOf([&] { ReadBmpInfo(outside); }), ErrInvalidPicture);

  // Calibrated endpoints (2.30 fixed point XYZ) and gammas (16.16).
  auto calibrated = [&](std::array<double, 9> xyz, double gamma) {
    Bytes file = v5(kCalibrated);
    // 2.30 fixed point is the value times 2^30 (1073741824), plus 0.5 to round; the 16.16 gammas
    // are times 65536.
    for (size_t i = 0; i < 9; ++i) PutU32(file, 14 + 60 + 4 * i, static_cast<uint32_t>(xyz[i] * 1073741824.0 + 0.5));
    for (size_t i = 0; i < 3; ++i) PutU32(file, 14 + 96 + 4 * i, static_cast<uint32_t>(gamma * 65536 + 0.5));
    return ReadBmpInfo(file);
  };
  const std::array<double, 9> srgb = {0.64, 0.33, 0.03, 0.30, 0.60, 0.10, 0.15, 0.06, 0.79};
  EXPECT_TRUE(calibrated(srgb, 2.2).IsSrgb()) << "sRGB's primaries at gamma 2.2 are how writers say sRGB";
  EXPECT_TRUE(calibrated({}, 0).IsSrgb()) << "nothing filled in";
  const BmpInfo linear = calibrated(srgb, 1.0);
  ASSERT_TRUE(linear.calibration);
  EXPECT_DOUBLE_EQ(linear.calibration->gamma, 1.0);
  EXPECT_NEAR(linear.calibration->greenX, 0.30, 1e-6);
  // Red's endpoint {0.2, 0.1, 0.1} sums to 0.4, so redX is 0.2 / 0.4 = 0.5 and redY is 0.25.
  // Blue's {0.1, 0.0, 0.9} gives blueY 0, so each endpoint is divided by its own sum.
  const BmpInfo wide = calibrated({0.2, 0.1, 0.1, 0.1, 0.7, 0.2, 0.1, 0.0, 0.9}, 2.2);
  ASSERT_TRUE(wide.calibration);
  EXPECT_NEAR(wide.calibration->redX, 0.5, 1e-6);
  EXPECT_NEAR(wide.calibration->redY, 0.25, 1e-6);
  EXPECT_NEAR(wide.calibration->blueY, 0.0, 1e-6);
}

// Damage in the new forms is refused with 481, never read past the data.
TEST(BmpVariants, DamagedNewFormsAreInvalidPictures) {
  const Bytes table2 = Table({kRed, kGreen});
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"RLE24 run cut inside its colour", MakeBmp({.headerSize = 64, .width = 2, .height = 1, .compression = 4, .pixels = {2, 0, 0}})},
      {"RLE24 stored top-down", MakeBmp({.headerSize = 64, .width = 1, .height = -1, .compression = 4, .pixels = {0, 1}})},
      {"Huffman: an end of line inside a run", MakeBmp({.headerSize = 64, .width = 80, .height = 1, .bitsPerPixel = 1,
                                                        .compression = 3, .colourTable = table2, .pixels = Bits("11011 000000000001 0111")})},
      {"Huffman: data ends before the last line", MakeBmp({.headerSize = 64, .width = 8, .height = 2, .bitsPerPixel = 1,
                                                           .compression = 3, .colourTable = table2, .pixels = Bits("10011")})},
      {"Huffman: end of line without its one", MakeBmp({.headerSize = 64, .width = 8, .height = 1, .bitsPerPixel = 1,
                                                        .compression = 3, .colourTable = table2, .pixels = Bytes(4, 0)})},
      {"64 bits, rows cut short", MakeBmp({.width = 2, .height = 2, .bitsPerPixel = 64, .pixels = Bytes(24, 0)})},
      {"OS/2 header of 18 bytes", WithShortHeader(MakeBmp({.width = 1, .height = 1, .pixels = Bytes(4, 0)}), 18)},
  };
  // Traced: {2, 0, 0} is a run of 2 whose colour needs three bytes but has two. A 2 x 2 picture at
  // 64 bits needs 32 bytes, and 24 are given. A header of 18 bytes is refused, while 16, 36 and 64
  // were accepted in the first test.
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorNumberOf([&] { DecodeBmp(c.file); }), ErrInvalidPicture) << c.name;
    // The constructor and ReadRows both run inside the lambda, so the error may come from either.
    // The callback does nothing.
    EXPECT_EQ(ErrorNumberOf([&] { BmpSampleReader(c.file).ReadRows([](int32_t, const void*) {}); }), ErrInvalidPicture) << c.name;
  }
}
