/*
 * Checks that join::AreaAverage gives byte-for-byte the same pixels as join::AreaAverageAnySize
 * for the same target sizes. Noise builds a seeded 24-bit random picture as the source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "ReducedSize.h"

namespace {

std::unique_ptr<imaging::Bitmap> Noise(int32_t width, int32_t height) {
  auto picture = imaging::Bitmap::Create(width, height, 24);
  // Seeded from the size, so each run gets the same pixels.
  std::mt19937 random(static_cast<uint32_t>(width * 7919 + height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = picture->TopDownRow(y);
    for (int32_t i = 0; i < 3 * width; ++i) row[i] = static_cast<uint8_t>(random());
  }
  return picture;
}

// Whole factors take a quicker route than other sizes; the pixels must be the same either way.
TEST(AreaAverage, WholeFactorsGiveThePixelsOfTheGeneralRoute) {
  const auto source = Noise(72, 48);
  // Each target size either divides 72 x 48 whole (36 x 16 divides by 2 and by 3) or does not (35
  // is not a factor of 72).
  const struct {
    int32_t width, height;
  } sizes[] = {{36, 24}, {24, 16}, {36, 16}, {18, 48}, {72, 12}, {9, 6}, {72, 48}, {1, 1}, {8, 8}, {35, 24}};
  for (const auto& size : sizes) {
    const auto quick = join::AreaAverage(*source, size.width, size.height);
    const auto general = join::AreaAverageAnySize(*source, size.width, size.height);
    ASSERT_TRUE(quick && general);
    for (int32_t y = 0; y < size.height; ++y) {
      // Only 3 * width bytes are compared, so any row padding is left out.
      ASSERT_EQ(0, std::memcmp(quick->TopDownRow(y), general->TopDownRow(y), 3 * size_t(size.width)))
          << size.width << " x " << size.height << ", row " << y;
    }
  }
}

}  // namespace
