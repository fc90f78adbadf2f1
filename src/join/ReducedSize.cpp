#include "ReducedSize.h"

#include <algorithm>
#include <cmath>
#include <tuple>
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

namespace {

// A 24-bit picture of the size to scale into; null for a size of no pixels.
std::unique_ptr<imaging::Bitmap> NewTarget(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto target = imaging::Bitmap::Create(width, height, 24);
  if (!target) imaging::Raise(imaging::ErrOutOfMemory);
  return target;
}

// Whole factors (50 %, 33 % of a multiple of 3, 25 % ...): each target pixel is the average of a
// block of fx x fy source pixels, as the general route's spans give it. The block's rows are summed
// byte by byte first (which vectorises), then each block's columns; a sum is at most 64 x 255, and
// its rounded quotient comes from a table.
constexpr int64_t kMostBlockPixels = 64;

// sums[i] += row[i], in runs of 16 so that the compiler makes vector adds of them (the row, being
// bytes, could alias the sums as far as it knows: it does not).
void AddRow(const uint8_t* __restrict row, uint16_t* __restrict sums, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    for (size_t j = 0; j < 16; ++j) sums[i + j] = static_cast<uint16_t>(sums[i + j] + row[i + j]);
  }
  for (; i < count; ++i) sums[i] = static_cast<uint16_t>(sums[i] + row[i]);
}

void AverageBlocks(const imaging::Bitmap& source, imaging::Bitmap& target, int32_t fx, int32_t fy) {
  const uint32_t area = static_cast<uint32_t>(fx) * static_cast<uint32_t>(fy);
  std::vector<uint8_t> quotient(255 * area + 1);
  for (uint32_t sum = 0; sum < quotient.size(); ++sum) quotient[sum] = static_cast<uint8_t>((sum + area / 2) / area);
  const size_t values = 3 * static_cast<size_t>(target.Width());
  std::vector<uint16_t> columns(values * static_cast<size_t>(fx));
  for (int32_t r = 0; r < target.Height(); ++r) {
    std::fill(columns.begin(), columns.end(), 0);
    for (int32_t y = r * fy; y < (r + 1) * fy; ++y) {
      const uint8_t* in = source.TopDownRow(y);
      AddRow(in, columns.data(), columns.size());
    }
    uint8_t* out = target.TopDownRow(r);
    const uint16_t* block = columns.data();
    if (fx == 2) {  // 50 %, the common case
      for (size_t i = 0; i < values; i += 3, block += 6) {
        out[i] = quotient[block[0] + block[3]], out[i + 1] = quotient[block[1] + block[4]];
        out[i + 2] = quotient[block[2] + block[5]];
      }
      continue;
    }
    for (size_t i = 0; i < values; i += 3, block += 3 * static_cast<size_t>(fx)) {
      for (size_t k = 0; k < 3; ++k) {
        uint32_t sum = 0;
        for (int32_t x = 0; x < fx; ++x) sum += block[3 * static_cast<size_t>(x) + k];
        out[i + k] = quotient[sum];
      }
    }
  }
}

}  // namespace

std::unique_ptr<imaging::Bitmap> AreaAverage(const imaging::Bitmap& source, int32_t width, int32_t height) {
  const int64_t W = source.Width(), H = source.Height();
  if (width <= 0 || height <= 0 || W % width != 0 || H % height != 0 || (W / width) * (H / height) > kMostBlockPixels) {
    return AreaAverageAnySize(source, width, height);
  }
  auto target = NewTarget(width, height);
  AverageBlocks(source, *target, static_cast<int32_t>(W / width), static_cast<int32_t>(H / height));
  return target;
}

std::unique_ptr<imaging::Bitmap> AreaAverageAnySize(const imaging::Bitmap& source, int32_t width, int32_t height) {
  auto target = NewTarget(width, height);
  if (!target) return nullptr;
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

std::unique_ptr<imaging::Bitmap> Bilinear(const imaging::Bitmap& source, int32_t width, int32_t height) {
  auto target = NewTarget(width, height);
  if (!target) return nullptr;
  const int32_t W = source.Width(), H = source.Height();
  // Pixel centres map onto each other; each target pixel mixes its four nearest source pixels.
  auto place = [](int32_t i, int32_t from, int32_t to) {
    const double at = std::clamp((i + 0.5) * from / to - 0.5, 0.0, double(from - 1));
    const auto low = static_cast<int32_t>(at);
    return std::tuple{low, std::min(low + 1, from - 1), at - low};
  };
  for (int32_t r = 0; r < height; ++r) {
    const auto [y0, y1, fy] = place(r, H, height);
    const uint8_t* top = source.TopDownRow(y0);
    const uint8_t* bottom = source.TopDownRow(y1);
    uint8_t* out = target->TopDownRow(r);
    for (int32_t c = 0; c < width; ++c) {
      const auto [x0, x1, fx] = place(c, W, width);
      for (int k = 0; k < 3; ++k) {
        const double upper = top[3 * x0 + k] * (1 - fx) + top[3 * x1 + k] * fx;
        const double lower = bottom[3 * x0 + k] * (1 - fx) + bottom[3 * x1 + k] * fx;
        out[3 * c + k] = static_cast<uint8_t>(std::lround(upper * (1 - fy) + lower * fy));
      }
    }
  }
  return target;
}

std::unique_ptr<imaging::Bitmap> Scaled(const imaging::Bitmap& source, int32_t width, int32_t height) {
  if (width <= source.Width() && height <= source.Height()) return AreaAverage(source, width, height);
  return Bilinear(source, width, height);
}

std::pair<int64_t, int64_t> FittedSize(int64_t width, int64_t height, int64_t across, bool vertical) {
  if (width <= 0 || height <= 0 || across <= 0) return {width, height};
  auto scale = [](int64_t side, int64_t to, int64_t from) {
    return static_cast<int64_t>(std::nearbyintl(static_cast<long double>(side) * to / from));
  };
  return vertical ? std::pair{across, scale(height, across, width)} : std::pair{scale(width, across, height), across};
}

}  // namespace join
