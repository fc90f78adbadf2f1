// PNM, TGA, ICO/CUR, GIF and WebP pictures made byte by byte (or by their own library), read through
// the codec layer's file entry points: the probe's size and depth, and every pixel.

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <webp/encode.h>

#include <cstring>
#include <string>
#include <vector>

#include "Codecs.h"
#include "TestProfiles.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::PixelOf;
using testing_support::Rgb;
using testing_support::TempDir;

// Colours over the default background (240, 240, 240), worked out by hand from
// out = (fg a + 240 (255 - a) + 127) / 255.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};
// Fully transparent pixels come out exactly as this colour, as the masked icon, the PNG-in-icon
// and the GIF cases expect.
constexpr Rgb kBackground{240, 240, 240};
// Traced through the rule with integer division: red (32640 + 30480 + 127) / 255 = 63247 / 255
// gives 248; green and blue (0 + 30480 + 127) / 255 = 30607 / 255 give 120.
constexpr Rgb kRedAt128{248, 120, 120};   // (255, 0, 0) with alpha 128
// Alpha 64 leaves 191 parts of background: red and green (45840 + 127) / 255 give 180; blue (16320
// + 45840 + 127) / 255 = 62287 / 255 gives 244.
constexpr Rgb kBlueAt64{180, 180, 244};   // (0, 0, 255) with alpha 64

// One picture file, with what the probe and the full decode must both report for it.
struct PictureCase {
  const char* what;
  Bytes file;
  // bits is the probe's bitsPerPixel, not the stored sample size: a 32-bit TGA is listed as 24 and
  // a colour-mapped 8-bit TGA as 4.
  int width, height, bits;  // as the probe tells them
  // Holds width × height colours, looked up as pixels[y × width + x].
  std::vector<Rgb> pixels;  // row by row from the top
};

// Copies the characters without a terminating zero, so text headers can be joined to raw pixel
// bytes.
Bytes Text(const std::string& text) { return {text.begin(), text.end()}; }
// Takes the left side by value, so a chain like a + b + c builds a new buffer and leaves the named
// operands unchanged.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Used only to make pixel mismatches readable in failure messages.
std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

// Writes the case under `name`, then probes and decodes it as the converter does.
void ExpectPicture(const PictureCase& c, const std::string& name, converter::Format format) {
  // The trace names the case in every failure below, since this one helper runs every table entry.
  SCOPED_TRACE(c.what);
  // Each call gets its own directory, so one case's file never lingers into the next.
  TempDir dir;
  testing_support::WriteFileBytes(dir.File(name), c.file);
  // The probe is checked apart from the full decode, so a header read that disagrees with the
  // decoded size shows on its own.
  const converter::PictureHead head = converter::ProbePicture(dir.File(name));
  EXPECT_EQ(head.format, format);
  EXPECT_EQ(head.width, c.width);
  EXPECT_EQ(head.height, c.height);
  EXPECT_EQ(head.bitsPerPixel, c.bits);
  // Empty options: transparent parts are composited over the default background.
  const auto picture = converter::DecodePictureFile(dir.File(name), {});
  // ASSERT rather than EXPECT: with a wrong size the pixel loop would index outside the picture or
  // the expected list.
  ASSERT_EQ(picture->Width(), c.width);
  ASSERT_EQ(picture->Height(), c.height);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // Expected colours run row by row from the top, whatever order the format stores its rows
      // in.
      const Rgb got = PixelOf(*picture, x, y), expected = c.pixels[size_t(y * c.width + x)];
      EXPECT_EQ(got, expected) << "pixel " << x << ", " << y << ": " << Text(got) << " instead of " << Text(expected);
    }
  }
}

// Only the full decode must refuse; the probe is not called, so a file whose header still probes
// passes as long as decoding throws.
void ExpectRefused(const char* what, const Bytes& file, const std::string& name) {
  SCOPED_TRACE(what);
  TempDir dir;
  testing_support::WriteFileBytes(dir.File(name), file);
  // No exception, or one of another type, fails the case.
  EXPECT_THROW(converter::DecodePictureFile(dir.File(name), {}), converter::DecodeError);
}

