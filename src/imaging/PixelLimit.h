#pragma once
// The largest picture a reader may make, in pixels: checked against what a file claims before any
// memory is allocated, so a small file cannot ask for gigabytes.

#include <cstdint>
#include <string>

namespace imaging {

inline constexpr int64_t kDefaultMaxPixels = 256'000'000;

inline bool ExceedsPixelLimit(int64_t width, int64_t height, int64_t maxPixels) {
  return width > 0 && height > 0 && (width > maxPixels || height > maxPixels / width);
}

// "the picture is too large: 26000 x 26000 pixels (the limit is 256 megapixels)"
inline std::string TooLargeDescription(int64_t width, int64_t height, int64_t maxPixels) {
  const int64_t millions = maxPixels / 1'000'000;
  const std::string limit = maxPixels % 1'000'000 != 0 ? std::to_string(maxPixels) + " pixels"
                            : std::to_string(millions) + (millions == 1 ? " megapixel" : " megapixels");
  return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels (the limit is " + limit + ")";
}

// "the picture is too large: 2000000000 x 2000000000 pixels", for sizes no BMP can hold.
inline std::string TooLargeDescription(int64_t width, int64_t height) {
  return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// For pixel data that ends before the picture does.
inline constexpr const char* kCutShortDescription = "a damaged picture: its data ends before its pixels do";

}  // namespace imaging
