// The band encoders: rows handed over in bands of uneven sizes come back as the same pixels from
// each format's own library; JPEG is byte for byte TurboJPEG's whole-picture encoding; a PNG large
// enough to be deflated in pieces on several threads is still one sound zlib stream.

#include <QImage>
#include <gtest/gtest.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "BandEncoder.h"
#include "Codecs.h"
#include "TestSupport.h"

namespace {

using converter::EncodeSettings;
using converter::OutputFormat;
using testing_support::Bytes;
using testing_support::Rgb;
using testing_support::TempDir;

// The test picture, by hand: colour numbers in which neighbours differ, and a table whose entries
// all differ, indexed by a diagonal pattern.
imaging::RgbQuad TableEntry(int i) {
  return {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3 + 11), 0};
}
int IndexAt(int x, int y, int bits) { return (x * 3 + y * 5) % (1 << bits); }
Rgb ExpectedColour(int x, int y, int bits) {
  if (bits == 24) return {(x * 40 + y * 3) & 255, (y * 50 + x) & 255, (x * y * 7 + 1) & 255};
  const imaging::RgbQuad c = TableEntry(IndexAt(x, y, bits));
  return {c.red, c.green, c.blue};
}

// The picture's rows, top-down, as the encoders take them, each `stride` bytes apart (more than a
// row needs, so that a mix-up of the two shows).
struct Rows {
  std::vector<uint8_t> bytes;
  ptrdiff_t stride = 0;
};
Rows MakeRows(int width, int height, int bits) {
  Rows rows;
  rows.stride = static_cast<ptrdiff_t>((width * bits + 7) / 8 + 5);
  rows.bytes.assign(static_cast<size_t>(rows.stride * height), 0xA5);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = &rows.bytes[static_cast<size_t>(rows.stride * y)];
    if (bits == 24) {
      for (int x = 0; x < width; ++x) {
        const Rgb c = ExpectedColour(x, y, bits);
        row[3 * x] = static_cast<uint8_t>(c.blue);
        row[3 * x + 1] = static_cast<uint8_t>(c.green);
        row[3 * x + 2] = static_cast<uint8_t>(c.red);
      }
      continue;
    }
    std::memset(row, 0, static_cast<size_t>((width * bits + 7) / 8));
    for (int x = 0; x < width; ++x) {  // the leftmost pixel in the high bits
      row[x * bits / 8] |= static_cast<uint8_t>(IndexAt(x, y, bits) << (8 - bits - x * bits % 8));
    }
  }
  return rows;
}

EncodeSettings SettingsOf(OutputFormat format, int width, int height, int bits, int quality = 90) {
  EncodeSettings settings;
  settings.width = width;
  settings.height = height;
  settings.format = format;
  settings.quality = quality;
  settings.bitsPerPixel = bits;
  for (int i = 0; bits <= 8 && i < (1 << bits); ++i) settings.palette.push_back(TableEntry(i));
  return settings;
}

// Writes the rows in bands of 1 row, 7 rows and the rest.
bool WriteInUnevenBands(const std::string& path, const EncodeSettings& settings, const Rows& rows) {
  const auto encoder = converter::OpenEncoder(path, settings);
  if (!encoder) return false;
  int32_t at = 0;
  for (const int32_t count : {1, 7, settings.height - 8}) {
    encoder->WriteRows(&rows.bytes[static_cast<size_t>(rows.stride * at)], rows.stride, count);
    at += count;
  }
  return encoder->Finish();
}

constexpr int kBitsCases[] = {1, 2, 4, 8, 24};
constexpr int kWidths[] = {1, 3, 13, 37};
constexpr int kHeight = 20;

TEST(BandEncoder, LosslessFormatsGiveBackEveryPixelOfEveryDepthAndWidth) {
  struct Format {
    OutputFormat format;
    int quality;
    bool keepsIndices;
  } const formats[] = {{OutputFormat::Png, 90, true}, {OutputFormat::Tiff, 90, true}, {OutputFormat::Webp, 100, false}};
  TempDir dir;
  for (const Format& f : formats) {
    for (const int bits : kBitsCases) {
      for (const int width : kWidths) {
        const std::string path = dir.File(std::string("out.") + converter::ExtensionOf(f.format));
        SCOPED_TRACE(path + ", " + std::to_string(bits) + " bits, " + std::to_string(width) + " wide");
        ASSERT_TRUE(WriteInUnevenBands(path, SettingsOf(f.format, width, kHeight, bits, f.quality), MakeRows(width, kHeight, bits)));
        EXPECT_EQ(converter::ProbePicture(path).bitsPerPixel <= 8, f.keepsIndices && bits <= 8);
        const auto decoded = converter::DecodePictureFile(path, {});
        ASSERT_EQ(decoded->Width(), width);
        ASSERT_EQ(decoded->Height(), kHeight);
        for (int y = 0; y < kHeight; ++y) {
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(testing_support::PixelOf(*decoded, x, y), ExpectedColour(x, y, bits)) << x << "," << y;
          }
        }
      }
    }
  }
}

