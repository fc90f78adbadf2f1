#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <cstring>

#include "Codecs.h"
#include "TestProfiles.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::PixelOf;
using testing_support::ReadFileBytes;
using testing_support::Rgb;
using testing_support::TempDir;

struct TiffRecipe {
  const char* what;
  uint32_t width, height;
  uint16_t orientation;
  uint32_t rowsPerStrip;  // 0: tiled, 16 x 16
  uint16_t samples;       // 3: RGB, 4: RGB with (unassociated) alpha
  bool separatePlanes = false;  // each sample in a plane of its own: libtiff's RGBA reader's case
};

// A picture in which every pixel differs from its neighbours, so a row or a band in the wrong place
// shows.
void WriteTiff(const std::string& path, const TiffRecipe& r) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, r.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, r.height);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, r.samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, r.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, r.orientation);
  if (r.samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  auto value = [&](uint32_t x, uint32_t y, uint32_t s) { return static_cast<uint8_t>(x * 7 + y * 29 + s * 83); };
  // One plane of all samples, or one plane a sample.
  const uint32_t planes = r.separatePlanes ? r.samples : 1, perPlane = r.separatePlanes ? 1 : r.samples;
  for (uint32_t plane = 0; plane < planes; ++plane) {
    auto sample = [&](uint32_t x, uint32_t y, uint32_t s) { return value(x, y, plane + s); };
    if (r.rowsPerStrip > 0) {
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, r.rowsPerStrip);
      std::vector<uint8_t> row(size_t{r.width} * perPlane);
      for (uint32_t y = 0; y < r.height; ++y) {
        for (uint32_t x = 0; x < r.width; ++x)
          for (uint32_t s = 0; s < perPlane; ++s) row[x * perPlane + s] = sample(x, y, s);
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, static_cast<uint16_t>(plane)), 1);
      }
    } else {
      TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
      std::vector<uint8_t> tile(16 * 16 * size_t{perPlane});
      for (uint32_t ty = 0; ty < r.height; ty += 16) {
        for (uint32_t tx = 0; tx < r.width; tx += 16) {
          for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
              for (uint32_t s = 0; s < perPlane; ++s) tile[(y * 16 + x) * perPlane + s] = sample(tx + x, ty + y, s);
          ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, static_cast<uint16_t>(plane)), 0);
        }
      }
    }
  }
  TIFFClose(tiff);
}

// A TIFF is read in bands of strips or rows of tiles; whatever the band, the picture is the one a
// single band of the whole picture gives (which is libtiff's whole-picture reading).
TEST(TiffDecode, BandsGiveThePictureOfOneWholeBand) {
  const TiffRecipe recipes[] = {
      {"strips of 3 rows, from the top", 23, 17, ORIENTATION_TOPLEFT, 3, 3},
      {"strips of 3 rows, from the bottom", 23, 17, ORIENTATION_BOTLEFT, 3, 3},
      {"strips, from the top right", 23, 17, ORIENTATION_TOPRIGHT, 4, 3},
      {"strips, from the bottom right", 23, 17, ORIENTATION_BOTRIGHT, 5, 3},
      {"strips with alpha", 9, 11, ORIENTATION_TOPLEFT, 2, 4},
      {"tiles, from the top", 40, 37, ORIENTATION_TOPLEFT, 0, 3},
      {"tiles, from the bottom", 40, 37, ORIENTATION_BOTLEFT, 0, 3},
      {"planes, strips from the top", 23, 17, ORIENTATION_TOPLEFT, 3, 3, true},
      {"planes, strips from the bottom right", 23, 17, ORIENTATION_BOTRIGHT, 4, 3, true},
      {"planes, tiles with alpha", 40, 37, ORIENTATION_TOPLEFT, 0, 4, true},
  };
  TempDir dir;
  for (const TiffRecipe& r : recipes) {
    WriteTiff(dir.File("t.tif"), r);
    const Bytes file = ReadFileBytes(dir.File("t.tif"));
    const auto whole = converter::DecodeTiff(file, {}, SIZE_MAX);
    ASSERT_TRUE(whole) << r.what;
    for (const size_t bandBytes : {size_t{1}, size_t{16 * 23 * 4 * 2}}) {  // one strip or tile row a band, or more
      const auto banded = converter::DecodeTiff(file, {}, bandBytes);
      ASSERT_EQ(banded->Width(), whole->Width()) << r.what;
      ASSERT_EQ(banded->Height(), whole->Height()) << r.what;
      for (int32_t y = 0; y < whole->Height(); ++y) {
        ASSERT_EQ(0, std::memcmp(banded->MemoryRow(y), whole->MemoryRow(y), 3 * size_t(whole->Width())))
            << r.what << ", band of " << bandBytes << " bytes, memory row " << y;
      }
    }
  }
}

