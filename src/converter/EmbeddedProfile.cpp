#include "EmbeddedProfile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "ByteOrder.h"
#include "ColourSource.h"
#include "FileDescriptor.h"
#include "JpegMarkers.h"

namespace converter {

namespace {

using imaging::Read16;
using imaging::Read32;


bool SizeUsable(uint64_t size) { return size > 0 && size <= kMaxProfileBytes; }

// `size` bytes at `offset`, or a walk that needs more of the file.
ProfileFind Slice(std::span<const uint8_t> file, uint64_t offset, uint64_t size) {
  if (!SizeUsable(size)) return {};
  if (offset > file.size() || size > file.size() - offset) return {{}, true};
  const auto bytes = file.subspan(offset, size);
  return {{bytes.begin(), bytes.end()}};
}

// Whether the walk of a JPEG's segments ends within the bytes: at the first scan, at the end of the
// picture, or at damage, which ReadJpegMarkers stops at too.
bool JpegHeadersEndWithin(std::span<const uint8_t> file) {
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size()) {
    const uint8_t marker = file[at + 1];
    if (file[at] != 0xFF) return true;
    if (marker == 0xFF) {
      ++at;
    } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
    } else if (marker == 0xDA || marker == 0xD9) {
      return true;
    } else {
      const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
      if (length < 2) return true;
      if (length > file.size() - at - 2) return false;
      at += 2 + length;
    }
  }
  return false;
}

ProfileFind JpegProfile(std::span<const uint8_t> file) {
  ProfileFind found{ReadJpegMarkers(file).icc};
  found.needsMore = found.icc.empty() && !JpegHeadersEndWithin(file);
  return found;
}

// A zlib stream inflated, or nothing when it is damaged or would pass kMaxProfileBytes.
std::vector<uint8_t> Inflated(std::span<const uint8_t> compressed) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(compressed.data());
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::vector<uint8_t> out;
  int status = Z_OK;
  while (status == Z_OK && out.size() <= kMaxProfileBytes) {
    const size_t done = out.size();
    out.resize(std::min(done + 64 * 1024, kMaxProfileBytes + 1));
    stream.next_out = out.data() + done;
    stream.avail_out = static_cast<uInt>(out.size() - done);
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_out > 0) break;  // the stream ends early
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END || !SizeUsable(out.size())) return {};
  return out;
}

// iCCP: a keyword of 1 to 79 bytes, its terminating zero, compression method 0, a zlib stream;
// the profile's header gives its length, which libpng holds it to.
std::vector<uint8_t> IccpProfile(std::span<const uint8_t> data) {
  const auto end = std::find(data.begin(), data.begin() + std::min<size_t>(data.size(), 80), 0);
  const size_t keyword = static_cast<size_t>(end - data.begin());
  if (keyword == 0 || keyword > 79 || keyword + 2 > data.size() || data[keyword + 1] != 0) return {};
  std::vector<uint8_t> profile = Inflated(data.subspan(keyword + 2));
  if (profile.size() < 132 || Read32(profile.data(), false) != profile.size()) return {};
  return profile;
}

// The chunks before the palette and the pixels, as libpng takes an iCCP only there, and only
// before an sRGB chunk; a chunk whose check sum fails is passed over, as libpng discards a damaged
// ancillary chunk.
ProfileFind PngProfile(std::span<const uint8_t> file) {
  size_t at = 8;  // after the signature
  while (at + 12 <= file.size()) {
    const uint32_t length = Read32(&file[at], false);
    const uint8_t* type = &file[at + 4];
    if (length > 0x7FFFFFFFu) return {};
    for (const char* after : {"PLTE", "IDAT", "IEND", "sRGB"}) {
      if (std::memcmp(type, after, 4) == 0) return {};
    }
    if (length > file.size() - at - 12) return {{}, true};
    if (std::memcmp(type, "iCCP", 4) == 0) {
      const uint32_t stored = Read32(&file[at + 8 + length], false);
      if (crc32(0, type, 4 + length) != stored) return {};
      return {IccpProfile(file.subspan(at + 8, length))};
    }
    at += 12 + size_t{length};
  }
  return {{}, true};
}

