#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "Codecs.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::ReadFileBytes;
using testing_support::TempDir;

struct TiffRecipe {
  const char* what;
  uint32_t width, height;
  uint16_t orientation;
  uint32_t rowsPerStrip;  // 0: tiled, 16 x 16
  uint16_t samples;       // 3: RGB, 4: RGB with (unassociated) alpha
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
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, r.orientation);
  if (r.samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  auto value = [&](uint32_t x, uint32_t y, uint32_t s) { return static_cast<uint8_t>(x * 7 + y * 29 + s * 83); };
  if (r.rowsPerStrip > 0) {
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, r.rowsPerStrip);
    std::vector<uint8_t> row(size_t{r.width} * r.samples);
    for (uint32_t y = 0; y < r.height; ++y) {
      for (uint32_t x = 0; x < r.width; ++x)
        for (uint32_t s = 0; s < r.samples; ++s) row[x * r.samples + s] = value(x, y, s);
      ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
  } else {
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, 16);
    std::vector<uint8_t> tile(16 * 16 * size_t{r.samples});
    for (uint32_t ty = 0; ty < r.height; ty += 16) {
      for (uint32_t tx = 0; tx < r.width; tx += 16) {
        for (uint32_t y = 0; y < 16; ++y)
          for (uint32_t x = 0; x < 16; ++x)
            for (uint32_t s = 0; s < r.samples; ++s) tile[(y * 16 + x) * r.samples + s] = value(tx + x, ty + y, s);
        ASSERT_GE(TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0), 0);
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
  };
  TempDir dir;
  for (const TiffRecipe& r : recipes) {
    WriteTiff(dir.File("t.tif"), r);
    const Bytes file = ReadFileBytes(dir.File("t.tif"));
    const auto whole = converter::DecodeTiff(file, SIZE_MAX);
    ASSERT_TRUE(whole) << r.what;
    for (const size_t bandBytes : {size_t{1}, size_t{16 * 23 * 4 * 2}}) {  // one strip or tile row a band, or more
      const auto banded = converter::DecodeTiff(file, bandBytes);
      ASSERT_EQ(banded->Width(), whole->Width()) << r.what;
      ASSERT_EQ(banded->Height(), whole->Height()) << r.what;
      for (int32_t y = 0; y < whole->Height(); ++y) {
        ASSERT_EQ(0, std::memcmp(banded->MemoryRow(y), whole->MemoryRow(y), 3 * size_t(whole->Width())))
            << r.what << ", band of " << bandBytes << " bytes, memory row " << y;
      }
    }
  }
}

}  // namespace
