#pragma once
// The ICC profile a picture file carries, found by walking its headers only (no decoding), so the
// join knows every picture's profile before it composes anything: JPEG APP2 "ICC_PROFILE" pieces,
// PNG iCCP, TIFF tag 34675 of the first page, WebP VP8X + ICCP, BMP V5 PROFILE_EMBEDDED. Other
// formats say none. A damaged or oversized profile is none too; nothing here throws.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Codecs.h"

namespace converter {

struct ProfileFind {
  std::vector<uint8_t> icc;  // as stored (inflated for PNG); empty when the file carries none
  bool needsMore = false;    // the headers go on past the bytes given: a longer read may find it
};

// Looks in the bytes of the file's start (or of all of it).
ProfileFind FindEmbeddedProfile(Format format, std::span<const uint8_t> file);

// The profile of the file at `path`, given the bytes of its start already read (`whole`: all of
// it). Reads more only when the headers need it: a BMP's profile bytes where they lie, any other
// format's whole file.
std::vector<uint8_t> ReadEmbeddedProfile(const std::string& path, Format format, std::span<const uint8_t> start,
                                         bool whole);

}  // namespace converter
