/*
 * Makes bitmaps and checks their sizes. Create allocates zero-filled pixel memory after it has
 * checked the depth, the colour table's length, the row length and the total size. Adopt24 takes
 * malloc'd 24-bit memory through the same size checks. Both get their stride from RowBytes, which
 * pads every row to a multiple of 4 bytes.
 */
#include "Bitmap.h"

#include <cstdlib>


namespace imaging {

namespace {
bool IsSupportedDepth(int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 24: case 32: return true;
    default: return false;
  }
}
}  // namespace

void Bitmap::FreeDeleter::operator()(uint8_t* p) const { std::free(p); }

std::optional<int64_t> Bitmap::RowBytes(int64_t width, int bitsPerPixel) {
  if (width < 0 || width > INT32_MAX || bitsPerPixel <= 0) return std::nullopt;
  // Worked example: width 3 at 24 bits gives 72 + 31 = 103, then 103 / 32 = 3, and 3 * 4 = 12
  // bytes. The product fits in 64 bits because the width is capped at INT32_MAX.
  const int64_t bytes = (width * bitsPerPixel + 31) / 32 * 4;
  if (bytes > INT32_MAX) return std::nullopt;
  return bytes;
}

std::unique_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height, int bitsPerPixel,
                                       std::vector<RgbQuad> colourTable) {
  if (width <= 0 || height <= 0 || !IsSupportedDepth(bitsPerPixel)) return nullptr;
  // A table shorter than 2^bits is accepted; only a longer one is refused.
  if (bitsPerPixel <= 8 && colourTable.size() > (size_t{1} << bitsPerPixel)) return nullptr;
  const auto stride = RowBytes(width, bitsPerPixel);
  // The total is stride times height in 64 bits and must not pass kMaxImageBytes.
  if (!stride || *stride * height > kMaxImageBytes) return nullptr;

  // calloc: large blocks come as fresh zero pages, so a big picture costs nothing until drawn on.
  auto* memory = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(*stride) * height, 1));
  if (memory == nullptr) return nullptr;

  std::unique_ptr<Bitmap> bitmap(new Bitmap());
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->bitsPerPixel_ = bitsPerPixel;
  bitmap->stride_ = static_cast<size_t>(*stride);
  bitmap->colourTable_ = std::move(colourTable);
  bitmap->bits_.reset(memory);
  return bitmap;
}

std::unique_ptr<Bitmap> Bitmap::Adopt24(int32_t width, int32_t height, uint8_t* memory) {
  // Ownership is taken before any check, so the memory is freed on every null return.
  std::unique_ptr<uint8_t, FreeDeleter> owned(memory);
  const auto stride = RowBytes(width, 24);
  if (width <= 0 || height <= 0 || !stride || *stride * height > kMaxImageBytes || !memory) return nullptr;
  std::unique_ptr<Bitmap> bitmap(new Bitmap());
  bitmap->width_ = width;
  bitmap->height_ = height;
  bitmap->bitsPerPixel_ = 24;
  bitmap->stride_ = static_cast<size_t>(*stride);
  bitmap->bits_ = std::move(owned);
  return bitmap;
}

}  // namespace imaging