// Stored as is, a picture is placed as libtiff's own RGBA reader places it, in all eight
// orientations (the transposed ones as their untransposed kin), from strips and from tiles.
TEST(TiffDecode, RowsArePlacedAsLibtiffPlacesThem) {
  TempDir dir;
  for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT; ++orientation) {
    for (const uint32_t rowsPerStrip : {5u, 0u}) {
      WriteTiff(dir.File("t.tif"), {"", 21, 18, orientation, rowsPerStrip, 3});
      const Bytes file = ReadFileBytes(dir.File("t.tif"));
      const auto picture = converter::DecodeTiff(file, {});
      TIFF* tiff = TIFFOpen(dir.File("t.tif").c_str(), "r");
      std::vector<uint32_t> raster(21 * 18);
      ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff, 21, 18, raster.data(), ORIENTATION_TOPLEFT, 1));
      TIFFClose(tiff);
      for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 21; ++x) {
          const uint32_t p = raster[size_t(y) * 21 + x];
          const Rgb want{int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))};
          ASSERT_EQ(PixelOf(*picture, x, y), want) << "orientation " << orientation << ", strips of " << rowsPerStrip << ", at " << x << ", " << y;
        }
      }
    }
  }
}

// A one-pixel TIFF of any kind.
struct TiffPixel {
  const char* what;
  uint16_t photometric = PHOTOMETRIC_RGB;
  uint16_t bits = 8;
  std::vector<unsigned> samples = {};  // colour, then alpha (or the palette index)
  int alpha = -1;                      // EXTRASAMPLE_ASSOCALPHA or EXTRASAMPLE_UNASSALPHA; -1: none
  bool separatePlanes = false;
  Bytes profile = {};
  std::vector<uint16_t> palette = {};  // red, green and blue of entry 0, 16-bit
};

Bytes TiffOf(const TiffPixel& p, const TempDir& dir) {
  const std::string path = dir.File("pixel.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  const auto samples = static_cast<uint16_t>(p.samples.size());
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 1);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, p.bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, p.photometric);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, p.separatePlanes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
  if (p.photometric == PHOTOMETRIC_SEPARATED) TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
  if (p.alpha >= 0) {
    const auto extra = static_cast<uint16_t>(p.alpha);
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (!p.profile.empty()) TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(p.profile.size()), p.profile.data());
  std::vector<uint16_t> map[3];
  if (!p.palette.empty()) {
    for (int c = 0; c < 3; ++c) map[c].assign(size_t{1} << p.bits, 0), map[c][0] = p.palette[c];
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  Bytes bytes;
  for (const unsigned v : p.samples) {
    if (p.bits == 16) {
      const uint16_t wide = static_cast<uint16_t>(v);
      bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&wide), reinterpret_cast<const uint8_t*>(&wide) + 2);
    } else {
      bytes.push_back(static_cast<uint8_t>(v));
    }
  }
  const size_t sampleBytes = p.bits / 8;
  for (uint16_t plane = 0; plane < (p.separatePlanes ? samples : 1); ++plane) {
    EXPECT_EQ(TIFFWriteScanline(tiff, bytes.data() + plane * sampleBytes, 0, plane), 1) << p.what;
  }
  TIFFClose(tiff);
  return ReadFileBytes(path);
}

struct ColourCase {
  TiffPixel pixel;
  Rgb expected;
  int levels;  // how far from the expected colour it may be
};

