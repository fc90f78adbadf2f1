#pragma once
// How the pictures of one part are laid out when it is written: packed on the canvas against its
// edge as they come, then, when any arrangement is asked for, placed anew with the gap between
// neighbours, the margin around, each aligned across the join's direction, or in a grid of columns
// whose cells are as large as the largest picture of their column and row. All off: the canvas as it is.

#include <cstdint>
#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Canvas.h"
#include "Codecs.h"
#include "JoinRequest.h"

namespace join {

// Where the canvas holds a picture of the part being composed.
struct PlacedPicture {
  int32_t left, top, w, h;
};

// How many of the pictures have pixels: only they take gaps between them.
int32_t PicturesWithPixels(const std::vector<PlacedPicture>& placed);

struct Arrangement {
  Align align = Align::Start;
  int32_t gap = 0, margin = 0;
  int32_t columns = 0;  // a grid of so many columns, filled row by row; 0: none
  imaging::Colour background = imaging::kDefaultBackground;

  bool IsOn() const { return columns > 0 || gap > 0 || margin > 0 || align != Align::Start; }

  // What the arrangement adds along the join's direction for `pictures` pictures of some pixels:
  // the gaps between them and the margin at both ends.
  int64_t Spacing(int32_t pictures) const;
  // The width of the grid with one more picture of width w: the measure of its split.
  int64_t GridWidthWith(const std::vector<PlacedPicture>& placed, int32_t w) const;

  // The part laid out: `packed` holds the pictures where `placed` says, stacked or side by side; it
  // is used up (stacked, the memory of each picture goes back as soon as it is copied, so the part is
  // held about once, not twice). Raises Overflow when the result would be larger than one file of
  // `canvas` may be.
  std::unique_ptr<imaging::Bitmap> Arrange(std::unique_ptr<imaging::Bitmap> packed, const std::vector<PlacedPicture>& placed,
                                           bool stacked, const Canvas& canvas) const;

 private:
  std::unique_ptr<imaging::Bitmap> LayGrid(imaging::Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                           const Canvas& canvas) const;
  std::unique_ptr<imaging::Bitmap> LayStacked(imaging::Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                              const Canvas& canvas) const;
  std::unique_ptr<imaging::Bitmap> LaySideBySide(const imaging::Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                                 const Canvas& canvas) const;
};

}  // namespace join
