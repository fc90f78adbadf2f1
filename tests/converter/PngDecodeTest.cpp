// PNG pictures as viewers show them: fixtures written with libpng, expected colours by hand (or,
// for real-world profiles, by LittleCMS's own transform to sRGB).

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Codecs.h"
#include "TestProfiles.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::PixelOf;
using testing_support::Rgb;

struct PngPicture {
  int width = 1, height = 1;
  int colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  int bitDepth = 8;
  std::vector<unsigned> samples = {};  // row after row, as many a pixel as the colour type has
  std::vector<png_color> palette = {};
  std::vector<png_byte> paletteAlpha = {};              // tRNS of a palette picture
  std::optional<png_color_16> transparentColour = {};   // tRNS of a grey or RGB picture
  std::optional<double> gamma = {};
  bool srgb = false;
  std::optional<Bytes> iccp = {};  // an iCCP chunk's data, as given (see IccpOf)
  bool interlaced = false;
};

int ChannelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // grey, palette
  }
}

// The data of an iCCP chunk carrying the profile.
Bytes IccpOf(const Bytes& profile) {
  Bytes data = {'i', 'c', 'c', 0, 0};
  uLongf packed = compressBound(profile.size());
  Bytes deflated(packed);
  EXPECT_EQ(compress2(deflated.data(), &packed, profile.data(), profile.size(), 9), Z_OK);
  data.insert(data.end(), deflated.begin(), deflated.begin() + static_cast<long>(packed));
  return data;
}

void AppendTo(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void FlushNothing(png_structp) {}
[[noreturn]] void FailTheTest(png_structp, png_const_charp message) {
  std::fprintf(stderr, "libpng could not write the fixture: %s\n", message);
  std::abort();
}

// One row of samples as PNG stores them: big-endian 16-bit, or several small samples a byte.
Bytes PackedRow(const PngPicture& p, size_t y) {
  const int perPixel = ChannelsOf(p.colourType);
  const size_t count = static_cast<size_t>(p.width) * perPixel;
  Bytes row((count * p.bitDepth + 7) / 8);
  for (size_t i = 0; i < count; ++i) {
    const unsigned v = p.samples[y * count + i];
    if (p.bitDepth == 16) {
      row[2 * i] = static_cast<uint8_t>(v >> 8), row[2 * i + 1] = static_cast<uint8_t>(v);
    } else {
      const size_t bit = i * p.bitDepth;
      row[bit / 8] |= static_cast<uint8_t>(v << (8 - p.bitDepth - bit % 8));
    }
  }
  return row;
}

Bytes EncodePng(const PngPicture& p) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailTheTest, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendTo, FlushNothing);
  png_set_IHDR(png, info, p.width, p.height, p.bitDepth, p.colourType,
               p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty()) png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()), nullptr);
  }
  if (p.transparentColour) png_set_tRNS(png, info, nullptr, 0, &*p.transparentColour);
  if (p.gamma) png_set_gAMA(png, info, *p.gamma);
  png_write_info_before_PLTE(png, info);
  // Written as they come: libpng's writer would refuse an sRGB chunk beside a gamma unlike sRGB's.
  const png_byte perceptual = PNG_sRGB_INTENT_PERCEPTUAL;
  if (p.srgb) png_write_chunk(png, reinterpret_cast<png_const_bytep>("sRGB"), &perceptual, 1);
  if (p.iccp) png_write_chunk(png, reinterpret_cast<png_const_bytep>("iCCP"), p.iccp->data(), p.iccp->size());
  png_write_info(png, info);
  std::vector<Bytes> rows;
  std::vector<png_bytep> starts;
  for (int y = 0; y < p.height; ++y) rows.push_back(PackedRow(p, static_cast<size_t>(y)));
  for (Bytes& row : rows) starts.push_back(row.data());
  png_write_image(png, starts.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Rgb DecodedPixel(const PngPicture& p, int x = 0, int y = 0, const converter::DecodeOptions& options = {}) {
  return PixelOf(*converter::DecodePng(EncodePng(p), options), x, y);
}

std::string Show(const Rgb& c) {
  return std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue);
}
bool Near(const Rgb& a, const Rgb& b, int levels) {
  return std::abs(a.red - b.red) <= levels && std::abs(a.green - b.green) <= levels && std::abs(a.blue - b.blue) <= levels;
}

