#include "ReducedSize.h"

#include <cmath>
#include <vector>

#include "RuntimeError.h"

namespace join {

std::pair<int64_t, int64_t> ReducedSize(int64_t width, int64_t height, float ratio) {
  auto scale = [ratio](int64_t side) {
    const long double product = static_cast<long double>(side) * static_cast<long double>(ratio);
    return static_cast<int64_t>(std::nearbyintl(product));
  };
  return {scale(width), scale(height)};
}

std::unique_ptr<imaging::Bitmap> AreaAverage(const imaging::Bitmap& source, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto target = imaging::Bitmap::Create(width, height, 24);
  if (!target) imaging::Raise(imaging::ErrOutOfMemory);
  const int64_t W = source.Width(), H = source.Height();
  // Target column c covers source columns [c W / w, (c + 1) W / w), at least one of them.
  auto span = [](int64_t i, int64_t from, int64_t to) {
    const int64_t first = std::min(i * from / to, from - 1);
    return std::pair{first, std::max(first + 1, (i + 1) * from / to)};
  };
  std::vector<std::pair<int64_t, int64_t>> columns(static_cast<size_t>(width));
  for (int32_t c = 0; c < width; ++c) columns[c] = span(c, W, width);
  std::vector<uint64_t> sums(3 * size_t(width));
  for (int32_t r = 0; r < height; ++r) {
    const auto [firstRow, endRow] = span(r, H, height);
    std::fill(sums.begin(), sums.end(), 0);
    for (int64_t y = firstRow; y < endRow; ++y) {
      const uint8_t* in = source.TopDownRow(static_cast<int32_t>(y));
      for (int32_t c = 0; c < width; ++c) {
        for (int64_t x = columns[c].first; x < columns[c].second; ++x) {
          sums[3 * c] += in[3 * x], sums[3 * c + 1] += in[3 * x + 1], sums[3 * c + 2] += in[3 * x + 2];
        }
      }
    }
    uint8_t* out = target->TopDownRow(r);
    for (int32_t c = 0; c < width; ++c) {
      const uint64_t area = uint64_t(endRow - firstRow) * uint64_t(columns[c].second - columns[c].first);
      for (int k = 0; k < 3; ++k) out[3 * c + k] = static_cast<uint8_t>((sums[3 * c + k] + area / 2) / area);
    }
  }
  return target;
}

}  // namespace join
