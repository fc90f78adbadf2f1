/*
 * Fills a 24-bit picture in place with smooth sine and cosine shading, vertical bands and Gaussian
 * noise, drawn from a generator seeded by `seed`, so a given seed repeats the same picture.
 */
#pragma once
// A photo-like test picture for the benchmarks: smooth light and shade, hard edges and sensor noise.

#include <algorithm>
#include <cmath>
#include <random>

#include "DibSection.h"

inline void PaintPhotoLike(imaging::cDIBSection& dib, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  for (int y = 0; y < dib.Height(); ++y) {
    uint8_t* row = dib.DIBSectionBitsPtr() + static_cast<size_t>(y) * dib.BytesPerScanLine();
    for (int x = 0; x < dib.Width(); ++x) {
      const float fx = x / 700.0f, fy = y / 300.0f;
      // Bands 1500 pixels wide alternate +30 and -20, added to the first channel and taken from
      // the third; for example, x = 1600 is in band 1, so -20.
      const float edge = ((x / 1500) % 2 == 0) ? 30.0f : -20.0f;
      const float base[3] = {110 + 70 * std::sin(fx) * std::cos(fy) + edge, 120 + 60 * std::sin(fx * 1.7f + fy),
                             100 + 80 * std::cos(fx * 0.6f - fy * 1.3f) - edge};
      for (int k = 0; k < 3; ++k) {
        row[3 * x + k] = static_cast<uint8_t>(std::clamp(base[k] + noise(random), 0.0f, 255.0f));
      }
    }
  }
}
