// Upright JPEGs go to the converter's BMP band by band: every kind of JPEG gives the bytes of the
// whole-picture decode written by the imaging library's BMP writer, and a damaged one leaves no file.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "BmpBandFile.h"
#include "BmpConversion.h"
#include "BmpFileWriter.h"
#include "Codecs.h"
#include "PictureBands.h"
#include "TestProfiles.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;

// One kind of JPEG to build and convert, with the route ConvertToBmp must report. Designated
// initializers set only what differs from a subsampled YCbCr baseline picture given as RGB.
struct JpegKind {
  const char* name;
  int width, height;
  J_COLOR_SPACE given = JCS_RGB;   // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK samples
  J_COLOR_SPACE stored = JCS_YCbCr;
  bool subsampled = true;          // chroma at half size both ways (libjpeg's default)
  bool progressive = false;
  bool adobe = false;
  Bytes icc = {};
  int orientation = 1;
  converter::ConvertRoute route = converter::ConvertRoute::Bands;
};

void WriteIcc(jpeg_compress_struct& cinfo, const Bytes& icc) {
  // The profile follows the ICC_PROFILE identifier in a single APP2 marker, as the first of one
  // chunk.
  Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  payload.insert(payload.end(), icc.begin(), icc.end());
  jpeg_write_marker(&cinfo, JPEG_APP0 + 2, payload.data(), static_cast<unsigned>(payload.size()));
}

void WriteOrientation(jpeg_compress_struct& cinfo, int orientation) {
  // An APP1 Exif payload in which only the orientation byte varies. MakeJpeg writes it only when
  // the orientation is not 1.
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                      0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0};
  jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
}

