#pragma once
// The common RGB profiles (Adobe RGB, Display P3, ProPhoto, camera and monitor profiles) are a curve
// per channel and a 3 x 3 matrix. For 8-bit samples such a profile's conversion to sRGB is three
// table lookups, their sum and one more lookup per channel: a few times faster than LittleCMS's
// general pipeline on whole photos, and within one level of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace converter {

class MatrixShaper {
 public:
  // For an RGB matrix-shaper profile (a LittleCMS handle); null for any other profile.
  static std::unique_ptr<MatrixShaper> From(void* profile);

  // `pixels` pixels of 8-bit samples, `step` bytes apart (3, or 4 with alpha after the colour),
  // red first or blue first, to blue-green-red bytes.
  void ToBgr(const uint8_t* samples, uint8_t* bgr, size_t pixels, int step, bool blueFirst) const;

 private:
  MatrixShaper() = default;
  // For each channel and sample: what it adds to sRGB's linear red, green and blue (in steps of the
  // encoding table), the matrix's column times the sample's linear light. A pixel is three of these
  // added up.
  struct alignas(16) Share {
    float red, green, blue, unused;
  };
  std::array<std::array<Share, 256>, 3> shares_{};
  std::vector<uint8_t> encode_;  // linear light in steps of 1/(size-1) to sRGB
};

}  // namespace converter