// Tag 34675 of the first directory: BYTE or UNDEFINED values, inside the entry when they fit.
ProfileFind TiffProfile(std::span<const uint8_t> file) {
  if (file.size() < 8) return {{}, true};
  const bool little = file[0] == 'I';
  const uint64_t directory = Read32(&file[4], little);
  if (directory < 8) return {};
  if (directory + 2 > file.size()) return {{}, true};
  const uint16_t entries = Read16(&file[directory], little);
  if (directory + 2 + 12 * uint64_t{entries} > file.size()) return {{}, true};
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* entry = &file[directory + 2 + 12 * i];
    if (Read16(entry, little) != 34675) continue;
    const uint16_t type = Read16(entry + 2, little);
    const uint32_t count = Read32(entry + 4, little);
    if (type != 1 && type != 7) return {};
    const uint64_t offset = count <= 4 ? directory + 2 + 12 * i + 8 : Read32(entry + 8, little);
    return Slice(file, offset, count);
  }
  return {};
}

// An extended WebP (VP8X with the ICC flag) and its ICCP chunk before the picture's data.
ProfileFind WebpProfile(std::span<const uint8_t> file) {
  constexpr uint8_t kIccFlag = 0x20;
  if (file.size() < 30) return {{}, true};
  if (std::memcmp(&file[12], "VP8X", 4) != 0) return {};
  const uint32_t vp8xSize = Read32(&file[16], true);
  if (vp8xSize < 10 || !(file[20] & kIccFlag)) return {};
  uint64_t at = 20 + uint64_t{vp8xSize} + (vp8xSize & 1);
  while (at + 8 <= file.size()) {
    const uint8_t* fourcc = &file[at];
    const uint32_t size = Read32(&file[at + 4], true);
    if (std::memcmp(fourcc, "ICCP", 4) == 0) return Slice(file, at + 8, size);
    for (const char* picture : {"VP8 ", "VP8L", "ALPH", "ANIM", "ANMF"}) {
      if (std::memcmp(fourcc, picture, 4) == 0) return {};
    }
    at += 8 + uint64_t{size} + (size & 1);
  }
  return {{}, true};
}

struct ByteRange {
  uint64_t offset = 0, size = 0;
};

// A V5 header's PROFILE_EMBEDDED colour space: where its profile lies in the file.
constexpr size_t kBmpV5End = 14 + 124;
std::optional<ByteRange> BmpProfileRange(std::span<const uint8_t> file) {
  constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
  if (file.size() < kBmpV5End) return std::nullopt;
  const uint8_t* info = &file[14];
  if (Read32(info, true) < 124 || Read32(info + 56, true) != kProfileEmbedded) return std::nullopt;
  return ByteRange{14 + uint64_t{Read32(info + 112, true)}, Read32(info + 116, true)};
}

ProfileFind BmpProfile(std::span<const uint8_t> file) {
  if (file.size() < kBmpV5End) return {{}, true};
  const auto range = BmpProfileRange(file);
  return range ? Slice(file, range->offset, range->size) : ProfileFind{};
}

// The bytes of the range, read where they lie; nothing when the file ends before.
std::vector<uint8_t> ReadRange(const std::string& path, ByteRange range) {
  if (!SizeUsable(range.size)) return {};
  const imaging::FileDescriptor file = imaging::FileDescriptor::OpenForReading(path);
  std::vector<uint8_t> bytes(range.size);
  if (!file.IsValid() || file.ReadAt(range.offset, bytes.data(), bytes.size()) != static_cast<int64_t>(bytes.size())) {
    return {};
  }
  return bytes;
}

}  // namespace

ProfileFind FindEmbeddedProfile(Format format, std::span<const uint8_t> file) {
  switch (format) {
    case Format::Jpeg: return JpegProfile(file);
    case Format::Png: return PngProfile(file);
    case Format::Tiff: return TiffProfile(file);
    case Format::Webp: return WebpProfile(file);
    case Format::Bmp: return BmpProfile(file);
    default: return {};
  }
}

std::vector<uint8_t> ReadEmbeddedProfile(const std::string& path, Format format, std::span<const uint8_t> start,
                                         bool whole) {
  ProfileFind found = FindEmbeddedProfile(format, start);
  if (!found.needsMore || whole) return std::move(found.icc);
  if (format == Format::Bmp) {
    const auto range = BmpProfileRange(start);
    return range ? ReadRange(path, *range) : std::vector<uint8_t>{};
  }
  try {
    return FindEmbeddedProfile(format, ReadWholeFile(path)).icc;
  } catch (const DecodeError&) {
    return {};  // the picture's own read reports what is wrong with the file
  }
}

}  // namespace converter
