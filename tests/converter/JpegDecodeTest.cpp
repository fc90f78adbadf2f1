#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Codecs.h"
#include "JpegMarkers.h"
#include "TestProfiles.h"
#include "TestSupport.h"

namespace {

using testing_support::Bytes;
using testing_support::PixelOf;
using testing_support::Rgb;

constexpr int kPatch = 8;  // one JPEG block: a flat patch survives compression almost exactly

struct Marker {
  int code;  // JPEG_APP0 + n
  Bytes payload;
};

struct JpegRecipe {
  int columns = 1, rows = 1;                // of patches
  J_COLOR_SPACE given = JCS_RGB;            // JCS_RGB or JCS_CMYK samples
  J_COLOR_SPACE stored = JCS_YCbCr;         // what the file holds
  bool adobe = false;                       // an APP14 Adobe marker
  std::vector<std::vector<int>> patches;    // row by row, one colour of `given` each
  std::vector<Marker> markers = {};
};

// A JPEG of flat patches, every component at full resolution, at the best quality.
Bytes CompressJpeg(const JpegRecipe& r) {
  const int components = r.given == JCS_CMYK ? 4 : 3;
  const int width = r.columns * kPatch, height = r.rows * kPatch;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = r.given;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, r.stored);
  cinfo.write_Adobe_marker = r.adobe ? TRUE : FALSE;
  jpeg_set_quality(&cinfo, 100, TRUE);
  for (int c = 0; c < cinfo.num_components; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  for (const Marker& m : r.markers) {
    jpeg_write_marker(&cinfo, m.code, m.payload.data(), static_cast<unsigned>(m.payload.size()));
  }
  std::vector<JSAMPLE> row(size_t(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::vector<int>& colour = r.patches[size_t(y / kPatch * r.columns + x / kPatch)];
      for (int c = 0; c < components; ++c) row[size_t(x) * components + c] = static_cast<JSAMPLE>(colour[c]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  Bytes file(buffer, buffer + size);
  std::free(buffer);
  return file;
}

// The centre of patch (column, row) of a decoded picture.
Rgb PatchColour(const imaging::Bitmap& picture, int column, int row) {
  return PixelOf(picture, column * kPatch + kPatch / 2, row * kPatch + kPatch / 2);
}

std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.red) + ", " + std::to_string(c.green) + ", " + std::to_string(c.blue) + ")";
}

testing::AssertionResult Near(const Rgb& got, const Rgb& expected, int levels) {
  if (std::abs(got.red - expected.red) <= levels && std::abs(got.green - expected.green) <= levels &&
      std::abs(got.blue - expected.blue) <= levels) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "got " << Text(got) << ", expected " << Text(expected);
}

// APP2 "ICC_PROFILE" pieces of a profile: piece `sequence` of `count`.
Marker IccPiece(const Bytes& profile, size_t from, size_t to, int sequence, int count) {
  Bytes payload = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
  payload.push_back(static_cast<uint8_t>(sequence));
  payload.push_back(static_cast<uint8_t>(count));
  payload.insert(payload.end(), profile.begin() + from, profile.begin() + to);
  return {JPEG_APP0 + 2, payload};
}

// An APP1 EXIF block (big-endian TIFF) with only the orientation tag.
Marker ExifOrientation(int orientation) {
  return {JPEG_APP0 + 1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,  // TIFF header, IFD at 8
                          0, 1,                                                  // one entry
                          0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, uint8_t(orientation), 0, 0,  // SHORT, count 1
                          0, 0, 0, 0}};
}

// Ink amounts (C, M, Y, K) as patches and the colours the plain rule gives them, worked out by hand:
// R = (255 - C)(255 - K) / 255, and so on.
struct InkCase {
  std::vector<int> inks;
  Rgb expected;
};
const InkCase kInks[] = {
    {{0, 0, 0, 0}, {255, 255, 255}},    {{255, 0, 0, 0}, {0, 255, 255}},   {{0, 255, 0, 0}, {255, 0, 255}},
    {{0, 0, 255, 0}, {255, 255, 0}},    {{0, 0, 0, 255}, {0, 0, 0}},       {{0, 128, 0, 64}, {191, 95, 191}},
    {{51, 102, 153, 0}, {204, 153, 102}},
};

std::vector<std::vector<int>> InkPatches(bool inverted) {
  std::vector<std::vector<int>> patches;
  for (const InkCase& ink : kInks) {
    std::vector<int> stored = ink.inks;
    if (inverted) {
      for (int& v : stored) v = 255 - v;
    }
    patches.push_back(stored);
  }
  return patches;
}

TEST(JpegDecode, InksBecomeTheColoursOfThePlainRule) {
  struct Case {
    const char* what;
    J_COLOR_SPACE stored;
    bool adobe;  // Adobe's files store 255 - ink
  };
  const Case cases[] = {
      {"CMYK with an Adobe marker (inverted)", JCS_CMYK, true},
      {"CMYK without an Adobe marker (ink amounts)", JCS_CMYK, false},
      {"YCCK with an Adobe marker (inverted)", JCS_YCCK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int columns = static_cast<int>(std::size(kInks));
    const Bytes file = CompressJpeg({columns, 1, JCS_CMYK, c.stored, c.adobe, InkPatches(c.adobe)});
    const auto picture = converter::DecodeJpeg(file, {});
    ASSERT_EQ(picture->Width(), columns * kPatch);
    for (int i = 0; i < columns; ++i) EXPECT_TRUE(Near(PatchColour(*picture, i, 0), kInks[i].expected, 3)) << "patch " << i;
  }
}

// With an embedded CMYK profile the profile decides, not the rule: cyan ink takes away blue here.
TEST(JpegDecode, InksGoThroughTheirEmbeddedProfile) {
  const Bytes profile = test_profiles::CmykSwappingCyanAndYellow();
  ASSERT_LT(profile.size(), 65000u);
  const std::vector<std::vector<int>> inks = {{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}};
  const Rgb expected[] = {{255, 255, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}, {0, 0, 0}};
  for (const bool adobe : {true, false}) {
    SCOPED_TRACE(adobe ? "Adobe, inverted" : "ink amounts");
    std::vector<std::vector<int>> stored = inks;
    for (auto& patch : stored) {
      for (int& v : patch) v = adobe ? 255 - v : v;
    }
    const Bytes file = CompressJpeg({5, 1, JCS_CMYK, JCS_CMYK, adobe, stored, {IccPiece(profile, 0, profile.size(), 1, 1)}});
    const auto picture = converter::DecodeJpeg(file, {});
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Near(PatchColour(*picture, i, 0), expected[i], 4)) << "patch " << i;
  }
}

// A profile that exchanges red and green, in two APP2 pieces: the colours come out exchanged back,
// whatever order the pieces are in; a set with a piece missing is ignored.
TEST(JpegDecode, RgbGoesThroughItsProfileJoinedFromPieces) {
  const Bytes profile = test_profiles::RgbSwappingRedAndGreen();
  const size_t half = profile.size() / 2;
  const std::vector<std::vector<int>> stored = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 60, 30}, {255, 255, 255}};
  const Rgb swapped[] = {{0, 255, 0}, {255, 0, 0}, {0, 0, 255}, {60, 200, 30}, {255, 255, 255}};
  const Rgb asStored[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 60, 30}, {255, 255, 255}};
  struct Case {
    const char* what;
    std::vector<Marker> pieces;
    const Rgb* expected;
  };
  const Case cases[] = {
      {"two pieces in order", {IccPiece(profile, 0, half, 1, 2), IccPiece(profile, half, profile.size(), 2, 2)}, swapped},
      {"two pieces out of order", {IccPiece(profile, half, profile.size(), 2, 2), IccPiece(profile, 0, half, 1, 2)}, swapped},
      {"the second piece missing", {IccPiece(profile, 0, half, 1, 2)}, asStored},
      {"no profile", {}, asStored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes file = CompressJpeg({5, 1, JCS_RGB, JCS_YCbCr, false, stored, c.pieces});
    const auto picture = converter::DecodeJpeg(file, {});
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Near(PatchColour(*picture, i, 0), c.expected[i], 3)) << "patch " << i;
  }
}

