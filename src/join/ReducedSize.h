#pragma once
// Reduced-size scaling: the size rule of the join, the area-average resampling that keeps detail
// when pictures shrink, and the scaling that fits pictures to a common size.

#include <cstdint>
#include <memory>
#include <utility>

#include "Bitmap.h"

namespace join {

// w' = round(W x ratio), h' = round(H x ratio): the 32-bit ratio as stored, the product in
// extended precision, halves to the even neighbour. 101 x 51 at 0.5 gives 50 x 26.
std::pair<int64_t, int64_t> ReducedSize(int64_t width, int64_t height, float ratio);

// Every target pixel is the average of the source pixels its area covers. Null for an empty size.
std::unique_ptr<imaging::Bitmap> AreaAverage(const imaging::Bitmap& source, int32_t width, int32_t height);
// The same pixels by the general route, which AreaAverage leaves for whole factors.
std::unique_ptr<imaging::Bitmap> AreaAverageAnySize(const imaging::Bitmap& source, int32_t width, int32_t height);

// Enlarging: each target pixel mixes the four source pixels nearest to where it falls.
std::unique_ptr<imaging::Bitmap> Bilinear(const imaging::Bitmap& source, int32_t width, int32_t height);
// The area average when the picture shrinks, else bilinear.
std::unique_ptr<imaging::Bitmap> Scaled(const imaging::Bitmap& source, int32_t width, int32_t height);

// The size of a width x height picture scaled to `across` pixels across the join's direction
// (its width when stacked, its height side by side), keeping its shape; halves to even.
std::pair<int64_t, int64_t> FittedSize(int64_t width, int64_t height, int64_t across, bool vertical);

}  // namespace join
