// Wide-gamut pictures: the profile a file carries found from its headers, results that embed it
// (read back by each format's own library), and pictures in the kept profile keeping their numbers.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

#include "Codecs.h"
#include "EmbeddedProfile.h"
#include "Encoders.h"
#include "KeptProfile.h"
#include "PictureRows.h"
#include "TestSupport.h"
#include "WideGamutFiles.h"

namespace {

using converter::Format;
using converter::OutputFormat;
using testing_support::Bytes;
using testing_support::TempDir;

// A picture whose neighbouring pixels differ; 8-bit ones with a table of 256 greens.
std::unique_ptr<imaging::Bitmap> Pattern(int width, int height, int bits) {
  std::vector<imaging::RgbQuad> table;
  // Only 8-bit pictures get a palette: entry i is pure green of level i. Other depths get an empty
  // table.
  for (int i = 0; bits == 8 && i < 256; ++i) table.push_back({0, static_cast<uint8_t>(i), 0, 0});
  auto picture = imaging::Bitmap::Create(width, height, bits, table);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = picture->TopDownRow(y);
    // Bytes per row are width * bits / 8. The value wraps modulo 256, so neighbouring bytes differ
    // by 37 and rows by 101.
    for (int i = 0; i < width * bits / 8; ++i) row[i] = static_cast<uint8_t>(i * 37 + y * 101);
  }
  return picture;
}

Bytes ProfileByItsLibrary(OutputFormat format, const std::string& path) {
  switch (format) {
    case OutputFormat::Png: return wide_gamut::ReadPngWithLibpng(path).icc;
    case OutputFormat::Jpeg: return wide_gamut::JpegProfileByLibjpeg(path);
    case OutputFormat::Webp: return wide_gamut::WebpProfileByDemuxer(path);
    case OutputFormat::Tiff: return wide_gamut::TiffProfileByLibtiff(path);
    // Formats with no outside reader report no profile.
    default: return {};
  }
}

TEST(WideGamut, EveryEncoderEmbedsTheProfileByteForByte) {
  const Bytes p3 = wide_gamut::DisplayP3Like();
  // Over 65519 bytes: two APP2 segments, and a JPEG whose headers pass the probe's first 64 KB.
  const Bytes large = wide_gamut::LargeP3Like(40000);
  // A JPEG APP2 segment holds at most 65519 profile bytes: 65533 bytes of payload less the 14-byte
  // ICC_PROFILE header with its sequence number and count. Being larger forces more than one
  // segment.
  ASSERT_GT(large.size(), 65519u * 1);
  Bytes odd = p3;
  odd.push_back(0);  // an odd length: WebP pads its chunk
  // profile is a reference into p3, large or odd, all of which outlive the loop.
  struct Case {
    const char* what;
    OutputFormat format;
    int quality, bits;
    const Bytes& profile;
  } const cases[] = {
      {"PNG", OutputFormat::Png, 90, 24, p3},
      {"indexed PNG", OutputFormat::Png, 90, 8, p3},
      {"PNG, large profile", OutputFormat::Png, 90, 24, large},
      {"JPEG", OutputFormat::Jpeg, 90, 24, p3},
      {"JPEG, profile in two segments", OutputFormat::Jpeg, 90, 24, large},
      {"lossy WebP", OutputFormat::Webp, 80, 24, p3},
      {"lossless WebP, odd length", OutputFormat::Webp, 100, 24, odd},
      {"TIFF", OutputFormat::Tiff, 90, 24, p3},
      {"indexed TIFF", OutputFormat::Tiff, 90, 8, p3},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case reuses one file name per format, so every write replaces the previous case's file.
    const std::string path = dir.File(std::string("out.") + converter::ExtensionOf(c.format));
    ASSERT_TRUE(converter::WritePicture(path, *Pattern(37, 21, c.bits), c.format, c.quality, c.profile));
    // The profile must come back byte for byte, with no rewriting of its header and no padding.
    EXPECT_EQ(ProfileByItsLibrary(c.format, path), c.profile);
    const converter::PictureHead head = converter::ProbePicture(path);  // our walker
    EXPECT_EQ(head.icc, c.profile);
    const auto decoded = converter::DecodePictureFile(path, {});  // still a sound file
    EXPECT_EQ(decoded->Width(), 37);
    EXPECT_EQ(decoded->Height(), 21);
  }
  // Without one, none is written.
  for (const OutputFormat format : {OutputFormat::Png, OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Tiff}) {
    const std::string path = dir.File(std::string("plain.") + converter::ExtensionOf(format));
    ASSERT_TRUE(converter::WritePicture(path, *Pattern(5, 4, 24), format, 90));
    EXPECT_TRUE(ProfileByItsLibrary(format, path).empty()) << path;
    EXPECT_TRUE(converter::ProbePicture(path).icc.empty()) << path;
  }
}