// Sample values above 255 are scaled to eight bits with rounding, as the inline comments trace;
// bitmaps probe as depth 1, grey as 8 and colour as 24.
TEST(SmallFormats, Pnm) {
  const PictureCase cases[] = {
      {"P1, text bitmap (1 is black)", Text("P1\n3 2\n1 0 1\n010\n"), 3, 2, 1, {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
      {"P4, binary bitmap", Text("P4\n3 2\n") + Bytes{0b10100000, 0b01000000}, 3, 2, 1,
       {kBlack, kWhite, kBlack, kWhite, kBlack, kWhite}},
      {"P2, text grey with comments, maxval 4", Text("P2 # grey\n3 1\n# max\n4\n0 2 4\n"), 3, 1, 8,
       {{0, 0, 0}, {128, 128, 128}, kWhite}},
      {"P5, binary grey", Text("P5\n2 1\n255\n") + Bytes{7, 200}, 2, 1, 8, {{7, 7, 7}, {200, 200, 200}}},
      {"P3, text colour", Text("P3\n2 1\n255\n255 0 0  10 20 30\n"), 2, 1, 24, {kRed, {10, 20, 30}}},
      {"P6, binary colour", Text("P6\n1 1\n255\n") + Bytes{1, 2, 3}, 1, 1, 24, {{1, 2, 3}}},
      // value / 257, rounded: 25700 -> 100, 386 -> 1.502 -> 2, 128 -> 0.498 -> 0, 129 -> 0.502 -> 1
      {"P6, 16 bits", Text("P6\n2 1\n65535\n") + Bytes{0x64, 0x64, 0x01, 0x82, 0xFF, 0xFF, 0x00, 0x80, 0x00, 0x81, 0, 0}, 2, 1,
       24, {{100, 2, 255}, {0, 1, 0}}},
      // value * 255 / 1023, rounded: 512 -> 127.6 -> 128, 3 -> 0.75 -> 1, 2 -> 0.499 -> 0
      {"P5, maxval 1023", Text("P5\n4 1\n1023\n") + Bytes{0x03, 0xFF, 0x02, 0x00, 0x00, 0x03, 0x00, 0x02}, 4, 1, 8,
       {kWhite, {128, 128, 128}, {1, 1, 1}, {0, 0, 0}}},
  };
  for (const PictureCase& c : cases) ExpectPicture(c, "p.pnm", converter::Format::Pnm);

  // The header asks for 2 × 2 × 3 = 12 bytes, but only 3 follow.
  ExpectRefused("binary data cut short", Text("P6\n2 2\n255\n") + Bytes{1, 2, 3}, "p.pnm");
  // Two grey values are due; the text ends after the first.
  ExpectRefused("text data cut short", Text("P2\n2 1\n255\n7"), "p.pnm");
  // A maxval of 0 leaves no range to scale samples from.
  ExpectRefused("maxval 0", Text("P5\n1 1\n0\n") + Bytes{0}, "p.pnm");
  // 70000 is above 65535, the largest value two bytes can hold.
  ExpectRefused("maxval past 16 bits", Text("P5\n1 1\n70000\n") + Bytes{0, 0}, "p.pnm");
}

// A TGA file: the 18-byte header, the colour map, the pixel data.
Bytes Tga(uint8_t type, uint16_t width, uint16_t height, uint8_t bits, uint8_t descriptor, const Bytes& data,
          const Bytes& map = {}, uint16_t mapLength = 0, uint8_t mapBits = 0) {
  // Header layout: no ID field, a map-type flag set only when a map is given, the image type, map
  // start 0 and map length little-endian, the map entry size, a zero origin, then width, height,
  // pixel depth and the descriptor byte.
  Bytes file = {0, uint8_t(map.empty() ? 0 : 1), type, 0, 0, uint8_t(mapLength), uint8_t(mapLength >> 8), mapBits,
                0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), bits, descriptor};
  return file + map + data;
}

TEST(SmallFormats, Tga) {
  // TGA stores true-colour pixels as blue, green, red, so these bytes read backwards from their
  // names.
  const Bytes red = {0, 0, 255}, green = {0, 255, 0}, blue = {255, 0, 0}, white = {255, 255, 255};  // as stored: B, G, R
  // The 2 × 2 picture as seen: red then white on top, blue then green below.
  const std::vector<Rgb> square = {kRed, kWhite, kBlue, kGreen};
  // Descriptor bit 0x20 puts the first stored row at the top and 0x10 starts each row from the
  // right; 0x28 also declares 8 alpha bits. Run-length packet 0x82 repeats the next pixel three
  // times, past the row's end, and 0x00 is a raw packet of one. In 16 bits, 0x7C00 sets all five
  // red bits and 0x03E0 all five green bits.
  const PictureCase cases[] = {
      {"bottom-left origin", Tga(2, 2, 2, 24, 0x00, blue + green + red + white), 2, 2, 24, square},
      {"top-left origin", Tga(2, 2, 2, 24, 0x20, red + white + blue + green), 2, 2, 24, square},
      {"top-right origin", Tga(2, 2, 2, 24, 0x30, white + red + green + blue), 2, 2, 24, square},
      {"run-length, a run across rows", Tga(10, 2, 2, 24, 0x20, Bytes{0x82} + red + Bytes{0x00} + blue), 2, 2, 24,
       {kRed, kRed, kRed, kBlue}},
      {"colour-mapped", Tga(1, 2, 2, 8, 0x20, {0, 1, 2, 0}, red + green + blue, 3, 24), 2, 2, 4, {kRed, kGreen, kBlue, kRed}},
      {"colour-mapped, run-length", Tga(9, 3, 1, 8, 0x20, {0x81, 2, 0x00, 1}, red + green + blue, 3, 24), 3, 1, 4,
       {kBlue, kBlue, kGreen}},
      {"32 bits with alpha", Tga(2, 3, 1, 32, 0x28, red + Bytes{128} + blue + Bytes{64} + green + Bytes{0}), 3, 1, 24,
       {kRedAt128, kBlueAt64, kBackground}},
      {"16 bits", Tga(2, 2, 1, 16, 0x20, {0x00, 0x7C, 0xE0, 0x03}), 2, 1, 24, {kRed, kGreen}},
      {"grey", Tga(3, 1, 1, 8, 0x20, {77}), 1, 1, 24, {{77, 77, 77}}},
  };
  for (const PictureCase& c : cases) ExpectPicture(c, "p.tga", converter::Format::Tga);

  // Two rows of two pixels need 12 bytes; only 6 are given.
  ExpectRefused("pixels cut short", Tga(2, 2, 2, 24, 0x20, red + white), "p.tga");
  // Type 1 needs a colour map, but the map flag is 0 and no entries follow.
  ExpectRefused("colour-mapped without a map", Tga(1, 1, 1, 8, 0x20, {0}), "p.tga");
  // Type 5 is none of the plain or run-length true-colour, mapped or grey types used above.
  ExpectRefused("an unknown type", Tga(5, 1, 1, 24, 0x20, red), "p.tga");
}

// Appends little-endian, the byte order of the BMP, icon directory and RIFF fields built below.
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// An icon's BMP: a 40-byte header (twice the height), the colour table, the colour rows and the
// mask rows, both bottom-up and padded to four bytes by the caller.
Bytes IconDib(int width, int height, int bits, const Bytes& table, const Bytes& colourRows, const Bytes& maskRows) {
  Bytes dib;
  PutU32(dib, 40);
  PutU32(dib, uint32_t(width));
  // The height field covers the colour rows and the mask rows stacked, hence twice the picture
  // height.
  PutU32(dib, uint32_t(2 * height));
  // One plane and the bit count as 16-bit fields; the six zero fields that follow bring the header
  // to its declared 40 bytes.
  dib.insert(dib.end(), {1, 0, uint8_t(bits), 0});
  for (int i = 0; i < 6; ++i) PutU32(dib, 0);
  return dib + table + colourRows + maskRows;
}

// One icon image, with the size and depth its directory entry declares and its bytes: a
// header-less BMP or a PNG.
struct IconEntry {
  int width, height, bits;
  Bytes image;
};

Bytes Icon(const std::vector<IconEntry>& entries) {
  // Six-byte header: reserved 0, type 1 for an icon, then the entry count.
  Bytes file = {0, 0, 1, 0, uint8_t(entries.size()), 0};
  // Images follow the 16-byte directory entries in entry order, each at the running offset.
  uint32_t offset = uint32_t(6 + 16 * entries.size());
  for (const IconEntry& e : entries) {
    // Width and height are kept to one byte each; colour count and reserved are 0, planes 1.
    file.insert(file.end(), {uint8_t(e.width), uint8_t(e.height), 0, 0, 1, 0, uint8_t(e.bits), 0});
    PutU32(file, uint32_t(e.image.size()));
    PutU32(file, offset);
    offset += uint32_t(e.image.size());
  }
  for (const IconEntry& e : entries) file = file + e.image;
  return file;
}

Bytes PngRgba(int width, int height, const Bytes& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer the call only reports the size the PNG needs.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
  Bytes png(size);
  // The second call writes the PNG, and size then holds the bytes really used, which the resize
  // keeps.
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr));
  png.resize(size);
  return png;
}

