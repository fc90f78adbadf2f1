// WebP through libwebp (still pictures; libwebp's decoder refuses animations), with an extended
// file's ICC profile, through PictureRows.

#include <webp/decode.h>

#include <cstring>
#include <new>

#include "Codecs.h"
#include "PictureRows.h"

namespace converter {

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The ICCP chunk's bytes, found by walking the RIFF chunks; empty when there is none, or when the
// chunk does not fit in the file or is larger than any real profile.
std::vector<uint8_t> EmbeddedProfile(std::span<const uint8_t> file) {
  constexpr size_t kRiffHeader = 12, kChunkHeader = 8;
  if (file.size() < kRiffHeader) return {};
  const size_t end = std::min<uint64_t>(file.size(), uint64_t{Le32(&file[4])} + 8);
  size_t at = kRiffHeader;
  while (at + kChunkHeader <= end) {
    const uint64_t size = Le32(&file[at + 4]);
    if (size > end - at - kChunkHeader) return {};
    if (std::memcmp(&file[at], "ICCP", 4) == 0) {
      if (size == 0 || size > kMaxProfileBytes) return {};
      const uint8_t* profile = &file[at + kChunkHeader];
      return {profile, profile + size};
    }
    at += kChunkHeader + size + (size & 1);  // chunks are padded to an even size
  }
  return {};
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeWebp(std::span<const uint8_t> file) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) throw DecodeError("not a readable WebP");
  ColourSource source;
  source.icc = EmbeddedProfile(file);
  const bool alpha = features.has_alpha != 0;
  PictureRows rows(features.width, features.height, alpha ? SampleLayout::Bgra : SampleLayout::Bgr, 8, source);
  const size_t rowBytes = rows.RowBytes();
  std::vector<uint8_t> samples;
  try {
    samples.resize(rowBytes * size_t(rows.Height()));
  } catch (const std::bad_alloc&) {
    throw DecodeError("not enough memory for the picture");
  }
  const int stride = static_cast<int>(rowBytes);
  const uint8_t* decoded = alpha ? WebPDecodeBGRAInto(file.data(), file.size(), samples.data(), samples.size(), stride)
                                 : WebPDecodeBGRInto(file.data(), file.size(), samples.data(), samples.size(), stride);
  if (!decoded) throw DecodeError("a damaged WebP");
  for (int32_t y = 0; y < rows.Height(); ++y) rows.Put(y, &samples[rowBytes * size_t(y)]);
  return rows.Take();
}

PictureHead ProbeWebp(std::span<const uint8_t> file) {
  int width = 0, height = 0;
  if (!WebPGetInfo(file.data(), file.size(), &width, &height)) throw DecodeError("not a readable WebP");
  return {Format::Webp, 24, width, height};
}

}  // namespace converter
