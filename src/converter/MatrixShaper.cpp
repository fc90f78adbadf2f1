#include "MatrixShaper.h"

#include <emmintrin.h>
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

// Enough steps that the steep start of the sRGB curve (12.92 x 255 levels per unit of light) moves
// at most a fifth of a level between two steps, and the table stays small.
constexpr int kEncodeSteps = 1 << 14;

double SrgbDecoded(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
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
  Matrix toSrgbFromProfile{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      for (int k = 0; k < 3; ++k) toSrgbFromProfile[3 * row + col] += toSrgb[3 * row + k] * colorants[3 * k + col];
    }
  }
  const cmsTagSignature curves[3] = {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag};
  for (int c = 0; c < 3; ++c) {
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile, curves[c]));
    if (!curve) return nullptr;
    for (int v = 0; v < 256; ++v) {
      const double linear = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(v / 255.0)) * double{kEncodeSteps};
      shaper->shares_[c][v] = {static_cast<float>(toSrgbFromProfile[0 + c] * linear),
                               static_cast<float>(toSrgbFromProfile[3 + c] * linear),
                               static_cast<float>(toSrgbFromProfile[6 + c] * linear), 0.0f};
    }
  }
  // Each step of linear light gets the level it rounds to: the steps from where level v - 1/2 lies
  // up to where v + 1/2 lies get v. 256 curve evaluations instead of one per step.
  shaper->encode_.resize(kEncodeSteps + 1);
  size_t step = 0;
  for (int level = 0; level < 256; ++level) {
    const double upTo = level == 255 ? 2.0 : SrgbDecoded((level + 0.5) / 255);
    for (; step <= kEncodeSteps && static_cast<double>(step) / kEncodeSteps < upTo; ++step) {
      shaper->encode_[step] = static_cast<uint8_t>(level);
    }
  }
  return shaper;
}

void MatrixShaper::ToBgr(const uint8_t* samples, uint8_t* bgr, size_t pixels, int step, bool blueFirst) const {
  const int redAt = blueFirst ? 2 : 0, blueAt = blueFirst ? 0 : 2;
  const __m128 lowest = _mm_setzero_ps(), highest = _mm_set1_ps(static_cast<float>(kEncodeSteps));
  const uint8_t* encode = encode_.data();
  alignas(16) int32_t at[4];
  for (size_t x = 0; x < pixels; ++x, samples += step, bgr += 3) {
    __m128 linear = _mm_add_ps(_mm_add_ps(_mm_load_ps(&shares_[0][samples[redAt]].red), _mm_load_ps(&shares_[1][samples[1]].red)),
                               _mm_load_ps(&shares_[2][samples[blueAt]].red));
    // Colours outside sRGB are clipped, as a relative colorimetric conversion does.
    linear = _mm_min_ps(_mm_max_ps(linear, lowest), highest);
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvtps_epi32(linear));
    bgr[2] = encode[at[0]];
    bgr[1] = encode[at[1]];
    bgr[0] = encode[at[2]];
  }
}

}  // namespace converter
