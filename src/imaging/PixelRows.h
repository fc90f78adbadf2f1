#pragma once
// Row conversions between a bitmap's own pixel format and plain blue-green-red triples, the
// common currency of blits and of the BMP reader.

#include <array>
#include <cstdint>
#include <span>

#include "Bitmap.h"
#include "NearestColourMap.h"

namespace imaging {

// Pixels x0 .. x0+count-1 of an indexed row (1, 2, 4 or 8 bits, leftmost pixel in the high bits)
// as triples; an index past the end of the table reads as black.
// Marks in `used` (one flag per table position) the positions that `count` indexed pixels of 1, 2,
// 4 or 8 bits from the start of the row name.
void MarkUsedPositions(const uint8_t* row, int bitsPerPixel, int32_t count, std::array<uint8_t, 256>& used);

void UnpackIndexedRow(const uint8_t* row, int bitsPerPixel, int32_t x0, int32_t count,
                      std::span<const RgbQuad> table, uint8_t* bgr);

// Pixels x0 .. x0+count-1 of a bitmap's memory row as triples.
void UnpackRow(const Bitmap& bitmap, int32_t memoryRow, int32_t x0, int32_t count, uint8_t* bgr);

// Writes triples into pixels x0 .. x0+count-1 of a memory row. An indexed bitmap takes the index of
// the nearest colour of its table (`nearest` must be built from that table); neighbouring pixels
// that share a byte are kept.
void PackRow(Bitmap& bitmap, int32_t memoryRow, int32_t x0, int32_t count, const uint8_t* bgr,
             NearestColourMap* nearest);

}  // namespace imaging