struct Case {
  const char* what;
  PngPicture picture;
  Rgb expected;
};

// out = fg a + bg (1 - a), rounded, in the stored values: a half-transparent red is (248, 120, 120)
// over (240, 240, 240), as viewers show it (libpng's simplified reader gave 248, 175, 175).
TEST(PngDecode, TransparencyIsComposedInTheStoredValues) {
  const png_color blue{0, 0, 255};
  const Case cases[] = {
      {"RGBA", {.samples = {255, 0, 0, 128}}, {248, 120, 120}},
      {"RGBA, transparent", {.samples = {9, 99, 199, 0}}, {240, 240, 240}},
      // 200 * 100/255 + 240 * 155/255 = 78.43 + 145.88
      {"grey with alpha", {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .samples = {200, 100}}, {224, 224, 224}},
      // 255 * 64/255 + 240 * 191/255 = 64 + 179.76
      {"palette with tRNS",
       {.colourType = PNG_COLOR_TYPE_PALETTE, .samples = {0}, .palette = {blue}, .paletteAlpha = {64}},
       {180, 180, 244}},
      {"grey with a transparent value",
       {.colourType = PNG_COLOR_TYPE_GRAY, .samples = {100}, .transparentColour = png_color_16{0, 0, 0, 0, 100}},
       {240, 240, 240}},
      // alpha 16384/65535 = 0.25000: green 63.75 + 180.00, blue 128.0 * 0.25 + 180.00
      {"16-bit RGBA",
       {.bitDepth = 16, .samples = {0, 65535, 32896, 16384}},
       {180, 244, 212}},
      {"16-bit grey with alpha, opaque",
       {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .bitDepth = 16, .samples = {8450, 65535}},
       {33, 33, 33}},
  };
  for (const Case& c : cases) {
    const Rgb got = DecodedPixel(c.picture);
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Show(got);
  }
}

TEST(PngDecode, TransparencyShowsTheChosenBackground) {
  const png_color blue{0, 0, 255};
  const Case cases[] = {
      // blue: 255 * 64/255 + 128 * 191/255 = 64 + 95.87
      {"palette with tRNS",
       {.colourType = PNG_COLOR_TYPE_PALETTE, .samples = {0}, .palette = {blue}, .paletteAlpha = {64}},
       {0, 0, 160}},
      // 255 * 128/255 + 128 * 127/255 = 128 + 63.75
      {"grey with alpha", {.colourType = PNG_COLOR_TYPE_GRAY_ALPHA, .samples = {255, 128}}, {128, 128, 192}},
  };
  for (const Case& c : cases) {
    const Rgb got = DecodedPixel(c.picture, 0, 0, {.background = {0, 0, 128}});
    EXPECT_EQ(got, c.expected) << c.what << ": got " << Show(got);
  }
}

// The sRGB encoding of a linear light value, as 8 bits.
double SrgbLevel(double linear) {
  const double encoded = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
  return 255 * encoded;
}