// TurboJPEG's whole-picture encoding of the expected colours, as results were written before.
Bytes TurboJpegOf(int width, int height, int bits, int quality) {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = ExpectedColour(x, y, bits);
      bgr.insert(bgr.end(), {static_cast<uint8_t>(c.blue), static_cast<uint8_t>(c.green), static_cast<uint8_t>(c.red)});
    }
  }
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const bool made = tjCompress2(handle, bgr.data(), width, 0, height, TJPF_BGR, &jpeg, &size, TJSAMP_420, quality,
                                TJFLAG_ACCURATEDCT) == 0;
  Bytes bytes = made ? Bytes(jpeg, jpeg + size) : Bytes{};
  tjFree(jpeg);
  tjDestroy(handle);
  return bytes;
}

TEST(BandEncoder, JpegInBandsIsTurboJpegsWholePictureByteForByte) {
  TempDir dir;
  const std::string path = dir.File("out.jpg");
  for (const int bits : kBitsCases) {
    for (const int width : kWidths) {
      for (const int quality : {75, 100}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(width) + " wide, quality " + std::to_string(quality));
        ASSERT_TRUE(WriteInUnevenBands(path, SettingsOf(OutputFormat::Jpeg, width, kHeight, bits, quality),
                                       MakeRows(width, kHeight, bits)));
        EXPECT_EQ(testing_support::ReadFileBytes(path), TurboJpegOf(width, kHeight, bits, quality));
      }
    }
  }
}

// The PNG's IDAT data inflated by zlib, which checks the stream's Adler-32 at its end; empty when
// the stream is not whole and sound.
Bytes InflatedPixels(const std::string& path) {
  const Bytes file = testing_support::ReadFileBytes(path);
  Bytes stream;
  for (size_t at = 8; at + 12 <= file.size();) {
    const size_t length = size_t{file[at]} << 24 | size_t{file[at + 1]} << 16 | size_t{file[at + 2]} << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  Bytes out(size_t{64} << 20);
  uLongf size = out.size();
  if (uncompress(out.data(), &size, stream.data(), static_cast<uLong>(stream.size())) != Z_OK) return {};
  out.resize(size);
  return out;
}

TEST(BandEncoder, APngDeflatedInPiecesOnThreadsIsOneSoundStream) {
  // Several megabytes of rows: the encoder deflates them in pieces on worker threads.
  struct Case {
    int width, height, bits;
  } const cases[] = {{1501, 1100, 24}, {4001, 1200, 8}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits");
    const std::string path = dir.File("big.png");
    const Rows rows = MakeRows(c.width, c.height, c.bits);
    const auto encoder = converter::OpenEncoder(path, SettingsOf(OutputFormat::Png, c.width, c.height, c.bits));
    ASSERT_TRUE(encoder);
    for (int32_t top = 0; top < c.height; top += 64) {
      encoder->WriteRows(&rows.bytes[static_cast<size_t>(rows.stride * top)], rows.stride, std::min(64, c.height - top));
    }
    ASSERT_TRUE(encoder->Finish());
    const size_t rowBytes = (static_cast<size_t>(c.width) * static_cast<size_t>(c.bits) + 7) / 8;
    EXPECT_EQ(InflatedPixels(path).size(), (rowBytes + 1) * static_cast<size_t>(c.height));
    const QImage byQt(QString::fromStdString(path));
    ASSERT_EQ(byQt.height(), c.height);
    for (int y = 0; y < c.height; y += 7) {
      for (int x = 0; x < c.width; x += 5) {
        const QRgb p = byQt.pixel(x, y);
        ASSERT_EQ((Rgb{qRed(p), qGreen(p), qBlue(p)}), ExpectedColour(x, y, c.bits)) << x << "," << y;
      }
    }
  }
}

TEST(BandEncoder, RefusesWhatItCannotWrite) {
  TempDir dir;
  const std::string nowhere = dir.File("no such folder/out");
  for (const OutputFormat format : {OutputFormat::Png, OutputFormat::Jpeg, OutputFormat::Webp, OutputFormat::Tiff}) {
    SCOPED_TRACE(converter::ExtensionOf(format));
    errno = 0;
    EXPECT_FALSE(converter::OpenEncoder(nowhere, SettingsOf(format, 4, 4, 24)));
    EXPECT_EQ(errno, ENOENT);
    const auto picture = imaging::Bitmap::Create(4, 4, 24);
    EXPECT_FALSE(converter::WritePicture(nowhere, *picture, format, 90));

    // Fewer rows than the height, or more, make no finished file.
    const Rows rows = MakeRows(4, 5, 24);
    const std::string path = dir.File(std::string("short.") + converter::ExtensionOf(format));
    auto encoder = converter::OpenEncoder(path, SettingsOf(format, 4, 4, 24));
    encoder->WriteRows(rows.bytes.data(), rows.stride, 3);
    EXPECT_FALSE(encoder->Finish());
    encoder = converter::OpenEncoder(path, SettingsOf(format, 4, 4, 24));
    encoder->WriteRows(rows.bytes.data(), rows.stride, 5);
    EXPECT_FALSE(encoder->Finish());
  }
  // A size or depth no format holds.
  EXPECT_FALSE(converter::OpenEncoder(dir.File("a.png"), SettingsOf(OutputFormat::Png, 0, 4, 24)));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(converter::OpenEncoder(dir.File("a.png"), SettingsOf(OutputFormat::Png, 4, 4, 16)));
  EncodeSettings tooManyColours = SettingsOf(OutputFormat::Png, 4, 4, 1);
  tooManyColours.palette.resize(3);
  EXPECT_FALSE(converter::OpenEncoder(dir.File("a.png"), tooManyColours));
}

}  // namespace
