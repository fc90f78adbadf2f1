#pragma once
// The common RGB profiles (Adobe RGB, Display P3, ProPhoto, camera and monitor profiles) are a curve
// per channel and a 3 x 3 matrix. For 8-bit samples such a profile's conversion to sRGB is three
// table lookups, a matrix and one more lookup per channel: a few times faster than LittleCMS's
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
  std::array<std::array<float, 256>, 3> linear_{};  // each channel's sample as linear light
  std::array<float, 9> matrix_{};                   // the profile's linear RGB to sRGB's, row by row
  std::vector<uint8_t> encode_;                     // linear light in steps of 1/(size-1) to sRGB
};

}  // namespace converter