// How the pieces of a profile are put together, on marker segments alone.
TEST(JpegDecode, ProfilePiecesJoinOnlyAsAWholeSet) {
  const Bytes ab = {'a', 'b'}, cd = {'c', 'd'};
  struct Case {
    const char* what;
    std::vector<Marker> pieces;
    std::string joined;
  };
  const Case cases[] = {
      {"one piece", {IccPiece(ab, 0, 2, 1, 1)}, "ab"},
      {"in order", {IccPiece(ab, 0, 2, 1, 2), IccPiece(cd, 0, 2, 2, 2)}, "abcd"},
      {"out of order", {IccPiece(cd, 0, 2, 2, 2), IccPiece(ab, 0, 2, 1, 2)}, "abcd"},
      {"a piece missing", {IccPiece(cd, 0, 2, 2, 2)}, ""},
      {"a piece twice", {IccPiece(ab, 0, 2, 1, 2), IccPiece(ab, 0, 2, 1, 2)}, ""},
      {"counts that disagree", {IccPiece(ab, 0, 2, 1, 2), IccPiece(cd, 0, 2, 2, 3)}, ""},
      {"a piece numbered 0", {IccPiece(ab, 0, 2, 0, 1)}, ""},
      {"one piece too many", {IccPiece(ab, 0, 2, 1, 1), IccPiece(cd, 0, 2, 2, 1)}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes file = {0xFF, 0xD8};
    for (const Marker& m : c.pieces) {
      const size_t length = m.payload.size() + 2;
      file.insert(file.end(), {0xFF, uint8_t(m.code), uint8_t(length >> 8), uint8_t(length)});
      file.insert(file.end(), m.payload.begin(), m.payload.end());
    }
    file.insert(file.end(), {0xFF, 0xDA, 0, 2});
    const converter::JpegMarkers markers = converter::ReadJpegMarkers(file);
    EXPECT_EQ(std::string(markers.icc.begin(), markers.icc.end()), c.joined);
  }
}

// A picture of 4 x 2 patches A..H, and where each orientation shows them, worked out from the
// EXIF definitions (row 0 is the top, the right, the bottom or the left; column 0 the left, ...).
TEST(JpegDecode, EveryExifOrientationStandsUpright) {
  const std::vector<std::vector<int>> colours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255}, {255, 255, 0},
                                                 {255, 0, 255}, {0, 255, 255}, {0, 0, 0},   {255, 255, 255}};
  struct Case {
    int orientation;
    std::vector<std::string> upright;  // rows of patch letters, top first
  };
  const Case cases[] = {
      {1, {"ABCD", "EFGH"}}, {2, {"DCBA", "HGFE"}}, {3, {"HGFE", "DCBA"}}, {4, {"EFGH", "ABCD"}},
      {5, {"AE", "BF", "CG", "DH"}}, {6, {"EA", "FB", "GC", "HD"}}, {7, {"HD", "GC", "FB", "EA"}},
      {8, {"DH", "CG", "BF", "AE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    const Bytes file = CompressJpeg({4, 2, JCS_RGB, JCS_YCbCr, false, colours, {ExifOrientation(c.orientation)}});
    const int columns = static_cast<int>(c.upright[0].size()), rows = static_cast<int>(c.upright.size());
    const converter::PictureHead head = converter::ProbeJpeg(file);
    EXPECT_EQ(head.width, columns * kPatch);
    EXPECT_EQ(head.height, rows * kPatch);
    const auto picture = converter::DecodeJpeg(file, {});
    ASSERT_EQ(picture->Width(), columns * kPatch);
    ASSERT_EQ(picture->Height(), rows * kPatch);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < columns; ++column) {
        const std::vector<int>& colour = colours[size_t(c.upright[row][column] - 'A')];
        EXPECT_TRUE(Near(PatchColour(*picture, column, row), {colour[0], colour[1], colour[2]}, 3))
            << "patch " << column << ", " << row;
      }
    }
  }
}

}  // namespace