TEST(SmallFormats, Ico) {
  // One mask row of two bits padded to four bytes; all zero leaves every pixel shown.
  const Bytes noMask = {0, 0, 0, 0};
  // Two pixels, stored blue, green, red, alpha: red at alpha 128, opaque blue.
  const IconEntry withAlpha{2, 1, 32, IconDib(2, 1, 32, {}, {0, 0, 255, 128, 255, 0, 0, 255}, noMask)};
  // The 1-bit colour table: entry 0 black, entry 1 white, each stored blue, green, red, reserved.
  const Bytes blackAndWhite = {0, 0, 0, 0, 255, 255, 255, 0};
  // With alpha zero throughout, the mask bit set for the left pixel hides it; the PNG's second
  // pixel has alpha 0 and shows the background; of two images the 2 × 1 one wins over the 1 × 1
  // green one.
  const PictureCase cases[] = {
      {"32 bits with alpha", Icon({withAlpha}), 2, 1, 24, {kRedAt128, kBlue}},
      {"32 bits with alpha zero throughout: the mask decides",
       Icon({{2, 1, 32, IconDib(2, 1, 32, {}, {0, 0, 255, 0, 255, 0, 0, 0}, {0b10000000, 0, 0, 0})}}), 2, 1, 24,
       {kBackground, kBlue}},
      // Rows bottom-up: the bottom row black, white; the top row white, black with its right pixel masked.
      {"1 bit with a mask",
       Icon({{2, 2, 1, IconDib(2, 2, 1, blackAndWhite, {0b01000000, 0, 0, 0, 0b10000000, 0, 0, 0}, {0, 0, 0, 0, 0b01000000, 0, 0, 0})}}),
       2, 2, 1, {kWhite, kBackground, kBlack, kWhite}},
      {"PNG inside", Icon({{2, 1, 32, PngRgba(2, 1, {255, 0, 0, 255, 0, 255, 0, 0})}}), 2, 1, 24, {kRed, kBackground}},
      {"the largest picture shows",
       Icon({{1, 1, 24, IconDib(1, 1, 24, {}, {0, 255, 0, 0}, noMask)}, withAlpha}), 2, 1, 24, {kRedAt128, kBlue}},
  };
  for (const PictureCase& c : cases) ExpectPicture(c, "p.ico", converter::Format::Ico);

  Bytes beyond = Icon({withAlpha});
  // Dropping the last four bytes leaves the directory claiming more image bytes than the file
  // holds.
  beyond.resize(beyond.size() - 4);
  ExpectRefused("the picture runs past the end", beyond, "p.ico");
  // Twelve zero bytes carry no PNG signature and a BMP header size of 0.
  ExpectRefused("a damaged header", Icon({{2, 1, 32, Bytes(12, 0)}}), "p.ico");
}