TEST(TiffDecode, ColoursAreTheOnesViewersShow) {
  const Bytes swapping = test_profiles::RgbSwappingRedAndGreen();
  const Bytes inks = test_profiles::CmykSwappingCyanAndYellow();
  const ColourCase cases[] = {
      {{"16-bit grey: 8450 / 257", PHOTOMETRIC_MINISBLACK, 16, {8450}}, {33, 33, 33}, 0},
      {{"16-bit RGB", PHOTOMETRIC_RGB, 16, {8450, 65535, 32896}}, {33, 255, 128}, 0},
      {{"16-bit grey rounds: 386 / 257 = 1.502", PHOTOMETRIC_MINISBLACK, 16, {386}}, {2, 2, 2}, 0},
      // Over (240, 240, 240): out = fg a + bg (1 - a); 255 * 128/255 + 240 * 127/255 = 247.53.
      {{"unassociated alpha", PHOTOMETRIC_RGB, 8, {255, 0, 0, 128}, EXTRASAMPLE_UNASSALPHA}, {248, 120, 120}, 0},
      {{"16-bit unassociated alpha", PHOTOMETRIC_RGB, 16, {65535, 0, 0, 32768}, EXTRASAMPLE_UNASSALPHA}, {248, 120, 120}, 0},
      // Stored multiplied by alpha: 128 is full red at half alpha; 64 and 32 are 127.5 and 63.75.
      {{"associated alpha", PHOTOMETRIC_RGB, 8, {128, 64, 32, 128}, EXTRASAMPLE_ASSOCALPHA}, {248, 184, 152}, 1},
      {{"16-bit associated alpha", PHOTOMETRIC_RGB, 16, {32768, 16384, 8192, 32768}, EXTRASAMPLE_ASSOCALPHA},
       {248, 184, 152}, 1},
      {{"grey with alpha", PHOTOMETRIC_MINISBLACK, 8, {200, 100}, EXTRASAMPLE_UNASSALPHA}, {224, 224, 224}, 0},
      // Separate planes go through libtiff's RGBA reader, which multiplies unassociated alpha in.
      {{"planes, unassociated alpha", PHOTOMETRIC_RGB, 8, {255, 0, 0, 128}, EXTRASAMPLE_UNASSALPHA, true}, {248, 120, 120}, 1},
      {{"planes, associated alpha", PHOTOMETRIC_RGB, 8, {128, 64, 32, 128}, EXTRASAMPLE_ASSOCALPHA, true}, {248, 184, 152}, 1},
      // Inks without a profile: red = (255 - C)(255 - K) / 255.
      {{"CMYK", PHOTOMETRIC_SEPARATED, 8, {51, 102, 153, 0}}, {204, 153, 102}, 0},
      {{"CMYK with black", PHOTOMETRIC_SEPARATED, 8, {0, 0, 255, 128}}, {127, 127, 0}, 1},
      {{"16-bit CMYK", PHOTOMETRIC_SEPARATED, 16, {0, 65535, 0, 0}}, {255, 0, 255}, 0},
      {{"CMYK planes", PHOTOMETRIC_SEPARATED, 8, {0, 0, 255, 128}, -1, true}, {127, 127, 0}, 1},
      // Through a profile: stored (r, g, b) is sRGB (g, r, b); cyan ink takes blue away, yellow red.
      {{"RGB profile", PHOTOMETRIC_RGB, 8, {200, 50, 10}, -1, false, swapping}, {50, 200, 10}, 1},
      {{"16-bit RGB profile", PHOTOMETRIC_RGB, 16, {51400, 12850, 2570}, -1, false, swapping}, {50, 200, 10}, 1},
      {{"RGB profile, planes", PHOTOMETRIC_RGB, 8, {200, 50, 10}, -1, true, swapping}, {50, 200, 10}, 1},
      {{"palette with an RGB profile", PHOTOMETRIC_PALETTE, 8, {0}, -1, false, swapping, {51400, 12850, 2570}},
       {50, 200, 10}, 1},
      {{"CMYK profile, cyan", PHOTOMETRIC_SEPARATED, 8, {255, 0, 0, 0}, -1, false, inks}, {255, 255, 0}, 2},
      {{"CMYK profile, yellow", PHOTOMETRIC_SEPARATED, 16, {0, 0, 65535, 0}, -1, false, inks}, {0, 255, 255}, 2},
  };
  TempDir dir;
  for (const ColourCase& c : cases) {
    const Rgb got = PixelOf(*converter::DecodeTiff(TiffOf(c.pixel, dir), {}), 0, 0);
    EXPECT_TRUE(std::abs(got.red - c.expected.red) <= c.levels && std::abs(got.green - c.expected.green) <= c.levels &&
                std::abs(got.blue - c.expected.blue) <= c.levels)
        << c.pixel.what << ": got " << got.red << ", " << got.green << ", " << got.blue;
  }
}

TEST(TiffDecode, TransparencyShowsTheChosenBackground) {
  TempDir dir;
  const Rgb got = PixelOf(*converter::DecodeTiff(TiffOf({"", PHOTOMETRIC_RGB, 8, {255, 255, 255, 64}, EXTRASAMPLE_UNASSALPHA}, dir),
                                                 {.background = {0, 0, 128}}),
                          0, 0);
  EXPECT_EQ(got, (Rgb{64, 64, 160}));  // 255 * 64/255 + 128 * 191/255 = 64 + 95.87
}

}  // namespace
