#pragma once
// What a picture file says about the meaning of its colour numbers, as viewers honour it: an
// embedded ICC profile first, else a PNG-style sRGB mark, else a gamma with or without primaries.
// Nothing of these means sRGB.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace converter {

// CIE xy chromaticities of a white point and three primaries.
struct Chromaticities {
  double whiteX = 0, whiteY = 0;
  double redX = 0, redY = 0;
  double greenX = 0, greenY = 0;
  double blueX = 0, blueY = 0;
};

struct ColourSource {
  // An embedded ICC profile, as stored (JPEG's pieces joined); empty when there is none.
  std::vector<uint8_t> icc;
  // The file says its numbers are sRGB (a PNG sRGB chunk): nothing to convert.
  bool srgb = false;
  // The encoding gamma (PNG gAMA: 0.45455 for a 2.2 display curve); used when there is no profile.
  std::optional<double> gamma;
  // Primaries and white point (PNG cHRM, BMP V4/V5 calibrated endpoints); with no gamma, the sRGB
  // curve is assumed.
  std::optional<Chromaticities> primaries;

  bool SaysNothing() const { return icc.empty() && !srgb && !gamma && !primaries; }
};

// The most bytes an embedded profile may take: profiles in the wild are a few kilobytes, the
// largest (printer CMYK tables) a few megabytes.
inline constexpr size_t kMaxProfileBytes = size_t{4} << 20;

}  // namespace converter
