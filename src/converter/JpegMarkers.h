#pragma once
// What a JPEG's marker segments before its first scan say about showing it: the EXIF orientation,
// Adobe's APP14 mark (its CMYK values are stored inverted) and the embedded ICC profile.

#include <cstdint>
#include <span>
#include <vector>

namespace converter {

struct JpegMarkers {
  int orientation = 1;        // EXIF 1..8; 1 when absent or unreadable
  bool adobe = false;         // an APP14 "Adobe" segment is present
  std::vector<uint8_t> icc;   // the profile's pieces joined in order; empty when absent or incomplete
};

// Never throws: a damaged segment ends the walk with what was read so far.
JpegMarkers ReadJpegMarkers(std::span<const uint8_t> file);

}  // namespace converter