// A V5 BMP of width x height 24-bit pixels with the profile after them.
Bytes V5BmpWithProfile(int width, int height, const Bytes& profile, uint32_t csType = 0x4D424544) {
  // headerSize 124 makes a V5 info header, whose colour-space and profile fields are set below.
  testing_support::BmpRecipe recipe;
  recipe.headerSize = 124;
  recipe.width = width;
  recipe.height = height;
  // Rows are padded to 4 bytes. Width 300 gives 900 bytes a row, 90000 in all, which puts the
  // profile past 64 KB. Width 3 gives 12 bytes a row.
  recipe.pixels.assign(static_cast<size_t>((width * 3 + 3) / 4 * 4) * height, 0x55);
  Bytes file = testing_support::MakeBmp(recipe);
  const size_t profileAt = file.size();
  file.insert(file.end(), profile.begin(), profile.end());
  // The file size at offset 2 of the 14-byte file header must count the appended profile.
  testing_support::PutU32(file, 2, static_cast<uint32_t>(file.size()));
  // The V5 header starts after the 14-byte file header. Offset 56 in it is the colour-space type,
  // 112 the profile offset and 116 the profile size.
  testing_support::PutU32(file, 14 + 56, csType);
  // The profile offset counts from the start of the info header, not from the start of the file.
  testing_support::PutU32(file, 14 + 112, static_cast<uint32_t>(profileAt - 14));
  testing_support::PutU32(file, 14 + 116, static_cast<uint32_t>(profile.size()));
  return file;
}

TEST(WideGamut, TheProbeFindsABmpProfileAfterItsPixels) {
  const Bytes p3 = wide_gamut::DisplayP3Like();
  TempDir dir;
  const std::string path = dir.File("wide.bmp");
  testing_support::WriteFileBytes(path, V5BmpWithProfile(300, 100, p3));  // the profile lies past 64 KB
  EXPECT_EQ(converter::ProbePicture(path).icc, p3);
  testing_support::WriteFileBytes(path, V5BmpWithProfile(3, 2, p3));
  EXPECT_EQ(converter::ProbePicture(path).icc, p3);
  testing_support::WriteFileBytes(path, V5BmpWithProfile(3, 2, p3, 0x73524742));  // 'sRGB'
  EXPECT_TRUE(converter::ProbePicture(path).icc.empty());
}

