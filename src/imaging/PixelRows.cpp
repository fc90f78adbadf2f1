#include "PixelRows.h"

#include <algorithm>
#include <cstring>

namespace imaging {

void UnpackIndexedRow(const uint8_t* row, int bitsPerPixel, int32_t x0, int32_t count,
                      std::span<const RgbQuad> table, uint8_t* bgr) {
  // Indices past the table read as black: copy the table into a full one once.
  RgbQuad full[256] = {};
  std::copy_n(table.begin(), std::min<size_t>(table.size(), 256), full);
  const int perByte = 8 / bitsPerPixel;
  const unsigned mask = (1u << bitsPerPixel) - 1;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t x = x0 + i;
    unsigned index;
    if (bitsPerPixel == 8) {
      index = row[x];
    } else {
      const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
      index = (row[x / perByte] >> shift) & mask;
    }
    const RgbQuad& c = full[index];
    bgr[0] = c.blue;
    bgr[1] = c.green;
    bgr[2] = c.red;
    bgr += 3;
  }
}

void UnpackRow(const Bitmap& bitmap, int32_t memoryRow, int32_t x0, int32_t count, uint8_t* bgr) {
  const uint8_t* row = bitmap.MemoryRow(memoryRow);
  switch (bitmap.BitsPerPixel()) {
    case 24:
      std::memcpy(bgr, row + size_t(3) * x0, size_t(3) * count);
      return;
    case 32:
      for (const uint8_t* p = row + size_t(4) * x0; count-- > 0; p += 4, bgr += 3) {
        bgr[0] = p[0];
        bgr[1] = p[1];
        bgr[2] = p[2];
      }
      return;
    default:
      UnpackIndexedRow(row, bitmap.BitsPerPixel(), x0, count, bitmap.ColourTable(), bgr);
  }
}

namespace {

void PackIndexed(uint8_t* row, int bitsPerPixel, int32_t x0, int32_t count, const uint8_t* bgr,
                 NearestColourMap& nearest) {
  const int perByte = 8 / bitsPerPixel;
  const unsigned mask = (1u << bitsPerPixel) - 1;
  // Photographs repeat colours from pixel to pixel: remember the last answer.
  uint32_t lastColour = 0xFFFFFFFF;
  unsigned lastIndex = 0;
  for (int32_t i = 0; i < count; ++i, bgr += 3) {
    const uint32_t colour = bgr[0] | (bgr[1] << 8) | (bgr[2] << 16);
    if (colour != lastColour) {
      const int32_t number = nearest.ClosestIndex(bgr[2], bgr[1], bgr[0]);
      lastIndex = number > 0 ? static_cast<unsigned>(number - 1) : 0;  // none: entry 0
      lastColour = colour;
    }
    const int32_t x = x0 + i;
    if (bitsPerPixel == 8) {
      row[x] = static_cast<uint8_t>(lastIndex);
    } else {
      const int shift = (perByte - 1 - x % perByte) * bitsPerPixel;
      uint8_t& byte = row[x / perByte];
      byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((lastIndex & mask) << shift));
    }
  }
}

}  // namespace

void PackRow(Bitmap& bitmap, int32_t memoryRow, int32_t x0, int32_t count, const uint8_t* bgr,
             NearestColourMap* nearest) {
  uint8_t* row = bitmap.MemoryRow(memoryRow);
  switch (bitmap.BitsPerPixel()) {
    case 24:
      std::memcpy(row + size_t(3) * x0, bgr, size_t(3) * count);
      return;
    case 32:
      for (uint8_t* p = row + size_t(4) * x0; count-- > 0; p += 4, bgr += 3) {
        p[0] = bgr[0];
        p[1] = bgr[1];
        p[2] = bgr[2];
        p[3] = 0;
      }
      return;
    default:
      PackIndexed(row, bitmap.BitsPerPixel(), x0, count, bgr, *nearest);
  }
}

}  // namespace imaging
