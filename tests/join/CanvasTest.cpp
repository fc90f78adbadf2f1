/*
 * Tests join::Canvas, which places pictures side by side or one below another and grows to hold
 * them. After every one of many random placements the canvas is compared with a plain reference
 * grid. The tests also check that Take hands over the finished picture and empties the canvas, and
 * that a placement too large to save raises an overflow error and changes nothing.
 */
#include <gtest/gtest.h>

#include <random>

#include "Canvas.h"
#include "Codecs.h"
#include "RuntimeError.h"
#include "TestSupport.h"

using testing_support::ErrorNumberOf;

namespace {

// A straightforward canvas to compare with: a full grid, rebuilt at every placement.
struct ReferenceCanvas {
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 3>> pixels;
  void Place(bool vertical, int w, int h, std::array<uint8_t, 3> colour) {
    // A vertical placement keeps the wider width and adds the heights, and a horizontal one does
    // the reverse. For example, 10x5 followed by a vertical 4x3 gives 10x8, with the new block at
    // left 0, top 5.
    const int newWidth = vertical ? std::max(width, w) : width + w;
    const int newHeight = vertical ? height + h : std::max(height, h);
    // Area no picture covers is 240, 240, 240, the background the canvas must match.
    std::vector<std::array<uint8_t, 3>> grown(size_t(newWidth) * newHeight, {240, 240, 240});
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) grown[size_t(y) * newWidth + x] = pixels[size_t(y) * width + x];
    const int left = vertical ? 0 : width, top = vertical ? height : 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) grown[size_t(top + y) * newWidth + left + x] = colour;
    pixels = std::move(grown);
    width = newWidth, height = newHeight;
  }
};

// Makes a one-colour 24-bit bitmap whose pixel bytes run blue, green, red, hence the reversed
// writes.
std::unique_ptr<imaging::Bitmap> Filled(int w, int h, std::array<uint8_t, 3> rgb) {
  auto bitmap = imaging::Bitmap::Create(w, h, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bitmap->TopDownRow(y) + 3 * x;
      p[0] = rgb[2], p[1] = rgb[1], p[2] = rgb[0];
    }
  return bitmap;
}

}  // namespace

// Many placements of random sizes, so the canvas grows its room in both directions many times.
TEST(Canvas, GrowsInBothDirectionsWithoutLosingAPixel) {
  // A fixed seed makes any failure repeat with the same sizes and colours.
  std::mt19937 random(99);
  for (bool vertical : {false, true}) {
    join::Canvas canvas;
    ReferenceCanvas reference;
    for (int i = 0; i < 60; ++i) {
      const int w = 1 + random() % 37, h = 1 + random() % 29;
      const std::array<uint8_t, 3> colour = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
      const auto picture = Filled(w, h, colour);
      if (vertical) {
        canvas.PlaceVertically(picture.get(), w, h);
      } else {
        canvas.PlaceHorizontally(picture.get(), w, h);
      }
      reference.Place(vertical, w, h, colour);
      ASSERT_EQ(canvas.Width(), reference.width);
      ASSERT_EQ(canvas.Height(), reference.height);
    }
    for (int y = 0; y < reference.height; ++y)
      for (int x = 0; x < reference.width; ++x)
        ASSERT_EQ(canvas.PixelAt(x, y), reference.pixels[size_t(y) * reference.width + x]) << x << "," << y;

    const auto image = canvas.Take();
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(canvas.IsEmpty());
    for (int y = 0; y < reference.height; ++y) {
      for (int x = 0; x < reference.width; ++x) {
        const uint8_t* p = image->TopDownRow(y) + 3 * x;
        const auto want = reference.pixels[size_t(y) * reference.width + x];
        // The taken bitmap stores blue, green, red, so the bytes are reversed before comparing
        // with the reference's red, green, blue.
        ASSERT_EQ((std::array<uint8_t, 3>{p[2], p[1], p[0]}), want) << x << "," << y;
      }
    }
  }
}

TEST(Canvas, RefusesASizeThatCouldNotBeSaved) {
  join::Canvas canvas;
  const auto picture = Filled(10, 10, {1, 2, 3});
  canvas.PlaceHorizontally(picture.get(), 10, 10);
  // Null pictures are passed because the size check must refuse before any pixel is read.
  // INT32_MAX added to the width of 10 cannot be held, and 40000 by 20000 is too large to save.
  EXPECT_EQ(ErrorNumberOf([&] { canvas.PlaceHorizontally(nullptr, INT32_MAX, 1); }), imaging::ErrOverflow);
  EXPECT_EQ(ErrorNumberOf([&] { canvas.PlaceVertically(nullptr, 40000, 20000); }), imaging::ErrOverflow);
  // The refused placements leave the size and the pixels as they were.
  EXPECT_EQ(canvas.Width(), 10);
  EXPECT_EQ(canvas.Height(), 10);
  EXPECT_EQ(canvas.PixelAt(9, 9), (std::array<uint8_t, 3>{1, 2, 3}));
  join::Canvas empty;
  // Taking from a canvas that never received a picture gives null.
  EXPECT_EQ(empty.Take(), nullptr);
}
