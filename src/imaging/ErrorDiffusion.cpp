/*
 * Reduces a 24-bit picture column by column. GreyScale greys it in place, DiffuseBlackAndWhite
 * thresholds a grey picture to black or white, and MapToTable replaces each pixel by the answer of
 * a NearestColourMap. Each function steps x three bytes at a time over the width of `to` and y
 * over its memory rows. Error is pushed into `from` while results are written to `to`, and every
 * byte access goes through ByteGrid's bounds check. A ColumnDone callback, when set, hears the
 * byte offset of each finished column.
 */
#include "ErrorDiffusion.h"

#include <algorithm>
#include <cstdlib>

#include "NearestColourMap.h"
#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

// Saturates a byte plus its share of error: 250 + 20 gives 255, and 10 - 30 gives 0.
uint8_t Clamp(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

int32_t StrideOf(const Bitmap& picture) {
  // The stride is narrowed to int32_t below, so a wider one raises Overflow instead of wrapping.
  if (picture.Stride() > INT32_MAX) Raise(ErrOverflow);
  return static_cast<int32_t>(picture.Stride());
}

}  // namespace

ByteGrid::ByteGrid(uint8_t* bits, int32_t stride, int32_t width, int32_t height)
    : bits_(bits), stride_(stride), width_(width), height_(height) {
  // A grid with a zero width or height may have no memory, since no access can reach it.
  if (bits_ == nullptr && width > 0 && height > 0) Raise(ErrObjectNotSet);
}

ByteGrid::ByteGrid(Bitmap& picture) : ByteGrid(picture.Bits(), StrideOf(picture), picture.Width(), picture.Height()) {
  // Only 24-bit pictures have the three-bytes-per-pixel layout that every caller indexes by.
  if (picture.BitsPerPixel() != 24) Raise(ErrInvalidCall);
}

uint8_t& ByteGrid::operator()(int32_t x, int32_t y) const {
  // The x bound is the stride, not 3 x width, so padding bytes at the end of a row are still in
  // range.
  if (x < 0 || x >= stride_ || y < 0 || y >= height_) Raise(ErrSubscript);
  // y is widened to 64 bits so that y x stride cannot overflow on tall pictures.
  return bits_[int64_t{y} * stride_ + x];
}

void GreyScale(const ByteGrid& grid, const ColumnDone& columnDone) {
  // x is the blue byte of a pixel; the last pixel starts at 3 x width - 3, which is 9 for a width
  // of 4.
  for (int32_t x = 0; x <= 3 * grid.Width() - 3; x += 3) {
    for (int32_t y = 0; y < grid.Height(); ++y) {
      // Memory order is blue, green, red; for B 10, G 200, R 40 the sum is 707x200 + 222x40 +
      // 71x10 = 150990, which rounds to 151.
      const int32_t sum = 707 * grid(x + 1, y) + 222 * grid(x + 2, y) + 71 * grid(x, y);
      const uint8_t v = RoundToByte(sum / 1000.0);
      grid(x, y) = grid(x + 1, y) = grid(x + 2, y) = v;
    }
    if (columnDone) columnDone(x);
  }
}

void DiffuseBlackAndWhite(const ByteGrid& from, const ByteGrid& to, const ColumnDone& columnDone) {
  const int32_t yMax = to.Height() - 1;
  const int32_t xMax = 3 * to.Width() - 3;
  // Adds a share of the error to the grey pixel at x (all three of its bytes).
  auto spread = [&](int32_t x, int32_t y, int32_t delta) {
    const uint8_t n = Clamp(from(x, y) + delta);
    from(x, y) = from(x + 1, y) = from(x + 2, y) = n;
  };
  for (int32_t x = 0; x <= xMax; x += 3) {
    for (int32_t y = 0; y <= yMax; ++y) {
      const int32_t v = from(x, y);
      int32_t e;
      if (v <= 128) {
        to(x, y) = to(x + 1, y) = to(x + 2, y) = 0;
        // Greys up to 16 pass no error on; a darker-than-half grey above that passes its own
        // value.
        e = v <= 16 ? 0 : v;
      } else {
        to(x, y) = to(x + 1, y) = to(x + 2, y) = 255;
        // A white pixel passes 127 - v, so a grey of 200 passes -73.
        e = 127 - v;
      }
      if (x < xMax - 3) spread(x + 3, y, 7 * e / 16);
      if (y < yMax) {
        const int32_t weights[3] = {3, 5, 1};
        for (int j = -1; j <= 1; ++j) {
          const int32_t column = x + 3 * j;
          // The row below takes 3, 5 and 1 sixteenths at the columns left of, at and right of x; 0
          // < column leaves out the leftmost pixel, and column < xMax leaves out the last.
          if (0 < column && column < xMax) spread(column, y + 1, e * weights[j + 1] / 16);
        }
      }
    }
    if (columnDone) columnDone(x);
  }
}

void MapToTable(const ByteGrid& from, const ByteGrid& to, std::span<const RgbQuad> table, bool diffuse,
                const ColumnDone& columnDone) {
  const int32_t yMax = to.Height() - 1;
  const int32_t xMax = 3 * to.Width() - 3;
  // The exact answer of the linear nearest-colour search, without a search per pixel.
  NearestColourMap nearest(table);
  for (int32_t x = 0; x <= xMax; x += 3) {
    for (int32_t y = 0; y <= yMax; ++y) {
      // The bytes are read in memory order B, G, R, while the map takes R, G, B.
      const int32_t b = from(x, y), g = from(x + 1, y), r = from(x + 2, y);
      const int32_t i = nearest.ClosestIndex(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
      // Entry 0 means nothing was within 765; it is raised before the 1-based number is used as an
      // index.
      if (i < 1) Raise(ErrSubscript);
      const RgbQuad& colour = table[static_cast<size_t>(i - 1)];
      to(x + 2, y) = colour.red;
      to(x + 1, y) = colour.green;
      to(x, y) = colour.blue;
      if (!diffuse) continue;
      const int32_t errors[3] = {b - colour.blue, g - colour.green, r - colour.red};
      // Errors of 3 or less, summed over the channels, are dropped: (1, -1, 1) passes nothing on.
      if (std::abs(errors[0]) + std::abs(errors[1]) + std::abs(errors[2]) <= 3) continue;
      for (int k = 0; k < 3; ++k) {
        // Each channel's share truncates toward zero: an error of -20 gives 7 x -20 / 16 = -8.
        if (x < xMax - 3) from(x + 3 + k, y) = Clamp(from(x + 3 + k, y) + 7 * errors[k] / 16);
        // Below: weights 0, 4, 0 for the columns x - 3, x, x + 3; only the middle one carries.
        if (y < yMax && 0 < x && x < xMax) from(x + k, y + 1) = Clamp(from(x + k, y + 1) + errors[k] * 4 / 16);
      }
    }
    if (columnDone) columnDone(x);
  }
}

}  // namespace imaging