// A PNG chunk with its check sum.
Bytes PngChunk(const char* type, const Bytes& data) {
  Bytes chunk(8);
  // PutU32 also writes BMP's little-endian fields, so the length is swapped into PNG's big-endian
  // order.
  testing_support::PutU32(chunk, 0, __builtin_bswap32(static_cast<uint32_t>(data.size())));
  std::memcpy(&chunk[4], type, 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // PNG's CRC covers the type and data, not the length field.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, &chunk[4], static_cast<uInt>(4 + data.size())));
  chunk.resize(chunk.size() + 4);
  testing_support::PutU32(chunk, chunk.size() - 4, __builtin_bswap32(crc));
  return chunk;
}

Bytes Deflated(const Bytes& bytes) {
  // compressBound gives a safe upper size. The output is then cut to what compress actually wrote,
  // a zlib stream as iCCP expects.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  Bytes out(size);
  compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

// A PNG's start: signature, IHDR of 1 x 1 RGB, the chunk, then IDAT begins.
Bytes PngStartWith(const Bytes& chunk) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // IHDR data: width 1, height 1, 8 bits, colour type 2 (RGB), then default compression, filter
  // and interlace. Signature and IHDR together take 33 bytes, the offset the tests use for the
  // next chunk.
  const Bytes ihdr = PngChunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  png.insert(png.end(), ihdr.begin(), ihdr.end());
  png.insert(png.end(), chunk.begin(), chunk.end());
  // A filter byte 0 and one RGB pixel, matching the 1 x 1 IHDR. No IEND follows, since only the
  // headers are walked.
  const Bytes idat = PngChunk("IDAT", Deflated({0, 1, 2, 3}));
  png.insert(png.end(), idat.begin(), idat.end());
  return png;
}

Bytes IccpData(const Bytes& deflated) {
  // Keyword "ICC", its null terminator, then compression method 0.
  Bytes data = {'I', 'C', 'C', 0, 0};
  data.insert(data.end(), deflated.begin(), deflated.end());
  return data;
}

TEST(WideGamut, DamagedOrUnusableProfilesAreNone) {
  const Bytes p3 = wide_gamut::DisplayP3Like();
  Bytes badSum = PngStartWith(PngChunk("iCCP", IccpData(Deflated(p3))));
  // The iCCP chunk starts at 33, and byte 20 of it is inside the deflated stream. Flipping that
  // byte makes the stored CRC wrong while the layout stays intact.
  badSum[33 + 20] ^= 1;  // a byte of the iCCP's data
  Bytes cut = Deflated(p3);
  cut.resize(cut.size() / 2);
  // Data {0, 0} is an empty keyword followed directly by the method byte.
  const Bytes noKeyword = PngStartWith(PngChunk("iCCP", Bytes{0, 0}));
  Bytes wrongLength = p3;
  wrongLength.push_back(0);  // one byte more than its header says
  Bytes srgbFirst = PngStartWith(PngChunk("sRGB", {0}));
  const Bytes iccp = PngChunk("iCCP", IccpData(Deflated(p3)));
  // The sRGB chunk takes 8 + 1 + 4 = 13 bytes, so 33 + 13 places iCCP right after it.
  srgbFirst.insert(srgbFirst.begin() + 33 + 13, iccp.begin(), iccp.end());  // after sRGB, before IDAT
  struct Case {
    const char* what;
    Format format;
    Bytes file;
  } const cases[] = {
      {"PNG iCCP, sound", Format::Png, PngStartWith(PngChunk("iCCP", IccpData(Deflated(p3))))},
      {"PNG iCCP whose check sum fails", Format::Png, badSum},
      {"PNG iCCP whose stream ends early", Format::Png, PngStartWith(PngChunk("iCCP", IccpData(cut)))},
      {"PNG iCCP without a keyword", Format::Png, noKeyword},
      {"PNG iCCP longer than its header says", Format::Png, PngStartWith(PngChunk("iCCP", IccpData(Deflated(wrongLength))))},
      {"PNG iCCP after an sRGB chunk, which libpng then ignores", Format::Png, srgbFirst},
      {"PNG iCCP inflating past the largest profile", Format::Png,
       PngStartWith(PngChunk("iCCP", IccpData(Deflated(Bytes(converter::kMaxProfileBytes + 1, 7)))))},
      {"PNG without iCCP", Format::Png, PngStartWith(PngChunk("tEXt", {'a', 0, 'b'}))},
      {"BMP V5 with an empty profile", Format::Bmp, V5BmpWithProfile(3, 2, {})},
  };
  for (const Case& c : cases) {
    const converter::ProfileFind found = converter::FindEmbeddedProfile(c.format, c.file);
    EXPECT_FALSE(found.needsMore) << c.what;
    // Only the first case holds a usable profile. Every other case must give none without asking
    // for more bytes.
    EXPECT_EQ(found.icc, &c == &cases[0] ? p3 : Bytes{}) << c.what;
  }
}

TEST(WideGamut, AWalkCutShortAsksForMore) {
  const Bytes p3 = wide_gamut::DisplayP3Like();
  TempDir dir;
  struct Case {
    Format format;
    OutputFormat output;
  } const cases[] = {
      {Format::Png, OutputFormat::Png},
      {Format::Jpeg, OutputFormat::Jpeg},
      {Format::Webp, OutputFormat::Webp},
      {Format::Tiff, OutputFormat::Tiff},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File(std::string("cut.") + converter::ExtensionOf(c.output));
    ASSERT_TRUE(converter::WritePicture(path, *Pattern(9, 9, 24), c.output, 90, p3));
    const Bytes file = testing_support::ReadFileBytes(path);
    // 40 bytes end before or inside the profile in every format written here, so the walk can only
    // stop short.
    const auto start = std::span(file).first(40);  // inside the profile or before it
    const converter::ProfileFind found = converter::FindEmbeddedProfile(c.format, start);
    EXPECT_TRUE(found.needsMore) << path;
    EXPECT_TRUE(found.icc.empty()) << path;
    // The whole file at hand, the same start finds it.
    EXPECT_EQ(converter::ReadEmbeddedProfile(path, c.format, start, false), p3) << path;
    // With the last argument true, these same files yield no profile.
    EXPECT_TRUE(converter::ReadEmbeddedProfile(path, c.format, start, true).empty()) << path;
  }
}

Bytes ThroughPictureRows(const Bytes& icc, const Bytes& rgb, const Bytes& kept) {
  converter::ColourSource source;
  source.icc = icc;
  // One row, rgb.size() / 3 pixels wide. The picture's colour is set to source.icc, and
  // keptProfile chooses which profile is left unconverted.
  converter::PictureRows rows(static_cast<int64_t>(rgb.size() / 3), 1, converter::SampleLayout::Rgb, 8,
                              {.keptProfile = kept}, source);
  rows.Put(0, rgb.data());
  const auto picture = rows.Take();
  Bytes out;
  for (size_t x = 0; x < rgb.size() / 3; ++x) {
    // The picture's rows store each pixel as B, G, R, so the bytes are put back into RGB order.
    const uint8_t* bgr = picture->TopDownRow(0) + 3 * x;
    out.insert(out.end(), {bgr[2], bgr[1], bgr[0]});
  }
  return out;
}

TEST(WideGamut, PicturesInTheKeptProfileKeepTheirNumbers) {
  const Bytes p3 = wide_gamut::DisplayP3Like(), adobe = wide_gamut::AdobeRgbLike();
  const Bytes rgb = {200, 100, 50, 30, 160, 90, 255, 0, 0};
  // Converting P3 numbers to sRGB must change them, or the equality on the next line would prove
  // nothing.
  ASSERT_NE(wide_gamut::ToSrgb(p3, rgb), rgb);  // so that keeping shows
  EXPECT_EQ(ThroughPictureRows(p3, rgb, p3), rgb);
  // A picture in a different profile is still converted to sRGB, even when a kept profile is
  // given.
  EXPECT_EQ(ThroughPictureRows(adobe, rgb, p3), wide_gamut::ToSrgb(adobe, rgb));
  EXPECT_EQ(ThroughPictureRows(p3, rgb, {}), wide_gamut::ToSrgb(p3, rgb)) << "kept only when the caller says so";
}

TEST(WideGamut, TheResultKeepsAProfileOnlyWhenEveryPictureHasThatOne) {
  const Bytes p3 = wide_gamut::DisplayP3Like(), adobe = wide_gamut::AdobeRgbLike(), srgb = wide_gamut::Srgb();
  const Bytes garbage(600, 0x42), grey = wide_gamut::Grey();
  struct Case {
    const char* what;
    std::vector<Bytes> pictures;
    Bytes kept;
  } const cases[] = {
      {"two alike", {p3, p3}, p3},
      {"one", {adobe}, adobe},
      {"one without", {p3, p3, {}}, {}},
      {"the first without", {{}, p3}, {}},
      {"two different", {p3, adobe}, {}},
      {"sRGB in all but name", {srgb, srgb}, {}},
      {"damaged", {garbage, garbage}, {}},
      {"grey", {grey, grey}, {}},
      {"none at all", {{}, {}}, {}},
      {"no pictures", {}, {}},
  };
  for (const Case& c : cases) {
    converter::CommonProfile common;
    // Empty profiles are added like the others: a single empty one prevents keeping anything.
    for (const Bytes& icc : c.pictures) common.Add(icc);
    // Expected results: only identical RGB profiles are kept. sRGB, grey, unreadable bytes, any
    // mismatch, any missing profile and an empty list all give none.
    EXPECT_EQ(common.ToKeep(), c.kept) << c.what;
  }
}

}  // namespace
