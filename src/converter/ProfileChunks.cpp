/*
 * Builds the bytes that carry an ICC profile in JPEG and WebP results. JpegIccSegments splits the
 * profile into APP2 segments. JpegProfilePlace finds the offset after the leading application
 * segments, where those segments are inserted. WebpWithProfile rewraps a plain WebP in the
 * extended form. The calls share no state.
 */
#include "ProfileChunks.h"

#include <algorithm>
#include <cstring>

namespace converter {

namespace {

void Append(std::vector<uint8_t>& out, const char* text, size_t bytes) { out.insert(out.end(), text, text + bytes); }
void AppendLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> JpegIccSegments(std::span<const uint8_t> profile) {
  constexpr size_t kTagBytes = 14;  // "ICC_PROFILE\0", sequence number, count
  // 65535 is the most a segment's length field holds; its own 2 bytes and the 14-byte tag leave
  // 65519 bytes of profile per segment.
  constexpr size_t kMostPerSegment = 65535 - 2 - kTagBytes;
  // Rounds up: a 100000-byte profile takes 2 segments (65519 + 34481). An empty profile gives 0;
  // the sequence number and count are one byte each, hence the 255 limit.
  const size_t count = (profile.size() + kMostPerSegment - 1) / kMostPerSegment;
  if (count == 0 || count > 255) return {};
  std::vector<uint8_t> segments;
  segments.reserve(profile.size() + count * (4 + kTagBytes));
  for (size_t i = 0; i < count; ++i) {
    const auto piece = profile.subspan(i * kMostPerSegment, std::min(kMostPerSegment, profile.size() - i * kMostPerSegment));
    const size_t length = 2 + kTagBytes + piece.size();
    // The length counts its own two bytes but not the marker.
    segments.insert(segments.end(), {0xFF, 0xE2, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
    // 12 bytes copies the terminating zero as well.
    Append(segments, "ICC_PROFILE", 12);
    segments.insert(segments.end(), {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(count)});
    segments.insert(segments.end(), piece.begin(), piece.end());
  }
  return segments;
}

size_t JpegProfilePlace(std::span<const uint8_t> jpeg) {
  size_t at = 2;  // after SOI
  // Only APPn markers (E0 to EF) are stepped over; any other byte, or a header cut short, ends the
  // walk.
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] >= 0xE0 && jpeg[at + 1] <= 0xEF) {
    const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
    // Written as a subtraction so that a claimed length near the end cannot overflow the sum.
    if (length < 2 || length > jpeg.size() - at - 2) break;
    at += 2 + length;
  }
  return std::min(at, jpeg.size());
}

std::vector<uint8_t> WebpWithProfile(std::span<const uint8_t> plain, int32_t width, int32_t height,
                                     std::span<const uint8_t> profile) {
  constexpr uint8_t kIccFlag = 0x20;
  if (plain.size() < 20 || std::memcmp(plain.data(), "RIFF", 4) != 0 || std::memcmp(plain.data() + 8, "WEBP", 4) != 0 ||
      (std::memcmp(plain.data() + 12, "VP8 ", 4) != 0 && std::memcmp(plain.data() + 12, "VP8L", 4) != 0)) {
    return {};
  }
  if (width < 1 || height < 1 || width > (1 << 24) || height > (1 << 24) || profile.empty()) return {};
  const auto picture = plain.subspan(12);
  // RIFF chunks are padded to even size: a 3001-byte profile takes 8 + 3001 + 1 = 3010 bytes.
  const uint64_t iccpChunk = 8 + uint64_t{profile.size()} + (profile.size() & 1);
  // "WEBP" (4), the VP8X chunk (8 + 10), the ICCP chunk, and the picture's chunk as it stood from
  // offset 12.
  const uint64_t riffSize = 4 + 18 + iccpChunk + picture.size();
  if (riffSize > UINT32_MAX - 8) return {};
  std::vector<uint8_t> out;
  out.reserve(8 + riffSize);
  Append(out, "RIFF", 4);
  AppendLittle(out, static_cast<uint32_t>(riffSize), 4);
  Append(out, "WEBPVP8X", 8);
  AppendLittle(out, 10, 4);
  AppendLittle(out, kIccFlag, 4);  // the flags and three reserved bytes
  // VP8X stores each side minus one in 24 bits, hence the 1 << 24 limit.
  AppendLittle(out, static_cast<uint32_t>(width - 1), 3);
  AppendLittle(out, static_cast<uint32_t>(height - 1), 3);
  Append(out, "ICCP", 4);
  AppendLittle(out, static_cast<uint32_t>(profile.size()), 4);
  out.insert(out.end(), profile.begin(), profile.end());
  if (profile.size() & 1) out.push_back(0);
  out.insert(out.end(), picture.begin(), picture.end());
  return out;
}

}  // namespace converter
