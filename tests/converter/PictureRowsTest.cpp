// The one place where decoded samples become the picture's colours: expected values by hand.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <vector>

#include "Codecs.h"
#include "PictureRows.h"

namespace {

using converter::ColourSource;
using converter::PictureRows;
using converter::SampleLayout;

// Channels are plain ints, so Near can subtract them without wrapping, and the defaulted == lets
// EXPECT_EQ compare whole pixels.
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Reads row y counted from the top, three bytes a pixel stored blue, green, red, and returns them
// as red, green, blue. x and y must lie inside the picture.
Rgb PixelOf(const imaging::Bitmap& picture, int x, int y) {
  const uint8_t* p = picture.TopDownRow(y) + 3 * x;
  return {p[2], p[1], p[0]};
}

// One pixel through PictureRows.
template <typename Sample>
Rgb Through(SampleLayout layout, std::vector<Sample> samples, const ColourSource& source = {},
            const converter::DecodeOptions& options = {}) {
  // The bit depth follows from the sample type: 8 for uint8_t, 16 for uint16_t. The samples must
  // hold one value per channel of the layout, since Put reads row 0 straight from them.
  PictureRows rows(1, 1, layout, 8 * sizeof(Sample), options, source);
  rows.Put(0, samples.data());
  return PixelOf(*rows.Take(), 0, 0);
}

// got is computed while the table is built, so every conversion has run before any comparison.
struct Case {
  const char* what;
  Rgb got, expected;
};

// Worked through for half-transparent red: 255 * 128/255 + 240 * 127/255 = 128 + 119.53 = 247.53,
// giving 248; green and blue are 0 + 119.53, giving 120. For 16-bit grey, 8450 / 257 = 32.88,
// giving 33.
TEST(PictureRows, SamplesBecomeTheColoursViewersShow) {
  // Over the default background (240, 240, 240): out = fg a + bg (1 - a), rounded, per channel.
  const Case cases[] = {
      {"half-transparent red", Through<uint8_t>(SampleLayout::Rgba, {255, 0, 0, 128}), {248, 120, 120}},
      {"the same in BGRA order", Through<uint8_t>(SampleLayout::Bgra, {0, 0, 255, 128}), {248, 120, 120}},
      {"transparent", Through<uint8_t>(SampleLayout::Rgba, {9, 9, 9, 0}), {240, 240, 240}},
      {"grey with alpha", Through<uint8_t>(SampleLayout::GrayAlpha, {0, 51}), {192, 192, 192}},
      {"16-bit grey: 8450 / 257", Through<uint16_t>(SampleLayout::Gray, {8450}), {33, 33, 33}},
      {"16-bit RGB", Through<uint16_t>(SampleLayout::Rgb, {65535, 128, 32896}), {255, 0, 128}},
      // 0.5 of 255 over 0.5 of 240 is 247.5; the 16-bit alpha 32768 is a hair over half: 248.
      {"16-bit alpha keeps its precision", Through<uint16_t>(SampleLayout::Rgba, {65535, 0, 0, 32768}), {248, 120, 120}},
      {"16-bit transparent", Through<uint16_t>(SampleLayout::Rgba, {65535, 0, 0, 0}), {240, 240, 240}},
      // Ink amounts: red = (255 - C)(255 - K) / 255.
      {"cyan ink", Through<uint8_t>(SampleLayout::Cmyk, {255, 0, 0, 0}), {0, 255, 255}},
      {"half black over yellow", Through<uint8_t>(SampleLayout::Cmyk, {0, 0, 255, 128}), {127, 127, 0}},
      {"Adobe's inverted cyan", Through<uint8_t>(SampleLayout::InvertedCmyk, {0, 255, 255, 255}), {0, 255, 255}},
      {"16-bit magenta", Through<uint16_t>(SampleLayout::Cmyk, {0, 65535, 0, 0}), {255, 0, 255}},
  };
  // The label and the received channels go into the message, because got was computed before this
  // loop.
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.expected) << c.what << ": got " << c.got.red << ", " << c.got.green << ", " << c.got.blue;
  }
}

// Each decode has its own background: one chosen for a picture leaves the next at the default.
TEST(PictureRows, ComposesOntoTheChosenBackground) {
  // The designated initializer sets only the background; every other option keeps its default.
  const Rgb navy = Through<uint8_t>(SampleLayout::Rgba, {255, 255, 255, 64}, {}, {.background = {0, 0, 128}});
  const Rgb plain = Through<uint8_t>(SampleLayout::Rgba, {255, 255, 255, 64});
  EXPECT_EQ(navy, (Rgb{64, 64, 160}));    // 255 * 64/255 + 128 * 191/255 = 64 + 95.87
  EXPECT_EQ(plain, (Rgb{244, 244, 244}));  // 64 + 240 * 191/255 = 64 + 179.76
}

