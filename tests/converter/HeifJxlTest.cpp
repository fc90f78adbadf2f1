// HEIF/AVIF and JPEG XL against each format's own decoder: the committed fixtures were decoded once
// by heif-convert and djxl (tests/converter/fixtures/make_fixtures.sh), and our picture must show
// the same pixels, turned the same way, with transparency composed onto the background.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Codecs.h"
#include "HeifColour.h"
#include "LoadedLibrary.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::PixelOf;
using testing_support::ReadFileBytes;
using testing_support::Rgb;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

// PW_CONVERTER_FIXTURES is a directory the build defines. Each reference PNG carries the whole
// fixture name with ".png" appended, as in "plain.heic.png".
std::string Fixture(const std::string& name) { return std::string(PW_CONVERTER_FIXTURES) + "/" + name; }

// One committed fixture and what decoding it must give. The same table drives the decode, probe,
// truncation and pixel-limit tests.
struct Case {
  const char* file;
  converter::Format format;
  int width, height;   // as shown: the oriented pictures stand 16 x 32
  int tolerance;       // levels between our pixels and the reference tool's
  imaging::Colour background;
};

constexpr imaging::Colour kNavy{0, 0, 128};
// Every case holds 512 pixels, 32 x 16 or 16 x 32, which the pixel-limit test relies on. Only the
// AVIF case composes onto navy; the others use the default background.
const Case kCases[] = {
    {"plain.heic", converter::Format::Heif, 32, 16, 0, imaging::kDefaultBackground},
    {"oriented.heic", converter::Format::Heif, 16, 32, 0, imaging::kDefaultBackground},  // irot + imir
    {"deep.heic", converter::Format::Heif, 32, 16, 1, imaging::kDefaultBackground},      // 10-bit
    {"alpha.avif", converter::Format::Heif, 32, 16, 0, kNavy},
    {"plain.jxl", converter::Format::Jxl, 32, 16, 0, imaging::kDefaultBackground},
    {"oriented.jxl", converter::Format::Jxl, 16, 32, 0, imaging::kDefaultBackground},    // orientation 5, XYB
    {"deep.jxl", converter::Format::Jxl, 32, 16, 0, imaging::kDefaultBackground},        // 16-bit
    {"alpha.jxl", converter::Format::Jxl, 32, 16, 0, imaging::kDefaultBackground},
};

// What the reference pixel must become: 16-bit samples as value / 257, alpha over the background
// as out = (c a + bg (255 - a) + 127) / 255 on the 8-bit values.
Rgb Expected(const QImage& reference, int x, int y, imaging::Colour under) {
  const QRgba64 p = reference.pixelColor(x, y).rgba64();
  // A 64-bit reference comes with the deep fixtures. Its samples are rounded to 8 bits by (2v +
  // 257) / 514, the nearest whole v / 257: 65535 gives 255 and 128 gives 0. No alpha is composed
  // on this path.
  if (reference.depth() == 64) {
    auto eight = [](unsigned v) { return int((v * 2 + 257) / 514); };
    return {eight(p.red()), eight(p.green()), eight(p.blue())};
  }
  // For 8-bit references alpha is composed with rounding: colour 200 at alpha 128 over background
  // 0 gives (25600 + 127) / 255 = 100.
  const int a = p.alpha() / 257;
  auto over = [a](int c, int bg) { return (c * a + bg * (255 - a) + 127) / 255; };
  return {over(p.red() / 257, under.red), over(p.green() / 257, under.green), over(p.blue() / 257, under.blue)};
}

TEST(HeifJxlTest, DecodesLikeTheFormatsOwnTool) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const QImage reference(QString::fromStdString(Fixture(std::string(c.file) + ".png")));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(reference.size(), QSize(c.width, c.height));
    const auto picture = converter::DecodePictureFile(Fixture(c.file), {.background = c.background});
    ASSERT_EQ(picture->Width(), c.width);
    ASSERT_EQ(picture->Height(), c.height);
    // This is the largest difference in any channel of any pixel. With the tolerances in the
    // table, the 10-bit HEIF may be one level off and every other fixture must match exactly.
    int worst = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Rgb ours = PixelOf(*picture, x, y), expected = Expected(reference, x, y, c.background);
        worst = std::max({worst, std::abs(ours.red - expected.red), std::abs(ours.green - expected.green),
                          std::abs(ours.blue - expected.blue)});
      }
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(HeifJxlTest, ProbeTellsTheShownSizeFromTheHeaders) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    // Probing reads only headers, yet it must report the turned size, 16 x 32 for the oriented
    // fixtures, and 24 bits for every fixture, the deep and transparent ones included.
    const converter::PictureHead head = converter::ProbePicture(Fixture(c.file));
    EXPECT_EQ(head.format, c.format);
    EXPECT_EQ(head.bitsPerPixel, 24);
    EXPECT_EQ(head.width, c.width);
    EXPECT_EQ(head.height, c.height);
  }
}

