#pragma once
// Reduced-size scaling: the size rule of the join and the area-average resampling that keeps
// detail when pictures shrink.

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

}  // namespace join
