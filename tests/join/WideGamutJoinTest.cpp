// Whole joins of pictures carrying colour profiles: a result in a format that can carry a profile
// keeps the pictures' numbers and their common profile; any other result is sRGB.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "Encoders.h"
#include "JoinFixtures.h"
#include "WideGamutFiles.h"

using namespace join_testing;
using namespace testing_support;

namespace {

using converter::OutputFormat;
using wide_gamut::Bytes;

constexpr int kWidth = 4, kHeight = 3;

// The RGB numbers of one input picture, row by row; each picture its own.
Bytes NumbersOf(int picture) {
  Bytes rgb;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    rgb.insert(rgb.end(), {static_cast<uint8_t>(40 + 50 * picture + 13 * i), static_cast<uint8_t>(200 - 11 * i),
                           static_cast<uint8_t>(60 + 7 * i * picture)});
  }
  return rgb;
}

// A PNG of those numbers carrying the profile (none when empty), written by libpng.
void WritePng(const std::string& path, const Bytes& rgb, const Bytes& profile) {
  auto picture = imaging::Bitmap::Create(kWidth, kHeight, 24);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* in = &rgb[3 * (y * kWidth + x)];
      uint8_t* out = picture->TopDownRow(y) + 3 * x;
      out[0] = in[2], out[1] = in[1], out[2] = in[0];
    }
  }
  ASSERT_TRUE(converter::WritePicture(path, *picture, OutputFormat::Png, 90, profile));
}

// A BMP with a V5 header of those numbers, its profile embedded after the pixels.
void WriteV5Bmp(const std::string& path, const Bytes& rgb, const Bytes& profile) {
  BmpRecipe recipe;
  recipe.headerSize = 124;
  recipe.width = kWidth;
  recipe.height = kHeight;
  for (int y = kHeight - 1; y >= 0; --y) {  // bottom-up; rows of 12 bytes need no padding
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* in = &rgb[3 * (y * kWidth + x)];
      recipe.pixels.insert(recipe.pixels.end(), {in[2], in[1], in[0]});
    }
  }
  Bytes file = MakeBmp(recipe);
  const size_t profileAt = file.size();
  file.insert(file.end(), profile.begin(), profile.end());
  PutU32(file, 2, static_cast<uint32_t>(file.size()));
  PutU32(file, 14 + 56, 0x4D424544);  // PROFILE_EMBEDDED
  PutU32(file, 14 + 112, static_cast<uint32_t>(profileAt - 14));
  PutU32(file, 14 + 116, static_cast<uint32_t>(profile.size()));
  WriteFileBytes(path, file);
}

// Pixel (x, y) of the numbers of pictures placed side by side.
Rgb SideBySide(const std::vector<Bytes>& pictures, int x, int y) {
  const uint8_t* p = &pictures[x / kWidth][3 * (y * kWidth + x % kWidth)];
  return {p[0], p[1], p[2]};
}

class WideGamutJoin : public ::testing::Test {
 protected:
  // Joins PNGs (or V5 BMPs) carrying these profiles side by side into `name` in the format.
  std::string Join(const std::vector<Bytes>& profiles, OutputFormat format, const std::string& name, bool bmps = false) {
    ListOfRows list;
    for (size_t i = 0; i < profiles.size(); ++i) {
      list.rows.push_back(dir_.File("in" + std::to_string(i) + (bmps ? ".bmp" : ".png")));
      const Bytes numbers = NumbersOf(static_cast<int>(i));
      bmps ? WriteV5Bmp(list.rows.back(), numbers, profiles[i]) : WritePng(list.rows.back(), numbers, profiles[i]);
    }
    Options options;
    RecordingProgress progress;
    RecordingReports reports;
    CountingPump pump;
    join::JoinServices services{list, options, progress, reports, pump};
    join::JoinRequest request;
    request.format = format;
    const std::string output = request.output = dir_.File(name);
    const join::JoinResult result = join::JoinImages(request, services);
    EXPECT_EQ(result.written, std::vector<std::string>{output});
    EXPECT_TRUE(reports.texts.empty()) << reports.texts.front();
    return output;
  }

