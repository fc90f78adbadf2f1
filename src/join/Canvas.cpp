#include "Canvas.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Codecs.h"
#include "MemoryPages.h"
#include "RuntimeError.h"

namespace join {

namespace {

void FillRow(uint8_t* row, int64_t count, imaging::Colour colour) { FillWithColour(row, count, colour); }

}  // namespace

Canvas::~Canvas() { Clear(); }

// The largest canvas that can still be written as a BMP file (54-byte headers included).
bool FitsInOneBmp(int64_t width, int64_t height, int64_t largestFile) {
  const auto row = imaging::Bitmap::RowBytes(width, 24);
  return width <= INT32_MAX && height <= INT32_MAX && row && 54 + *row * height <= largestFile;
}

void FillWithColour(uint8_t* bgr, int64_t count, imaging::Colour colour) {
  for (int64_t i = 0; i < count; ++i) {
    bgr[3 * i] = colour.blue;
    bgr[3 * i + 1] = colour.green;
    bgr[3 * i + 2] = colour.red;
  }
}

bool Canvas::FitsInABmp(int64_t width, int64_t height) const { return FitsInOneBmp(width, height, largestFile_); }

void Canvas::Clear() {
  std::free(memory_);
  memory_ = nullptr;
  width_ = height_ = capacityWidth_ = capacityHeight_ = 0;
  stride_ = 0;
}

void Canvas::PlaceVertically(const imaging::Bitmap* picture, int32_t w, int32_t h) { Place(picture, w, h, true); }

void Canvas::PlaceHorizontally(const imaging::Bitmap* picture, int32_t w, int32_t h) { Place(picture, w, h, false); }

// Below the others against the left edge, or right of them against the top edge.
void Canvas::Place(const imaging::Bitmap* picture, int32_t w, int32_t h, bool vertical) {
  const int64_t width = vertical ? std::max<int64_t>(width_, w) : int64_t{width_} + w;
  const int64_t height = vertical ? int64_t{height_} + h : std::max<int64_t>(height_, h);
  if (width > INT32_MAX || height > INT32_MAX || !FitsInABmp(width, height)) imaging::Raise(imaging::ErrOverflow);
  const int32_t left = vertical ? 0 : width_, top = vertical ? height_ : 0;
  Resize(width, height, left, top, w, h);
  if (picture) Draw(*picture, left, top);
}

void Canvas::Reserve(int64_t width, int64_t height) {
  if (!IsUntouched() || width <= 0 || height <= 0 || !FitsInABmp(width, height)) return;
  Clear();
  const size_t stride = static_cast<size_t>(*imaging::Bitmap::RowBytes(width, 24));
  memory_ = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(height)));
  if (memory_ == nullptr) imaging::Raise(imaging::ErrOutOfMemory);
  imaging::AskForLargePages(memory_, stride * static_cast<size_t>(height));
  capacityWidth_ = static_cast<int32_t>(width);
  capacityHeight_ = static_cast<int32_t>(height);
  stride_ = stride;
}

// Grows to width x height; the background goes wherever it grew except the rectangle of the
// picture about to be placed there.
void Canvas::Resize(int64_t width, int64_t height, int32_t left, int32_t top, int32_t w, int32_t h) {
  Grow(width, height);
  const int32_t oldWidth = width_, oldHeight = height_;
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  // Rows that were there already only need their new part, and have none when the width stayed (a
  // picture stacked below): then only the new rows are worked on, not every row so far.
  for (int32_t y = width_ == oldWidth ? oldHeight : 0; y < height_; ++y) {
    const bool pictureRow = y >= top && y - top < h;
    const int32_t from = y < oldHeight ? oldWidth : 0;  // what was there before stays
    if (!pictureRow) {
      FillRow(Row(y) + 3 * size_t(from), width_ - from, background_);
      continue;
    }
    // Left and right of the picture, in the new part of the row only.
    if (left > from) FillRow(Row(y) + 3 * size_t(from), left - from, background_);
    const int32_t right = std::max(from, left + w);
    FillRow(Row(y) + 3 * size_t(right), width_ - right, background_);
  }
}