TEST(HeifJxlTest, ATruncatedFileIsRefused) {
  TempDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const Bytes whole = ReadFileBytes(Fixture(c.file));
    // There are two cuts: a third of the file, and all but its last 8 bytes, so that data missing
    // near the end is caught too. Each must throw DecodeError.
    for (const size_t kept : {whole.size() / 3, whole.size() - 8}) {
      const std::string cut = dir.File(std::string("cut-") + c.file);
      WriteFileBytes(cut, Bytes(whole.begin(), whole.begin() + kept));
      EXPECT_THROW(converter::DecodePictureFile(cut, {}), converter::DecodeError) << kept << " bytes";
    }
  }
}

TEST(HeifJxlTest, APictureOverThePixelLimitIsRefusedBeforeDecoding) {
  // This is one pixel fewer than the 512 every fixture holds, so each is over the limit by exactly
  // one.
  constexpr int64_t kLimit = 32 * 16 - 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    for (const bool probe : {true, false}) {
      // Both the probe and the decode must refuse with a message containing "too large". Any other
      // exception type escapes the catch and fails the test.
      try {
        probe ? (void)converter::ProbePicture(Fixture(c.file), kLimit)
              : (void)converter::DecodePictureFile(Fixture(c.file), {.maxPixels = kLimit});
        ADD_FAILURE() << "accepted";
      } catch (const converter::DecodeError& error) {
        EXPECT_NE(std::string(error.what()).find("too large"), std::string::npos) << error.what();
      }
    }
  }
}

// The HEIF claims a size (its ispe box) far larger than its data: refused by the claim alone.
TEST(HeifJxlTest, AHeifClaimingAHugeSizeIsRefusedByItsClaim) {
  Bytes file = ReadFileBytes(Fixture("plain.heic"));
  // The primary picture's ispe box (its coded tile has one of its own): 32 x 16 after version and flags.
  const uint8_t kIspe[] = {'i', 's', 'p', 'e', 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 16};
  const auto ispe = std::search(file.begin(), file.end(), std::begin(kIspe), std::end(kIspe));
  ASSERT_NE(ispe, file.end());
  // Adding 8 skips the box type and the four bytes of version and flags, landing on the width; the
  // height follows four bytes later.
  const size_t at = size_t(ispe - file.begin()) + 8;
  // The values are byte-swapped before PutU32 so that the big-endian box reads 20000 for each
  // side, while the coded data stays as it was.
  testing_support::PutU32(file, at, __builtin_bswap32(20000));
  testing_support::PutU32(file, at + 4, __builtin_bswap32(20000));
  TempDir dir;
  WriteFileBytes(dir.File("huge.heic"), file);
  try {
    converter::DecodePictureFile(dir.File("huge.heic"), {});
    FAIL() << "accepted";
  } catch (const converter::DecodeError& error) {
    // The message must carry the claimed size, which shows the refusal came from the box's claim
    // and not from a failure during decoding.
    EXPECT_NE(std::string(error.what()).find("20000 x 20000"), std::string::npos) << error.what();
  }
}

// Found by fuzzing: 740 bytes whose boxes state pictures of 64 x 64 and 32 x 16 but whose grid says
// 28259 x 27768 (libheif made that, 2.3 GB, before anything could check it).
TEST(HeifJxlTest, AGridClaimingMoreThanTheContainerStatesIsRefusedAtOnce) {
  try {
    converter::DecodePictureFile(Fixture("grid-claims-more.heic"), {});
    FAIL() << "accepted";
  } catch (const converter::DecodeError& error) {
    // The grid's claim appears in the message as 28259x27768, without the spaces of the ispe
    // message above.
    EXPECT_NE(std::string(error.what()).find("28259x27768"), std::string::npos) << error.what();
  }
}

TEST(HeifJxlSniff, KnowsTheBrandsAndSignatures) {
  // The box holds its big-endian size, the type, the major brand and four zero bytes of minor
  // version, then four bytes per compatible brand, so two brands make 24 bytes.
  auto ftyp = [](const char* major, std::initializer_list<const char*> compatible) {
    Bytes box(16 + 4 * compatible.size());
    testing_support::PutU32(box, 0, __builtin_bswap32(uint32_t(box.size())));
    std::memcpy(&box[4], "ftyp", 4);
    std::memcpy(&box[8], major, 4);
    size_t at = 16;
    for (const char* brand : compatible) std::memcpy(&box[at], brand, 4), at += 4;
    return box;
  };
  const struct {
    const char* what;
    Bytes head;
    converter::Format format;
  } cases[] = {
      {"heic", ftyp("heic", {"mif1", "heic"}), converter::Format::Heif},
      {"avif", ftyp("avif", {"avif", "mif1"}), converter::Format::Heif},
      {"compatible brand only", ftyp("isom", {"mp41", "msf1"}), converter::Format::Heif},
      {"a video", ftyp("isom", {"isom", "mp41"}), converter::Format::Unknown},
      {"codestream", {0xFF, 0x0A, 0xFA, 0x12}, converter::Format::Jxl},
      {"container", {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A}, converter::Format::Jxl},
  };
  // Each head is sniffed alone. A box whose major brand is isom still counts as HEIF when msf1 is
  // among its compatible brands, and as unknown when only isom and mp41 are.
  for (const auto& c : cases) EXPECT_EQ(converter::Sniff(c.head, "picture"), c.format) << c.what;
}