// A JPEG of diagonal stripes, different in every component, so that a row out of place shows.
Bytes MakeJpeg(const JpegKind& kind) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  const int components = kind.given == JCS_GRAYSCALE ? 1 : kind.given == JCS_CMYK ? 4 : 3;
  cinfo.image_width = kind.width;
  cinfo.image_height = kind.height;
  cinfo.input_components = components;
  cinfo.in_color_space = kind.given;
  // The input colour space and component count must be set before jpeg_set_defaults, which derives
  // its choices from them. jpeg_set_colorspace then picks the stored space and resets the
  // component table.
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, kind.stored);
  cinfo.write_Adobe_marker = kind.adobe ? TRUE : FALSE;
  if (!kind.subsampled) {
    // This must come after jpeg_set_colorspace, which would otherwise replace these factors with
    // its own.
    for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  if (kind.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts markers only after jpeg_start_compress and before the first scanline, which is
  // why they are written here.
  if (!kind.icc.empty()) WriteIcc(cinfo, kind.icc);
  if (kind.orientation != 1) WriteOrientation(cinfo, kind.orientation);
  std::vector<JSAMPLE> row(size_t(kind.width) * components);
  for (int y = 0; y < kind.height; ++y) {
    for (int x = 0; x < kind.width; ++x) {
      // Each component gets its own slopes and offset: at x = 1, y = 2, component 0 is 3 + 10 = 13
      // and component 1 is 4 + 8 + 60 = 72.
      for (int c = 0; c < components; ++c) row[size_t(x) * components + c] = JSAMPLE((x * (3 + c) + y * (5 - c) + 60 * c) & 255);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The buffer jpeg_mem_dest allocated is copied out and then released with free.
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// The whole-picture decode, written by the imaging library's writer.
Bytes WholeBmp(const Bytes& jpeg, const std::string& path) {
  const auto picture = converter::DecodeJpeg(jpeg, {});
  EXPECT_TRUE(imaging::WriteBmpFile(path, imaging::InfoHeaderOf(*picture), {}, picture->Bits()));
  return testing_support::ReadFileBytes(path);
}

std::vector<std::string> FilesIn(const testing_support::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  return names;
}

TEST(JpegBands, EveryKindGivesTheBytesOfTheWholePicture) {
  using converter::ConvertRoute;
  const Bytes rgbProfile = test_profiles::RgbSwappingRedAndGreen();
  const Bytes cmykProfile = test_profiles::CmykSwappingCyanAndYellow();
  const Bytes greyProfile = test_profiles::GreyWithGamma(1.8);
  const JpegKind kinds[] = {
      {.name = "baseline, odd size", .width = 37, .height = 23},
      {.name = "full-size chroma", .width = 40, .height = 19, .subsampled = false},
      {.name = "progressive", .width = 33, .height = 41, .progressive = true},
      {.name = "one row", .width = 29, .height = 1},
      {.name = "one column", .width = 1, .height = 31},
      {.name = "grey", .width = 21, .height = 17, .given = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE},
      {.name = "grey with a profile", .width = 21, .height = 17, .given = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE,
       .icc = greyProfile},
      {.name = "RGB with a profile", .width = 26, .height = 18, .icc = rgbProfile},
      {.name = "CMYK", .width = 19, .height = 13, .given = JCS_CMYK, .stored = JCS_CMYK},
      {.name = "CMYK, Adobe", .width = 19, .height = 13, .given = JCS_CMYK, .stored = JCS_CMYK, .adobe = true},
      {.name = "YCCK, Adobe, progressive", .width = 22, .height = 27, .given = JCS_CMYK, .stored = JCS_YCCK,
       .progressive = true, .adobe = true},
      {.name = "CMYK with a profile", .width = 19, .height = 13, .given = JCS_CMYK, .stored = JCS_CMYK,
       .icc = cmykProfile},
      {.name = "turned a quarter", .width = 23, .height = 15, .orientation = 6, .route = ConvertRoute::Whole},
      {.name = "mirrored", .width = 23, .height = 15, .orientation = 2, .route = ConvertRoute::Whole},
  };
  for (const JpegKind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    testing_support::TempDir dir;
    const Bytes jpeg = MakeJpeg(kind);
    testing_support::WriteFileBytes(dir.File("in.jpg"), jpeg);
    const Bytes whole = WholeBmp(jpeg, dir.File("whole.bmp"));
    // Upright JPEGs must take the band route and oriented ones the whole-picture route. Either
    // way, the file must hold exactly the bytes of the whole decode.
    EXPECT_EQ(converter::ConvertToBmp(dir.File("in.jpg"), dir.File("in.bmp"), {}), kind.route);
    EXPECT_EQ(testing_support::ReadFileBytes(dir.File("in.bmp")), whole);
    if (kind.route == ConvertRoute::Whole) continue;
    for (const size_t bandBytes : {size_t{1}, size_t{700}}) {  // a row at a time; a few rows, the last band short
      SCOPED_TRACE(bandBytes);
      converter::BmpBandFile bands(dir.File("bands.bmp"));
      ASSERT_TRUE(converter::DecodeJpegInBands(jpeg, {}, bands, bandBytes));
      // Commit follows only a successful decode. The committed file must then match the
      // whole-picture bytes for either band size.
      bands.Commit();
      EXPECT_EQ(testing_support::ReadFileBytes(dir.File("bands.bmp")), whole);
    }
  }
}

TEST(JpegBands, DataCutShortFailsAndLeavesNoFile) {
  testing_support::TempDir dir;
  const Bytes jpeg = MakeJpeg({.name = "cut", .width = 64, .height = 64});
  // Only the first half is kept, so the data stops partway through the picture.
  testing_support::WriteFileBytes(dir.File("in.jpg"), Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
  try {
    converter::ConvertToBmp(dir.File("in.jpg"), dir.File("in.bmp"), {});
    ADD_FAILURE() << "a JPEG cut in the middle was converted";
  } catch (const converter::DecodeError& error) {
    // The converter's prefix is followed by libjpeg's own message.
    EXPECT_STREQ(error.what(), "damaged JPEG data: Premature end of JPEG file");
  }
  // After the failure only the input remains: there is no in.bmp and no part-written file.
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"in.jpg"});
}

}  // namespace
