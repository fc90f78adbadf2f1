#pragma once
// A picture's samples to sRGB through LittleCMS 2, relative colorimetric, as browsers render the
// common profiles. Built from what the file says (ColourSource); made only when that differs from
// sRGB, so the common case costs nothing per pixel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ColourSource.h"
#include "MatrixShaper.h"

namespace converter {

// The colour model of the samples a transform takes.
enum class ColourModel { Gray, Rgb, Cmyk };

struct TransformInput {
  ColourModel model = ColourModel::Rgb;
  int bitsPerSample = 8;    // 8 or 16, machine byte order
  int extraSamples = 0;     // alpha after the colour samples: skipped
  bool blueFirst = false;   // BGR(A) order
  bool inverted = false;    // CMYK stored as 255 - ink (Adobe)
};

class ColourTransform {
 public:
  // The transform for these samples, or null when the source says sRGB or nothing, when its
  // profile equals sRGB to within one level, or when it cannot be used (then `why` says why).
  static std::unique_ptr<ColourTransform> To(const ColourSource& source, const TransformInput& input, std::string& why);
  ~ColourTransform();
  ColourTransform(const ColourTransform&) = delete;
  ColourTransform& operator=(const ColourTransform&) = delete;

  // `pixels` pixels of the input's samples to blue-green-red bytes.
  void ToBgr(const void* samples, uint8_t* bgr, size_t pixels) const;

 private:
  ColourTransform(void* handle, std::unique_ptr<MatrixShaper> shaper, const TransformInput& input)
      : handle_(handle), shaper_(std::move(shaper)), input_(input) {}
  void* handle_;                          // LittleCMS's transform, when the shaper cannot do it
  std::unique_ptr<MatrixShaper> shaper_;  // 8-bit RGB through a matrix-shaper profile
  TransformInput input_;
};

}  // namespace converter