void Canvas::FillBackground(int32_t left, int32_t top, int32_t w, int32_t h) {
  for (int32_t y = std::max(top, 0); y < std::min(top + h, height_); ++y) {
    FillRow(Row(y) + 3 * size_t(left), std::min(w, width_ - left), background_);
  }
}

void Canvas::Grow(int64_t width, int64_t height) {
  if (width > capacityWidth_ || height > capacityHeight_) {
    // Half again as much room in the direction that ran out, never more than a BMP can hold.
    int64_t newWidth = std::max<int64_t>(capacityWidth_, width), newHeight = std::max<int64_t>(capacityHeight_, height);
    if (width > capacityWidth_ && capacityWidth_ > 0) newWidth = std::max<int64_t>(width, capacityWidth_ * 3 / 2);
    if (height > capacityHeight_ && capacityHeight_ > 0) newHeight = std::max<int64_t>(height, capacityHeight_ * 3 / 2);
    if (!FitsInABmp(newWidth, newHeight)) newWidth = width, newHeight = height;
    const size_t newStride = static_cast<size_t>(*imaging::Bitmap::RowBytes(newWidth, 24));
    auto* grown = static_cast<uint8_t*>(std::realloc(memory_, newStride * static_cast<size_t>(newHeight)));
    if (grown == nullptr) imaging::Raise(imaging::ErrOutOfMemory);
    // Move the rows to their places from the end of the larger memory, the last row first: every
    // row moves to a higher address, so none is overwritten before it has moved.
    const int64_t shift = newHeight - capacityHeight_;
    for (int64_t i = capacityHeight_ - 1; i >= capacityHeight_ - height_; --i) {
      std::memmove(grown + static_cast<size_t>(i + shift) * newStride, grown + static_cast<size_t>(i) * stride_,
                   static_cast<size_t>(width_) * 3);
    }
    memory_ = grown;
    capacityWidth_ = static_cast<int32_t>(newWidth);
    capacityHeight_ = static_cast<int32_t>(newHeight);
    stride_ = newStride;
  }
}

void Canvas::Draw(const imaging::Bitmap& picture, int32_t left, int32_t top) {
  const int32_t w = std::min(picture.Width(), width_ - left), h = std::min(picture.Height(), height_ - top);
  for (int32_t y = 0; y < h; ++y) std::memcpy(Row(top + y) + 3 * size_t(left), picture.TopDownRow(y), 3 * size_t(w));
}

std::unique_ptr<imaging::Bitmap> Canvas::Take() {
  if (IsEmpty()) {
    Clear();
    return nullptr;
  }
  // Close up the rows to the bitmap's own row length at the start of the memory, bottom row first;
  // every row moves to a lower address, so none is overwritten before it has moved. A canvas
  // reserved at its size has them there already.
  const size_t stride = static_cast<size_t>(*imaging::Bitmap::RowBytes(width_, 24));
  const bool inPlace = stride == stride_ && capacityHeight_ == height_;
  for (int32_t r = 0; r < height_; ++r) {
    uint8_t* to = memory_ + r * stride;
    if (!inPlace) std::memmove(to, Row(height_ - 1 - r), 3 * size_t(width_));
    std::memset(to + 3 * size_t(width_), 0, stride - 3 * size_t(width_));
  }
  auto* exact = static_cast<uint8_t*>(std::realloc(memory_, stride * height_));
  auto bitmap = imaging::Bitmap::Adopt24(width_, height_, exact ? exact : memory_);
  memory_ = nullptr;
  Clear();
  return bitmap;
}

std::array<uint8_t, 3> Canvas::PixelAt(int32_t x, int32_t y) const {
  const uint8_t* p = Row(y) + 3 * size_t(x);
  return {p[2], p[1], p[0]};
}

}  // namespace join
