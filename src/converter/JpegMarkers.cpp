#include "JpegMarkers.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "ColourSource.h"

namespace converter {

namespace {

using imaging::Read16;
using imaging::Read32;


// The orientation tag (0x0112) of the first IFD of a TIFF block; 1 when absent or unreadable.
int OrientationInTiff(std::span<const uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff[0] == 'I';
  if (!little && tiff[0] != 'M') return 1;
  const uint32_t ifd = Read32(&tiff[4], little);
  if (ifd > tiff.size() - 2) return 1;
  const uint16_t entries = Read16(&tiff[ifd], little);
  for (uint32_t i = 0; i < entries; ++i) {
    const uint64_t at = uint64_t{ifd} + 2 + 12 * uint64_t{i};
    if (at + 12 > tiff.size()) return 1;
    if (Read16(&tiff[at], little) == 0x0112) {
      const int value = Read16(&tiff[at + 8], little);
      return value >= 1 && value <= 8 ? value : 1;
    }
  }
  return 1;
}

bool StartsWith(std::span<const uint8_t> payload, const char* tag, size_t tagBytes) {
  return payload.size() >= tagBytes && std::memcmp(payload.data(), tag, tagBytes) == 0;
}

// One APP2 piece of a profile: its place (1-based) among `count`.
struct IccPiece {
  int sequence = 0, count = 0;
  std::span<const uint8_t> bytes;
};

// The pieces joined in order, or nothing unless every piece of one set is there exactly once.
std::vector<uint8_t> JoinedProfile(std::vector<IccPiece> pieces) {
  if (pieces.empty()) return {};
  const int count = pieces.front().count;
  if (count < 1 || pieces.size() != size_t(count)) return {};
  std::sort(pieces.begin(), pieces.end(), [](const IccPiece& a, const IccPiece& b) { return a.sequence < b.sequence; });
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    if (pieces[i].count != count || pieces[i].sequence != i + 1) return {};
    total += pieces[i].bytes.size();
  }
  if (total == 0 || total > kMaxProfileBytes) return {};
  std::vector<uint8_t> profile;
  profile.reserve(total);
  for (const IccPiece& piece : pieces) profile.insert(profile.end(), piece.bytes.begin(), piece.bytes.end());
  return profile;
}

}  // namespace

JpegMarkers ReadJpegMarkers(std::span<const uint8_t> file) {
  constexpr char kExif[] = "Exif\0\0", kIcc[] = "ICC_PROFILE\0", kAdobe[] = "Adobe";
  JpegMarkers found;
  bool exifSeen = false;
  std::vector<IccPiece> pieces;
  size_t at = 2;  // after SOI
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const uint8_t marker = file[at + 1];
    if (marker == 0xFF) {  // a fill byte before the marker
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // markers without a segment
      at += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;  // start of scan, end of image
    const size_t length = size_t(file[at + 2]) << 8 | file[at + 3];
    if (length < 2 || length > file.size() - at - 2) break;
    const auto payload = file.subspan(at + 4, length - 2);
    if (marker == 0xE1 && !exifSeen && StartsWith(payload, kExif, 6)) {
      exifSeen = true;
      found.orientation = OrientationInTiff(payload.subspan(6));
    } else if (marker == 0xE2 && StartsWith(payload, kIcc, 12) && payload.size() >= 14) {
      pieces.push_back({payload[12], payload[13], payload.subspan(14)});
    } else if (marker == 0xEE && StartsWith(payload, kAdobe, 5)) {
      found.adobe = true;
    }
    at += 2 + length;
  }
  found.icc = JoinedProfile(std::move(pieces));
  return found;
}

}  // namespace converter
