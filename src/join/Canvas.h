#pragma once
// The composition canvas: pictures laid left to right against the top edge, or top to bottom
// against the left edge, on a fixed background colour. A join that knows its size from the
// pictures' headers reserves it once: the rows then lie in the bitmap's own bottom-up order and the
// finished picture becomes a bitmap without a copy. Otherwise (or when a picture turns out larger
// than its header said) it grows by half again when it must, keeping the rows from the end of its
// memory, and closes them up at the end.

#include <array>
#include <cstdint>
#include <memory>

#include "Bitmap.h"
#include "Codecs.h"

namespace join {

// Whether a 24-bit picture of width x height fits one BMP file of at most `largestFile` bytes.
bool FitsInOneBmp(int64_t width, int64_t height, int64_t largestFile);
// Paints `count` pixels (blue, green, red) in the colour.
void FillWithColour(uint8_t* bgr, int64_t count, imaging::Colour colour);

class Canvas {
 public:
  // `largestFile`: the most bytes a BMP of the canvas may take (what the format holds, unless a
  // test asks for less).
  explicit Canvas(int64_t largestFile = INT32_MAX, imaging::Colour background = imaging::kDefaultBackground)
      : largestFile_(largestFile), background_(background) {}
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  // Nothing placed at all, not even a picture of no pixels (which still takes its width or height).
  bool IsUntouched() const { return width_ == 0 && height_ == 0; }

  // Draws the picture (24 bits, or null for a picture of no pixels) of w x h at its place below the
  // others (vertical) or right of them; the canvas grows to hold it. Raises Overflow when the canvas
  // would be too large to save as a BMP, leaving it as it was.
  void PlaceVertically(const imaging::Bitmap* picture, int32_t w, int32_t h);
  void PlaceHorizontally(const imaging::Bitmap* picture, int32_t w, int32_t h);

  // Room for a canvas of width x height, made now, on an untouched canvas (a size no BMP holds is not
  // reserved: placing finds that out). The background is filled only where no picture lands.
  void Reserve(int64_t width, int64_t height);
  // Paints the background over a rectangle: where a picture placed without drawing (see
  // PixelAddress) could not be read after all.
  void FillBackground(int32_t left, int32_t top, int32_t w, int32_t h);

  // Whether one BMP file can hold a canvas of width x height.
  bool FitsInABmp(int64_t width, int64_t height) const;

  // Where pixel (x, y), counted from the top left, lies: blue, green, red; the rest of the row to
  // the right of it follows. For drawing pictures straight from their files.
  uint8_t* PixelAddress(int32_t x, int32_t y) { return Row(y) + 3 * static_cast<size_t>(x); }

  // The picture so far as a 24-bit bitmap (null when empty); the canvas is empty afterwards.
  std::unique_ptr<imaging::Bitmap> Take();
  void Clear();

  // The colour of [r, g, b] at (x, y), counted from the top left; for tests.
  std::array<uint8_t, 3> PixelAt(int32_t x, int32_t y) const;

 private:
  void Place(const imaging::Bitmap* picture, int32_t w, int32_t h, bool vertical);
  void Resize(int64_t width, int64_t height, int32_t left, int32_t top, int32_t w, int32_t h);
  void Grow(int64_t width, int64_t height);
  void Draw(const imaging::Bitmap& picture, int32_t left, int32_t top);
  uint8_t* Row(int32_t y) const { return memory_ + static_cast<size_t>(capacityHeight_ - 1 - y) * stride_; }

  int64_t largestFile_;
  imaging::Colour background_;
  uint8_t* memory_ = nullptr;  // capacityHeight_ rows of stride_ bytes, picture row y at Row(y)
  int32_t width_ = 0, height_ = 0;
  int32_t capacityWidth_ = 0, capacityHeight_ = 0;
  size_t stride_ = 0;
};

}  // namespace join