// Without colour chunks a 16-bit sample is value / 257 (8450 gave 100: taken as linear light). With a
// gamma, the numbers go through it to sRGB.
TEST(PngDecode, SixteenBitSamplesAreValueOver257UnlessAGammaSaysOtherwise) {
  struct GammaCase {
    const char* what;
    std::optional<double> gamma;
    unsigned sample;
    double expected;  // 8-bit level
  };
  const GammaCase cases[] = {
      {"no colour chunks", {}, 8450, 33},
      {"no colour chunks, mid grey", {}, 32896, 128},
      // gAMA 1/2.2 is how writers mark sRGB files, and viewers show them so: the numbers are kept.
      {"gAMA 0.45455, mid grey", 0.45455, 32896, 128},
      {"gAMA 0.45455, dark", 0.45455, 8450, 33},
      // Another gamma is honoured: light = v^(1/gamma).
      {"gAMA 0.7, dark", 0.7, 8450, SrgbLevel(std::pow(8450 / 65535.0, 1 / 0.7))},
      // gAMA 1: the numbers are linear light.
      {"gAMA 1.0", 1.0, 8450, SrgbLevel(8450 / 65535.0)},
      {"gAMA 1.0, mid", 1.0, 32896, SrgbLevel(32896 / 65535.0)},
  };
  for (const GammaCase& c : cases) {
    PngPicture grey{.colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .samples = {c.sample}, .gamma = c.gamma};
    PngPicture rgb{.colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .samples = {c.sample, c.sample, c.sample}, .gamma = c.gamma};
    for (const PngPicture& picture : {grey, rgb}) {
      const Rgb got = DecodedPixel(picture);
      const int want = static_cast<int>(std::lround(c.expected));
      EXPECT_TRUE(Near(got, {want, want, want}, c.gamma ? 1 : 0)) << c.what << ": got " << Show(got) << ", want " << c.expected;
    }
  }
  // An sRGB chunk beside the gamma wins: the numbers are kept.
  const Rgb marked = DecodedPixel({.colourType = PNG_COLOR_TYPE_GRAY, .bitDepth = 16, .samples = {8450}, .gamma = 1.0, .srgb = true});
  EXPECT_EQ(marked, (Rgb{33, 33, 33})) << Show(marked);
}

// A matrix-shaper profile from published primaries, white point and gamma.
Bytes MadeRgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma) {
  cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  Bytes bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}
Bytes AdobeRgb1998() {
  return MadeRgbProfile({0.3127, 0.3290, 1.0}, {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 563 / 256.0);
}
Bytes ProPhotoRgb() {
  return MadeRgbProfile({0.3457, 0.3585, 1.0}, {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}}, 1.8);
}

// What LittleCMS itself makes of an 8-bit colour in that profile, in sRGB, relative colorimetric.
Rgb LittleCmsSrgbOf(const Bytes& profile, Rgb colour) {
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  const uint8_t in[3] = {static_cast<uint8_t>(colour.red), static_cast<uint8_t>(colour.green), static_cast<uint8_t>(colour.blue)};
  uint8_t out[3] = {};
  cmsDoTransform(transform, in, out, 1);
  cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  cmsCloseProfile(from);
  return {out[0], out[1], out[2]};
}

TEST(PngDecode, AnEmbeddedProfileTurnsTheColoursToSrgb) {
  // Stored (r, g, b) in the swapping profile is the sRGB colour (g, r, b).
  const Bytes swapping = test_profiles::RgbSwappingRedAndGreen();
  const Rgb swapped = DecodedPixel({.colourType = PNG_COLOR_TYPE_RGB, .samples = {200, 50, 10}, .iccp = IccpOf(swapping)});
  EXPECT_TRUE(Near(swapped, {50, 200, 10}, 1)) << Show(swapped);
  const Rgb swapped16 = DecodedPixel(
      {.colourType = PNG_COLOR_TYPE_RGB, .bitDepth = 16, .samples = {51400, 12850, 2570}, .iccp = IccpOf(swapping)});
  EXPECT_TRUE(Near(swapped16, {50, 200, 10}, 1)) << Show(swapped16);
  // The profile comes before an sRGB chunk and a gamma.
  const Rgb first = DecodedPixel(
      {.colourType = PNG_COLOR_TYPE_RGB, .samples = {200, 50, 10}, .gamma = 1.0, .iccp = IccpOf(swapping)});
  EXPECT_TRUE(Near(first, {50, 200, 10}, 1)) << Show(first);

  // Wide-gamut profiles as LittleCMS renders them.
  const std::pair<const char*, Bytes> profiles[] = {{"Adobe RGB (1998)", AdobeRgb1998()}, {"ProPhoto RGB", ProPhotoRgb()}};
  const Rgb colours[] = {{200, 60, 30}, {20, 180, 90}, {230, 200, 40}, {40, 70, 230}};
  for (const auto& [name, profile] : profiles) {
    for (const Rgb& colour : colours) {
      const Rgb got = DecodedPixel({.colourType = PNG_COLOR_TYPE_RGB,
                                    .samples = {unsigned(colour.red), unsigned(colour.green), unsigned(colour.blue)},
                                    .iccp = IccpOf(profile)});
      const Rgb want = LittleCmsSrgbOf(profile, colour);
      EXPECT_TRUE(Near(got, want, 2)) << name << " " << Show(colour) << ": got " << Show(got) << ", LittleCMS " << Show(want);
      EXPECT_FALSE(Near(got, colour, 2)) << name << " " << Show(colour) << " was left as stored";
    }
  }
}