// An icon larger than the probe's first read: its directory points past it.
TEST(SmallFormats, LargeIconIsProbedWhole) {
  const int side = 200;
  // Mask rows hold one bit per pixel padded to 32 bits: (200 + 31) / 32 × 4 = 28 bytes, × 200 rows
  // = 5600; with 160000 colour bytes the file is 165662 bytes.
  const Bytes colours(size_t(side) * side * 4, 255), mask(size_t((side + 31) / 32 * 4) * side, 0);
  TempDir dir;
  testing_support::WriteFileBytes(dir.File("big.ico"), Icon({{side, side, 32, IconDib(side, side, 32, {}, colours, mask)}}));
  const converter::PictureHead head = converter::ProbePicture(dir.File("big.ico"));
  EXPECT_EQ(head.format, converter::Format::Ico);
  EXPECT_EQ(head.width, side);
  EXPECT_EQ(head.height, side);
}

// giflib output callback: UserData is the Bytes given to EGifOpen, and returning the full length
// reports every byte as written.
int WriteToBytes(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + length);
  return length;
}

// A 3 x 2 screen with a 2 x 1 frame at (1, 1) whose second pixel is transparent.
Bytes GifWithTransparency() {
  Bytes file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, WriteToBytes, &error);
  GifColorType colours[2] = {{10, 20, 30}, {40, 50, 60}};
  ColorMapObject* map = GifMakeMapObject(2, colours);
  // GIF89a is needed for the graphics control extension written below.
  EGifSetGifVersion(gif, true);
  // A 3 × 2 screen, colour resolution 1, background index 0, with the two-entry global map.
  EGifPutScreenDesc(gif, 3, 2, 1, 0, map);
  // Flags 1 turns transparency on, the two delay bytes are 0, and the last byte is the index.
  const GifByteType control[4] = {1, 0, 0, 1};  // transparent index 1
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
  // The frame sits at left 1, top 1, 2 wide and 1 high, not interlaced, using the global map.
  EGifPutImageDesc(gif, 1, 1, 2, 1, false, nullptr);
  // Index 0 puts (10, 20, 30) at (1, 1); index 1 leaves (2, 1) transparent.
  GifPixelType line[2] = {0, 1};
  EGifPutLine(gif, line, 2);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return file;
}