  TempDir dir_;
  ScopedEnvironment temp_{"TEMP", dir_.File("")};
};

TEST_F(WideGamutJoin, OneProfileForAllIsKeptWhereTheFormatCarriesIt) {
  const Bytes p3 = wide_gamut::DisplayP3Like(), adobe = wide_gamut::AdobeRgbLike();
  const std::vector<Bytes> numbers = {NumbersOf(0), NumbersOf(1)};
  ASSERT_NE(wide_gamut::ToSrgb(p3, numbers[0]), numbers[0]);  // so that a conversion shows

  // Both in Display P3, into a PNG: the numbers untouched, the profile carried. V5 BMPs alike.
  for (const bool bmps : {false, true}) {
    SCOPED_TRACE(bmps ? "BMPs" : "PNGs");
    const std::string path = Join({p3, p3}, OutputFormat::Png, bmps ? "kept-bmps.png" : "kept.png", bmps);
    const wide_gamut::PngRead kept = wide_gamut::ReadPngWithLibpng(path);
    EXPECT_EQ(kept.icc, p3);
    ASSERT_EQ(kept.width, 2 * kWidth);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < 2 * kWidth; ++x) {
        const uint8_t* got = &kept.rgb[3 * (y * kept.width + x)];
        EXPECT_EQ((Rgb{got[0], got[1], got[2]}), SideBySide(numbers, x, y)) << x << ", " << y;
      }
    }
  }
  // A TIFF keeps it too; a JPEG and a WebP carry it.
  EXPECT_EQ(wide_gamut::TiffProfileByLibtiff(Join({adobe, adobe}, OutputFormat::Tiff, "kept.tif")), adobe);
  EXPECT_EQ(wide_gamut::JpegProfileByLibjpeg(Join({p3, p3}, OutputFormat::Jpeg, "kept.jpg")), p3);
  EXPECT_EQ(wide_gamut::WebpProfileByDemuxer(Join({p3, p3}, OutputFormat::Webp, "kept.webp")), p3);
}

TEST_F(WideGamutJoin, OtherwiseTheResultIsSrgb) {
  const Bytes p3 = wide_gamut::DisplayP3Like(), adobe = wide_gamut::AdobeRgbLike();
  const std::vector<Bytes> numbers = {NumbersOf(0), NumbersOf(1)};
  struct Case {
    const char* what;
    std::vector<Bytes> profiles;
    OutputFormat format;
    bool bmps = false;
  } const cases[] = {
      {"into a BMP, which names no profile", {p3, p3}, OutputFormat::Bmp},
      {"V5 BMPs into a BMP", {p3, p3}, OutputFormat::Bmp, true},
      {"one picture without a profile", {p3, {}}, OutputFormat::Png},
      {"two profiles", {p3, adobe}, OutputFormat::Png},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // What LittleCMS makes of each picture's numbers in sRGB; a picture without a profile is sRGB.
    std::vector<Bytes> expected;
    for (size_t i = 0; i < c.profiles.size(); ++i) {
      expected.push_back(c.profiles[i].empty() ? numbers[i] : wide_gamut::ToSrgb(c.profiles[i], numbers[i]));
    }
    const bool bmp = c.format == OutputFormat::Bmp;
    const std::string path = Join(c.profiles, c.format, bmp ? "srgb.bmp" : "srgb.png", c.bmps);
    const wide_gamut::PngRead png = bmp ? wide_gamut::PngRead{} : wide_gamut::ReadPngWithLibpng(path);
    EXPECT_TRUE(png.icc.empty());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < 2 * kWidth; ++x) {
        const uint8_t* p = bmp ? nullptr : &png.rgb[3 * (y * png.width + x)];
        const Rgb got = bmp ? PixelInFile(path, x, y) : Rgb{p[0], p[1], p[2]};
        // Within one level of LittleCMS: common profiles take a faster route of our own.
        const Rgb want = SideBySide(expected, x, y);
        EXPECT_LE(std::max({std::abs(got.red - want.red), std::abs(got.green - want.green), std::abs(got.blue - want.blue)}), 1)
            << x << ", " << y;
      }
    }
  }
}

}  // namespace
