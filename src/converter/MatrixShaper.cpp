#include "MatrixShaper.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace converter {

namespace {

using Matrix = std::array<double, 9>;

// The columns are the red, green and blue colorants (XYZ, adapted to D50 as profiles store them).
bool ColorantsOf(void* profile, Matrix& m) {
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int c = 0; c < 3; ++c) {
    const auto* xyz = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, tags[c]));
    if (!xyz) return false;
    m[0 + c] = xyz->X, m[3 + c] = xyz->Y, m[6 + c] = xyz->Z;
  }
  return true;
}

bool Inverse(const Matrix& m, Matrix& inverse) {
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (!std::isfinite(det) || std::abs(det) < 1e-9) return false;
  inverse = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
             (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
             (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
  return true;
}

// Enough steps that the steep start of the sRGB curve (12.92 levels per linear unit) rounds right.
constexpr int kEncodeSteps = 1 << 16;

double SrgbEncoded(double linear) {
  return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

}  // namespace

std::unique_ptr<MatrixShaper> MatrixShaper::From(void* profile) {
  if (cmsGetColorSpace(profile) != cmsSigRgbData || !cmsIsMatrixShaper(profile)) return nullptr;
  Matrix colorants{}, srgbColorants{}, toSrgb{};
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const bool ok = srgb && ColorantsOf(profile, colorants) && ColorantsOf(srgb, srgbColorants) && Inverse(srgbColorants, toSrgb);
  if (srgb) cmsCloseProfile(srgb);
  if (!ok) return nullptr;
  std::unique_ptr<MatrixShaper> shaper(new MatrixShaper());
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
    if (!curve) return nullptr;
    for (int v = 0; v < 256; ++v) shaper->linear_[c][v] = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0));
  }
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += toSrgb[3 * row + k] * colorants[3 * k + col];
      shaper->matrix_[3 * row + col] = static_cast<float>(sum);
    }
  }
  shaper->encode_.resize(kEncodeSteps + 1);
  for (int i = 0; i <= kEncodeSteps; ++i) {
    shaper->encode_[i] = static_cast<uint8_t>(std::lround(255 * SrgbEncoded(static_cast<double>(i) / kEncodeSteps)));
  }
  return shaper;
}

void MatrixShaper::ToBgr(const uint8_t* samples, uint8_t* bgr, size_t pixels, int step, bool blueFirst) const {
  // Four lanes at once: the matrix's columns times the pixel's three linear values.
  using Lanes = float __attribute__((vector_size(16)));
  using WholeLanes = int32_t __attribute__((vector_size(16)));
  const int redAt = blueFirst ? 2 : 0, blueAt = blueFirst ? 0 : 2;
  const float* m = matrix_.data();
  const Lanes red{m[0], m[3], m[6], 0}, green{m[1], m[4], m[7], 0}, blue{m[2], m[5], m[8], 0};
  const Lanes zero{}, steps = Lanes{} + static_cast<float>(kEncodeSteps), half = Lanes{} + 0.5f;
  const uint8_t* encode = encode_.data();
  for (size_t x = 0; x < pixels; ++x, samples += step, bgr += 3) {
    Lanes linear = red * linear_[0][samples[redAt]] + green * linear_[1][samples[1]] + blue * linear_[2][samples[blueAt]];
    // Colours outside sRGB are clipped, as a relative colorimetric conversion does.
    linear = linear < zero ? zero : linear;
    linear = linear > 1.0f ? Lanes{} + 1.0f : linear;
    const WholeLanes at = __builtin_convertvector(linear * steps + half, WholeLanes);
    bgr[2] = encode[at[0]];
    bgr[1] = encode[at[1]];
    bgr[0] = encode[at[2]];
  }
}

}  // namespace converter