TEST(SmallFormats, GifTransparencyIsTheBackgroundExactly) {
  // Both the screen outside the frame and the transparent pixel take the converter's background,
  // not the colour at the GIF's background index 0.
  const PictureCase c{"a frame on a screen", GifWithTransparency(), 3, 2, 1,
                      {kBackground, kBackground, kBackground, kBackground, {10, 20, 30}, kBackground}};
  ExpectPicture(c, "p.gif", converter::Format::Gif);
  // A chosen background replaces the default in both kinds of uncovered place, while the frame's
  // opaque pixel keeps its colour.
  const auto picture = converter::DecodeGif(c.file, {.background = {1, 2, 3}});
  EXPECT_EQ(PixelOf(*picture, 0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(PixelOf(*picture, 2, 1), (Rgb{1, 2, 3}));
  EXPECT_EQ(PixelOf(*picture, 1, 1), (Rgb{10, 20, 30}));
}

// RIFF chunk: four-character tag, payload size without padding, the payload, then a zero pad byte
// when the size is odd.
void PutChunk(Bytes& out, const char* fourcc, const Bytes& payload) {
  out.insert(out.end(), fourcc, fourcc + 4);
  PutU32(out, uint32_t(payload.size()));
  out = out + payload;
  if (payload.size() % 2) out.push_back(0);
}

// A lossless WebP of the RGBA pixels, extended (VP8X) to carry `profile`, if any, in an ICCP chunk.
Bytes WebpWithProfile(int width, int height, const Bytes& rgba, const Bytes& profile) {
  uint8_t* encoded = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
  const Bytes simple(encoded, encoded + size);
  WebPFree(encoded);
  // The encoder's simple file begins with the 12-byte RIFF header (tag, size, WEBP); the rest is
  // kept as the image chunk.
  const Bytes picture(simple.begin() + 12, simple.end());  // the VP8L chunk
  // Flag 0x20 declares an ICC profile and 0x10 alpha; three reserved bytes follow.
  Bytes vp8x = {uint8_t((profile.empty() ? 0 : 0x20) | 0x10), 0, 0, 0};  // ICC profile, alpha
  // Canvas width and height are stored minus one, in three little-endian bytes each.
  for (const int side : {width - 1, height - 1}) vp8x.insert(vp8x.end(), {uint8_t(side), uint8_t(side >> 8), uint8_t(side >> 16)});
  Bytes body = Text("WEBP");
  // The extended layout puts VP8X first and ICCP before the image data.
  PutChunk(body, "VP8X", vp8x);
  if (!profile.empty()) PutChunk(body, "ICCP", profile);
  body = body + picture;
  Bytes file = Text("RIFF");
  // The RIFF size counts everything after the size field, starting at WEBP.
  PutU32(file, uint32_t(body.size()));
  return file + body;
}

TEST(SmallFormats, WebpProfileAndAlpha) {
  // Four pixels: opaque red, opaque (200, 60, 30), red at alpha 128, blue at alpha 64.
  const Bytes rgba = {255, 0, 0, 255, 200, 60, 30, 255, 255, 0, 0, 128, 0, 0, 255, 64};
  const PictureCase plain{"no profile", WebpWithProfile(4, 1, rgba, {}), 4, 1, 24, {kRed, {200, 60, 30}, kRedAt128, kBlueAt64}};
  ExpectPicture(plain, "p.webp", converter::Format::Webp);

  // Red and green exchanged by the profile; within a few levels of LittleCMS's rounding.
  const auto swapped = converter::DecodeWebp(WebpWithProfile(4, 1, rgba, test_profiles::RgbSwappingRedAndGreen()), {});
  // Under the profile stored red is sRGB green, and (200, 60, 30) becomes (60, 200, 30).
  const Rgb expected[] = {kGreen, {60, 200, 30}};
  for (int x = 0; x < 2; ++x) {
    const Rgb got = PixelOf(*swapped, x, 0);
    EXPECT_NEAR(got.red, expected[x].red, 3) << x;
    EXPECT_NEAR(got.green, expected[x].green, 3) << x;
    EXPECT_NEAR(got.blue, expected[x].blue, 3) << x;
  }
}

}  // namespace
