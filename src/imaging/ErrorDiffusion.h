#pragma once
// Error diffusion over a 24-bit picture: black and white, or the colours of a table. Pixels are
// visited column by column (x outer, from the left; y inner, from memory row 0 up), which decides
// where the diffused error lands. `from` holds the picture and takes the error passed on; `to`
// receives the reduced colours and sets the area visited (from memory row 0, the left edge): it
// may not be larger than `from`, whose bytes past the area are never read.

#include <cstdint>
#include <functional>
#include <span>

#include "Bitmap.h"

namespace imaging {

// The (x, y) byte grid laid over a 24-bit picture's memory: x the byte within a row, y the memory
// row. Reading or writing outside it raises Subscript out of range.
class ByteGrid {
 public:
  // No pixel memory for a picture that has pixels raises Object variable not set.
  ByteGrid(uint8_t* bits, int32_t stride, int32_t width, int32_t height);
  explicit ByteGrid(Bitmap& picture);

  uint8_t& operator()(int32_t x, int32_t y) const;
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }

 private:
  uint8_t* bits_;
  int32_t stride_;
  int32_t width_;
  int32_t height_;
};

// Called after each column with its byte offset x.
using ColumnDone = std::function<void(int32_t x)>;

// Grey in place: 0.707 green + 0.222 red + 0.071 blue, rounded, in all three channels.
void GreyScale(const ByteGrid& picture, const ColumnDone& columnDone = {});
// Black (grey up to 128) or white, from a grey `from` (GreyScale); the error goes 7/16 to the
// right and 3/16, 5/16, 1/16 below.
void DiffuseBlackAndWhite(const ByteGrid& from, const ByteGrid& to, const ColumnDone& columnDone = {});
// The nearest colour of `table` by the palette rule; with `diffuse`, errors over 3 (summed over
// the channels) go 7/16 to the right and 4/16 straight below. A colour with no nearest entry (none
// closer than 765, or an empty table) raises Subscript out of range.
void MapToTable(const ByteGrid& from, const ByteGrid& to, std::span<const RgbQuad> table, bool diffuse,
                const ColumnDone& columnDone = {});

}  // namespace imaging
