#pragma once
// The fastest join there is: 24-bit BMPs of one width, stacked, into a 24-bit BMP. Their rows are
// already the result's rows, in the result's bottom-up order, so the result is its headers and the
// pictures' pixel data one after the other (the last picture first), copied file to file by the
// kernel without passing through a canvas. 8-bit BMPs into an 8-bit BMP go the same way when the
// result's colour table is known beforehand: each stored position then has one position in the
// result's table, so the rows are copied through a table of 256 positions.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace join {

struct StackedPicture {
  std::string path;
  uint64_t pixelOffset = 0;
  int32_t width = 0, height = 0;
  // For 8 bits: the result's position for each stored position.
  std::array<uint8_t, 256> positions{};
};

// The result's position (by the nearest-colour rule of an 8-bit save) of each position stored in the
// 8-bit BMP at `path`; a position past its colour table is black, as the reader reads it. False when
// the colour table cannot be read, or `onlyTableColours` and it holds a colour the result's table
// lacks (the result's table would then be another one).
bool PositionsInResult(const std::string& path, const std::vector<imaging::RgbQuad>& resultTable,
                       bool onlyTableColours, std::array<uint8_t, 256>& positions);

// Whether the pictures, all of `bitsPerPixel` (24 or 8), uncompressed and bottom-up as the caller
// has checked, can be joined so: one width whose rows need no padding (so no byte of the result
// differs from the canvas's), and a result that one part of the canvas holds.
bool CanCopyStacked(const std::vector<StackedPicture>& pictures, int bitsPerPixel, int64_t largestFile);

// Writes the stacked result to the new file at `path` (created by the caller): 24 bits without a
// colour table, or 8 bits with `colourTable`. `before(i)` runs before picture i is copied and
// returns false to stop. False when a picture could not be copied whole (it changed meanwhile) or it
// was stopped; the caller then joins the usual way or not at all.
bool CopyStacked(const std::vector<StackedPicture>& pictures, const std::vector<imaging::RgbQuad>& colourTable,
                 const std::string& path, const std::function<bool(size_t)>& before);

}  // namespace join