// The first save, given a null buffer, only reports the size; the second fills the bytes. The
// profile is closed here, so the caller's handle must not be used afterwards.
std::vector<uint8_t> Saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// An RGB profile with sRGB's curve and white whose first two primaries are sRGB's green and red.
std::vector<uint8_t> RedGreenSwappedProfile() {
  // Parametric type 4 with sRGB's piecewise constants; one curve serves all three channels.
  const cmsFloat64Number srgbCurve[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  // The red slot gets sRGB green's chromaticity and the green slot gets red's, so a stored red of
  // 200 becomes an sRGB green of 200.
  const cmsCIExyYTRIPLE swapped{{0.30, 0.60, 1.0}, {0.64, 0.33, 1.0}, {0.15, 0.06, 1.0}};
  auto bytes = Saved(cmsCreateRGBProfile(&white, &swapped, curves));
  cmsFreeToneCurve(curve);
  return bytes;
}

// Allows a few levels either way for results rounded by a LittleCMS transform.
bool Near(const Rgb& a, const Rgb& b, int levels) {
  return std::abs(a.red - b.red) <= levels && std::abs(a.green - b.green) <= levels && std::abs(a.blue - b.blue) <= levels;
}

TEST(PictureRows, ConvertsThroughTheEmbeddedProfile) {
  ColourSource swapped;
  swapped.icc = RedGreenSwappedProfile();
  // Two RGBA pixels at 8 bits; the second has alpha 0.
  PictureRows rows(2, 1, SampleLayout::Rgba, 8, {}, swapped);
  const uint8_t samples[] = {200, 50, 10, 255, 30, 220, 90, 0};
  rows.Put(0, samples);
  EXPECT_TRUE(rows.Converts());
  const auto picture = rows.Take();
  const Rgb first = PixelOf(*picture, 0, 0);
  // The red and green of (200, 50, 10) are exchanged, to within one level.
  EXPECT_TRUE(Near(first, {50, 200, 10}, 1)) << first.red << ", " << first.green << ", " << first.blue;
  EXPECT_EQ(PixelOf(*picture, 1, 0), (Rgb{240, 240, 240}));  // transparent: the background as it is
}

TEST(PictureRows, KeepsTheNumbersWhenTheSourceIsSrgbOrUnusable) {
  ColourSource srgb;
  srgb.icc = Saved(cmsCreate_sRGBProfile());
  ColourSource damaged;
  damaged.icc = RedGreenSwappedProfile();
  // Halving the bytes cuts into the profile's tag data.
  damaged.icc.resize(damaged.icc.size() / 2);
  ColourSource grayForRgb;
  const cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  // A one-channel profile cannot describe three-channel samples.
  grayForRgb.icc = Saved(cmsCreateGrayProfile(&white, linear));
  cmsFreeToneCurve(linear);
  const std::pair<const char*, ColourSource> sources[] = {{"an sRGB profile", srgb},
                                                          {"a damaged profile", damaged},
                                                          {"a grey profile on RGB samples", grayForRgb}};
  for (const auto& [what, source] : sources) {
    PictureRows rows(1, 1, SampleLayout::Rgb, 8, {}, source);
    const uint8_t samples[] = {200, 50, 10};
    rows.Put(0, samples);
    EXPECT_FALSE(rows.Converts()) << what;
    EXPECT_EQ(PixelOf(*rows.Take(), 0, 0), (Rgb{200, 50, 10})) << what;
  }
  // This one is never given samples: the warning is expected as soon as construction has finished.
  PictureRows rows(1, 1, SampleLayout::Rgb, 8, {}, damaged);
  EXPECT_NE(rows.Warning().find("colour profile"), std::string::npos) << rows.Warning();
}

TEST(PictureRows, HonoursAGammaWithoutAProfile) {
  ColourSource linear;
  linear.gamma = 1.0;  // linear light: 50 % becomes sRGB's encoding of 0.5, 188
  // 128/255 = 0.502 taken as linear; 1.055 * 0.502^(1/2.4) - 0.055 = 0.737, and 255 * 0.737 =
  // 187.9, giving 188.
  const Rgb got = Through<uint8_t>(SampleLayout::Gray, {128}, linear);
  EXPECT_TRUE(Near(got, {188, 188, 188}, 1)) << got.red;
  // gAMA 1/2.2 with sRGB's primaries, as most writers mark sRGB files: shown as sRGB, unconverted.
  ColourSource marked;
  marked.gamma = 0.45455;
  // The white point, then the red, green and blue pairs, all set to the values used for sRGB
  // above.
  marked.primaries = converter::Chromaticities{0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  PictureRows rows(1, 1, SampleLayout::Gray, 16, {}, marked);
  const uint16_t sample = 8450;
  rows.Put(0, &sample);
  EXPECT_FALSE(rows.Converts());
  // 8450 / 257 = 32.88, giving 33: the same as with no colour information, so the gamma was not
  // applied.
  EXPECT_EQ(PixelOf(*rows.Take(), 0, 0), (Rgb{33, 33, 33}));
}

TEST(PictureRows, RefusesAnAbsurdSizeBeforeAllocating) {
  // 2^30 * 2^30 is 2^60 pixels. A zero width is refused as well.
  EXPECT_THROW(PictureRows(1 << 30, 1 << 30, SampleLayout::Rgb, 8, {}), converter::DecodeError);
  EXPECT_THROW(PictureRows(0, 5, SampleLayout::Rgb, 8, {}), converter::DecodeError);
  // The caller's limit, exactly: 6 pixels pass a limit of 6, 7 do not.
  EXPECT_NO_THROW(PictureRows(3, 2, SampleLayout::Rgb, 8, {.maxPixels = 6}));
  // 7 * 1 = 7 pixels exceeds the limit of 6.
  EXPECT_THROW(PictureRows(7, 1, SampleLayout::Rgb, 8, {.maxPixels = 6}), converter::DecodeError);
}

}  // namespace
