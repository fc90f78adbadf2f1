/*
 * Identifies a picture format from the file's leading bytes (and, for TGA, from its name), then
 * sends the bytes to that format's decoder or header probe. ReadWholeFile is where the bytes come
 * from, CheckClaimedSize and NewPicture bound a picture's size before anything is allocated, and
 * BmpProblem turns the BMP reader's errors into DecodeError. ProbePicture reads only the first 64
 * KiB, and reads the whole file only when that head cannot settle the format or a probe fails on
 * it.
 */
#include "Codecs.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BmpReader.h"
#include "EmbeddedProfile.h"
#include "FileDescriptor.h"
#include "RuntimeError.h"

namespace converter {

namespace {
// A head shorter than the signature never matches.
bool StartsWith(std::span<const uint8_t> head, std::initializer_list<uint8_t> bytes) {
  return head.size() >= bytes.size() && std::equal(bytes.begin(), bytes.end(), head.begin());
}

// An icon directory: type 1 (icon) or 2 (cursor), at least one entry, entries inside the file.
bool LooksLikeIcon(std::span<const uint8_t> file) {
  // Bytes 4 and 5 hold the little-endian entry count, and entries are 16 bytes each from byte 6,
  // so two entries need at least 38 bytes.
  if (!(StartsWith(file, {0, 0, 1, 0}) || StartsWith(file, {0, 0, 2, 0})) || file.size() < 6) return false;
  const size_t count = file[4] | file[5] << 8;
  if (count == 0 || 6 + 16 * count > file.size()) return false;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &file[6 + 16 * i];
    // Each entry's byte 3 must be zero, and its size (bytes 8 to 11) and offset (12 to 15) must
    // place a non-empty image inside the bytes given; the sum is taken in 64 bits, so two 32-bit
    // values cannot wrap.
    const uint64_t size = entry[8] | entry[9] << 8 | entry[10] << 16 | uint64_t(entry[11]) << 24;
    const uint64_t offset = entry[12] | entry[13] << 8 | entry[14] << 16 | uint64_t(entry[15]) << 24;
    if (entry[3] != 0 || size == 0 || offset + size > file.size()) return false;
  }
  return true;
}

// An ISO media file ('ftyp' box first) whose major or compatible brands name a HEIF or AVIF picture.
bool HasHeifBrand(std::span<const uint8_t> head) {
  // The first sixteen bytes hold the box size, 'ftyp', the major brand at 8 and the minor version
  // at 12.
  if (head.size() < 16 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  const size_t boxSize = size_t(head[0]) << 24 | size_t(head[1]) << 16 | size_t(head[2]) << 8 | head[3];
  // Compatible brands end with the box, clipped to the bytes read: a box size of 24 checks brands
  // at 16 and 20 only.
  const size_t end = std::min(boxSize, head.size());
  static const char* const brands[] = {"heic", "heix", "hevc", "heim", "heis", "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
  auto named = [&](size_t at) {
    return std::any_of(std::begin(brands), std::end(brands), [&](const char* brand) { return std::memcmp(head.data() + at, brand, 4) == 0; });
  };
  if (named(8)) return true;
  for (size_t at = 16; at + 4 <= end; at += 4) {  // after the major brand and its version
    if (named(at)) return true;
  }
  return false;
}

}  // namespace

DecodeError BmpProblem(const imaging::RuntimeError& error) {
  // The reader's own words when it has them ("the picture is too large: …"), else what it is.
  if (error.Description() != imaging::StandardDescription(error.Number())) return DecodeError(error.Description());
  return DecodeError("not a BMP this program can read: " + error.Description());
}

namespace {

std::string LowerExtension(const std::string& path) {
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // Only a dot after the last slash begins an extension: "x.d/name" gives "", and "a.TGA" gives
  // "tga".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}
}  // namespace

Format Sniff(std::span<const uint8_t> head, const std::string& path) {
  // Signatures are tried before the name, so a file called .tga that starts with "BM" is read as a
  // BMP.
  if (StartsWith(head, {'B', 'M'})) return Format::Bmp;
  if (StartsWith(head, {0xFF, 0xD8, 0xFF})) return Format::Jpeg;
  if (StartsWith(head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return Format::Png;
  if (StartsWith(head, {'G', 'I', 'F', '8'})) return Format::Gif;
  if (StartsWith(head, {'I', 'I', 42, 0}) || StartsWith(head, {'M', 'M', 0, 42})) return Format::Tiff;
  if (head.size() >= 12 && StartsWith(head, {'R', 'I', 'F', 'F'}) && std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
    return Format::Webp;
  }
  if (head.size() >= 2 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return Format::Pnm;
  if (HasHeifBrand(head)) return Format::Heif;
  // A bare JPEG XL codestream, or one in its container.
  if (StartsWith(head, {0xFF, 0x0A}) || StartsWith(head, {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A})) {
    return Format::Jxl;
  }
  // A TGA header can begin like an icon directory; its name decides.
  if (LowerExtension(path) == "tga") return Format::Tga;
  if (LooksLikeIcon(head)) return Format::Ico;
  return Format::Unknown;
}

std::string ConvertedPathOf(const std::string& path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot that opens the file name does not count, nor does a dot in a folder name: "x.d/name"
  // gives "x.d/name.bmp".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos ? dot > 0 : dot > slash + 1);
  return (hasExtension ? path.substr(0, dot) : path) + ".bmp";
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t atMost) {
  std::vector<uint8_t> bytes;
  // The reason is the strerror text for the errno that ReadFileBytes leaves.
  if (!imaging::ReadFileBytes(path, bytes, atMost)) throw DecodeError(path + ": " + std::strerror(errno));
  return bytes;
}

imaging::BmpReadLimits BmpLimits(int64_t maxPixels) {
  imaging::BmpReadLimits limits;
  limits.maxPixels = maxPixels;
  return limits;
}

void CheckClaimedSize(int64_t width, int64_t height, int64_t maxPixels) {
  // The checks run in order: a picture with no pixels, then the pixel limit, then whether a 24-bit
  // BMP could hold it, meaning a height within int32 and row bytes times height within
  // kMaxImageBytes.
  if (width <= 0 || height <= 0) throw DecodeError("the picture has no pixels");
  if (imaging::ExceedsPixelLimit(width, height, maxPixels)) {
    throw DecodeError(imaging::TooLargeDescription(width, height, maxPixels));
  }
  const auto row = imaging::Bitmap::RowBytes(width, 24);
  if (!row || height > INT32_MAX || *row * height > imaging::Bitmap::kMaxImageBytes) {
    throw DecodeError("the picture is too large for a BMP file (" + std::to_string(width) + " x " +
                      std::to_string(height) + ")");
  }
}

std::unique_ptr<imaging::Bitmap> NewPicture(int64_t width, int64_t height, int64_t maxPixels) {
  CheckClaimedSize(width, height, maxPixels);
  // The casts come only after CheckClaimedSize has passed; a null from Create is reported as a
  // lack of memory.
  auto picture = imaging::Bitmap::Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 24);
  if (!picture) throw DecodeError("not enough memory for the picture");
  return picture;
}

std::unique_ptr<imaging::Bitmap> DecodePictureFile(const std::string& path, const DecodeOptions& options) {
  const std::vector<uint8_t> file = ReadWholeFile(path);
  switch (Sniff(file, path)) {
    case Format::Bmp: return DecodeBmp(file, options);
    case Format::Jpeg: return DecodeJpeg(file, options);
    case Format::Png: return DecodePng(file, options);
    case Format::Gif: return DecodeGif(file, options);
    case Format::Tiff: return DecodeTiff(file, options);
    case Format::Webp: return DecodeWebp(file, options);
    case Format::Pnm: return DecodePnm(file, options);
    case Format::Tga: return DecodeTga(file, options);
    case Format::Ico: return DecodeIco(file, options);
    case Format::Heif: return DecodeHeif(file, options);
    case Format::Jxl: return DecodeJxl(file, options);
    case Format::Unknown: break;
  }
  throw DecodeError("not a picture format this program knows");
}

PictureHead ProbePicture(const std::string& path, int64_t maxPixels) {
  // The headers are at the start: the rest of a large picture need not be read.
  constexpr size_t kHead = 64 * 1024;
  std::vector<uint8_t> file = ReadWholeFile(path, kHead);
  // An icon's directory points at pictures past the start: only the whole file shows it is one.
  if (file.size() == kHead && (StartsWith(file, {0, 0, 1, 0}) || StartsWith(file, {0, 0, 2, 0})) &&
      Sniff(file, path) == Format::Unknown) {
    // A head of exactly 64 KiB means the file is longer. LooksLikeIcon fails when an entry points
    // past the bytes read, so a head that starts like an icon but sniffs as Unknown is read whole
    // and sniffed again.
    file = ReadWholeFile(path);
  }
  const Format format = Sniff(file, path);
  auto probe = [&]() -> PictureHead {
    switch (format) {
      case Format::Bmp:
        try {
          // A BMP's headers are read from the path, not from the head, so BMPs never take the
          // retry below.
          const imaging::BmpInfo info = imaging::ReadBmpInfo(path);
          const int bits = info.bitsPerPixel == 0 ? 24 : info.bitsPerPixel;  // an embedded JPEG or PNG
          return {format, bits, info.width, info.height, info};
        } catch (const imaging::RuntimeError& error) {
          throw BmpProblem(error);
        }
      case Format::Png: return ProbePng(file);
      case Format::Gif: return ProbeGif(file);
      case Format::Tiff: return ProbeTiff(file);
      case Format::Jpeg: return ProbeJpeg(file);
      case Format::Webp: return ProbeWebp(file);
      case Format::Pnm: return ProbePnm(file);
      case Format::Tga: return ProbeTga(file);
      case Format::Ico: return ProbeIco(file);
      case Format::Heif: return ProbeHeif(file, maxPixels);
      case Format::Jxl: return ProbeJxl(file, maxPixels);
      case Format::Unknown: throw DecodeError("not a picture format this program knows");
      default: return {format, 24, 0, 0};
    }
  };
  // A head shorter than 64 KiB is the whole file.
  bool whole = file.size() < kHead;
  auto withProfile = [&](PictureHead head) {
    head.format = format;
    // ReadEmbeddedProfile is told whether it has the whole file.
    if (head.icc.empty()) head.icc = ReadEmbeddedProfile(path, format, file, whole);  // unless its probe said
    return head;
  };
  // A probe that throws on a partial head gets the whole file and one more try, and a second
  // failure propagates. BMPs and unknown formats go straight to the single probe below.
  if (format != Format::Bmp && format != Format::Unknown && !whole) {
    try {
      return withProfile(probe());
    } catch (const DecodeError&) {
      file = ReadWholeFile(path);  // what it needs lies further in
      whole = true;
    }
  }
  return withProfile(probe());
}

}  // namespace converter