// A profile that cannot be used is ignored: the picture is kept, its numbers taken as sRGB.
TEST(PngDecode, ADamagedProfileIsIgnoredAndThePictureKept) {
  const Bytes swapping = test_profiles::RgbSwappingRedAndGreen();
  Bytes cut = IccpOf(swapping);
  cut.resize(cut.size() - 40);
  Bytes claimsMore = swapping;  // the profile's header says it is 1 GB long
  claimsMore[0] = 0x40, claimsMore[1] = claimsMore[2] = claimsMore[3] = 0;
  Bytes garbage = swapping;
  for (size_t i = 128; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 37);
  const std::pair<const char*, Bytes> damaged[] = {
      {"not deflate data", {'i', 'c', 'c', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {"deflate data cut short", cut},
      {"a header claiming 1 GB", IccpOf(claimsMore)},
      {"tags that are garbage", IccpOf(garbage)},
      {"the profile of grey on an RGB picture", IccpOf(test_profiles::GreyWithGamma(1.0))},
  };
  for (const auto& [what, iccp] : damaged) {
    const Rgb got = DecodedPixel({.colourType = PNG_COLOR_TYPE_RGB, .samples = {200, 50, 10}, .iccp = iccp});
    EXPECT_EQ(got, (Rgb{200, 50, 10})) << what << ": got " << Show(got);
  }
}

long PeakMemoryKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 44-byte file whose chunk after the header claims 2 GiB: refused without setting memory aside for
// it (it took 2.1 GB when a text chunk's claim was allocated before its bytes were looked for).
TEST(PngDecode, AChunkClaimingMoreThanTheFileHoldsTakesNoMemory) {
  const Bytes whole = EncodePng({.colourType = PNG_COLOR_TYPE_RGB, .samples = {1, 2, 3}});
  const Bytes header(whole.begin(), whole.begin() + 33);  // signature and IHDR
  for (const char* type : {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "iCCP", "prIv", "IDAT"}) {
    Bytes file = header;
    const uint8_t claim[8] = {0x7F, 0xFF, 0xFF, 0xFF, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    file.insert(file.end(), claim, claim + 8);
    file.insert(file.end(), {'a', 'b', 'c'});
    ASSERT_EQ(file.size(), 44u);
    const long before = PeakMemoryKb();
    try {
      converter::DecodePng(file, {});
      ADD_FAILURE() << type << ": decoded";
    } catch (const converter::DecodeError& error) {
      EXPECT_STREQ(error.what(), "a damaged PNG: the file ends early") << type;
    }
    EXPECT_LT(PeakMemoryKb() - before, 64 * 1024) << type << ": the peak memory grew";
  }
}

// A picture of distinct pixels, in every colour type and depth: interlaced it is the same picture.
TEST(PngDecode, InterlacedPicturesAreThePicturesTheyHold) {
  const std::pair<int, int> kinds[] = {{PNG_COLOR_TYPE_RGB_ALPHA, 8}, {PNG_COLOR_TYPE_RGB, 16},
                                       {PNG_COLOR_TYPE_GRAY, 4}, {PNG_COLOR_TYPE_PALETTE, 8}};
  for (const auto& [colourType, bitDepth] : kinds) {
    PngPicture picture{.width = 11, .height = 9, .colourType = colourType, .bitDepth = bitDepth};
    const unsigned top = (1u << bitDepth) - 1;
    const size_t count = size_t{11} * 9 * ChannelsOf(colourType);
    for (size_t i = 0; i < count; ++i) picture.samples.push_back(static_cast<unsigned>(i * 2654435761u % (top + 1)));
    if (colourType == PNG_COLOR_TYPE_RGB_ALPHA) {
      for (size_t i = 3; i < count; i += 4) picture.samples[i] = 255;  // opaque: the stored colours show as they are
    }
    for (int i = 0; colourType == PNG_COLOR_TYPE_PALETTE && i < 256; ++i) {
      picture.palette.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
    }
    const auto plain = converter::DecodePng(EncodePng(picture), {});
    picture.interlaced = true;
    const auto interlaced = converter::DecodePng(EncodePng(picture), {});
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 11; ++x) {
        ASSERT_EQ(PixelOf(*interlaced, x, y), PixelOf(*plain, x, y)) << colourType << "/" << bitDepth << " at " << x << ", " << y;
      }
    }
    // Spot checks by hand: the first pixel's samples.
    const Rgb first = PixelOf(*plain, 0, 0);
    if (colourType == PNG_COLOR_TYPE_RGB) {
      EXPECT_EQ(first, (Rgb{0, int(std::lround(picture.samples[1] / 257.0)), int(std::lround(picture.samples[2] / 257.0))}));
    }
    if (colourType == PNG_COLOR_TYPE_GRAY) {
      const int level = int(picture.samples[1] * 17);  // 4 bits widened: v * 255 / 15
      EXPECT_EQ(PixelOf(*plain, 1, 0), (Rgb{level, level, level}));
    }
  }
}

TEST(PngDecode, DataShorterThanTheClaimIsADamagedPicture) {
  PngPicture noise{.width = 40, .height = 40, .colourType = PNG_COLOR_TYPE_GRAY};
  for (unsigned i = 0; i < 1600; ++i) noise.samples.push_back(i * 7919 % 256);
  const Bytes whole = EncodePng(noise);
  for (const size_t kept : {size_t{8}, size_t{20}, size_t{50}, whole.size() / 2}) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(kept));
    EXPECT_THROW(converter::DecodePng(cut, {}), converter::DecodeError) << kept << " bytes";
  }
}

