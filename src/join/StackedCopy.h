#pragma once
// The fastest join there is: 24-bit BMPs of one width, stacked, into a 24-bit BMP. Their rows are
// already the result's rows, in the result's bottom-up order, so the result is its headers and the
// pictures' pixel data one after the other (the last picture first), copied file to file by the
// kernel without passing through a canvas.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace join {

struct StackedPicture {
  std::string path;
  uint64_t pixelOffset = 0;
  int32_t width = 0, height = 0;
};

// Whether the pictures can be joined so: 24 bits, uncompressed, bottom-up, one width whose rows
// need no padding (so no byte of the result differs from the canvas's), and a result one BMP holds.
bool CanCopyStacked(const std::vector<StackedPicture>& pictures, int64_t largestFile);

// Writes the stacked result to the new file at `path` (created by the caller). `before(i)` runs
// before picture i is copied and returns false to stop. False when a picture could not be copied
// whole (it changed meanwhile) or it was stopped; the caller then joins the usual way or not at all.
bool CopyStacked(const std::vector<StackedPicture>& pictures, const std::string& path,
                 const std::function<bool(size_t)>& before);

}  // namespace join