TEST(HeifJxlLibraries, AMissingLibraryIsSaidInTheError) {
  try {
    // The message is built from the third argument, what the library serves, and the second, its
    // short name.
    converter::LoadedLibrary("libpw-missing.so.7", "libpw-missing", "HEIF and AVIF pictures");
    FAIL() << "opened";
  } catch (const converter::DecodeError& error) {
    EXPECT_STREQ(error.what(), "HEIF and AVIF pictures cannot be read here: libpw-missing is not installed");
  }
  // libc.so.6 is present wherever glibc runs. Resolve must return a usable pointer for a name the
  // library exports and throw DecodeError for one it lacks.
  const converter::LoadedLibrary c("libc.so.6", "libc", "pictures");
  EXPECT_NE(c.Resolve<decltype(&strlen)>("strlen"), nullptr);
  EXPECT_THROW(c.Resolve<void (*)()>("pw_no_such_function"), converter::DecodeError);
}

TEST(HeifNclx, SrgbSaysNothingAndOtherPrimariesOrCurvesAreKept) {
  // Chromaticities are filled in beside the two codes, so the conversion sees the same fields it
  // would get from a file.
  auto nclx = [](heif_color_primaries primaries, heif_transfer_characteristics transfer) {
    heif_color_profile_nclx p{};
    p.color_primaries = primaries;
    p.transfer_characteristics = transfer;
    // Display P3's values, as libheif fills them in for primaries 12; BT.709's otherwise.
    const bool p3 = primaries == heif_color_primaries_SMPTE_EG_432_1;
    p.color_primary_red_x = p3 ? 0.680f : 0.640f, p.color_primary_red_y = p3 ? 0.320f : 0.330f;
    p.color_primary_green_x = p3 ? 0.265f : 0.300f, p.color_primary_green_y = p3 ? 0.690f : 0.600f;
    p.color_primary_blue_x = 0.150f, p.color_primary_blue_y = 0.060f;
    p.color_primary_white_x = 0.3127f, p.color_primary_white_y = 0.3290f;
    return p;
  };
  EXPECT_TRUE(converter::ColourOfNclx(nclx(heif_color_primaries_ITU_R_BT_709_5, heif_transfer_characteristic_IEC_61966_2_1)).SaysNothing());
  // Unspecified primaries with the BT.709 curve also give a source that says nothing.
  EXPECT_TRUE(converter::ColourOfNclx(nclx(heif_color_primaries_unspecified, heif_transfer_characteristic_ITU_R_BT_709_5)).SaysNothing());

  const converter::ColourSource p3 = converter::ColourOfNclx(nclx(heif_color_primaries_SMPTE_EG_432_1, heif_transfer_characteristic_IEC_61966_2_1));
  ASSERT_TRUE(p3.primaries);
  EXPECT_FLOAT_EQ(p3.primaries->redX, 0.680f);
  EXPECT_FLOAT_EQ(p3.primaries->greenY, 0.690f);
  EXPECT_FLOAT_EQ(p3.primaries->whiteY, 0.3290f);
  // Display P3 keeps its primaries as given, but the gamma stays empty because its transfer is the
  // sRGB curve.
  EXPECT_FALSE(p3.gamma);  // the sRGB curve

  const converter::ColourSource gamma22 = converter::ColourOfNclx(nclx(heif_color_primaries_ITU_R_BT_709_5, heif_transfer_characteristic_ITU_R_BT_470_6_System_M));
  EXPECT_FALSE(gamma22.primaries);
  ASSERT_TRUE(gamma22.gamma);
  // The gamma is kept as the encoding exponent, 1/2.2 for System M, while BT.709 primaries leave
  // the primaries empty.
  EXPECT_NEAR(*gamma22.gamma, 1 / 2.2, 1e-9);
  // Linear transfer gives gamma 1.0.
  EXPECT_EQ(converter::ColourOfNclx(nclx(heif_color_primaries_ITU_R_BT_709_5, heif_transfer_characteristic_linear)).gamma, 1.0);
}

}  // namespace