TEST(PngDecode, TheProbeTellsTheDepthOfPalettesAndTheSize) {
  struct ProbeCase {
    int colours, bitDepth, colourType, expectedBits;
  };
  const ProbeCase cases[] = {{2, 1, PNG_COLOR_TYPE_PALETTE, 1}, {16, 4, PNG_COLOR_TYPE_PALETTE, 4},
                             {17, 8, PNG_COLOR_TYPE_PALETTE, 8}, {256, 8, PNG_COLOR_TYPE_PALETTE, 8},
                             {0, 8, PNG_COLOR_TYPE_RGB, 24},       {0, 16, PNG_COLOR_TYPE_GRAY_ALPHA, 24}};
  for (const ProbeCase& c : cases) {
    PngPicture picture{.width = 5, .height = 3, .colourType = c.colourType, .bitDepth = c.bitDepth};
    picture.samples.assign(size_t{15} * ChannelsOf(c.colourType), 0);
    for (int i = 0; i < c.colours; ++i) picture.palette.push_back({uint8_t(i), 0, 0});
    const converter::PictureHead head = converter::ProbePng(EncodePng(picture));
    EXPECT_EQ(head.bitsPerPixel, c.expectedBits) << c.colours << " colours";
    EXPECT_EQ(head.width, 5);
    EXPECT_EQ(head.height, 3);
  }
}

}  // namespace
