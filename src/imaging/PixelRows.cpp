/*
 * Converts rows between a bitmap's stored pixels and packed 3-byte blue, green, red triples. 24-
 * and 32-bit rows are copied directly. Indexed rows go through templated unpackers and packers
 * that handle single pixels at unaligned ends and whole bytes in between. Reading looks colours up
 * in the bitmap's table; writing first turns each triple into a table position through the
 * caller's NearestColourMap.
 */
#include "PixelRows.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace imaging {

namespace {

// Pixels x0 .. x0+count-1 of a row of `Bits` bits per pixel. Every pixel but the last is stored as
// a 4-byte word whose fourth byte the next pixel overwrites.
template <int Bits>
void UnpackIndexed(const uint8_t* row, int32_t x0, int32_t count, const uint32_t* colours, uint8_t* bgr) {
  constexpr int perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  // The leftmost pixel is in the high bits: with 2 bits, pixel 5 is in byte 1, shifted right by (4
  // - 1 - 1) * 2 = 4.
  auto indexAt = [row](int32_t x) { return (row[x / perByte] >> ((perByte - 1 - x % perByte) * Bits)) & mask; };
  const int32_t last = x0 + count - 1;
  int32_t x = x0;
  // Works in three phases: single pixels up to a byte boundary, then whole bytes, then single
  // pixels. The last pixel is kept out of every 4-byte copy, so no write goes past 3 * count
  // output bytes. Example: with 4 bits, x0 = 1 and count = 6, pixel 1 goes alone, then the bytes
  // holding pixels 2..5, then pixel 6 with a 3-byte copy.
  for (; x < last && x % perByte != 0; ++x, bgr += 3) std::memcpy(bgr, &colours[indexAt(x)], 4);
  for (; x + perByte <= last; x += perByte) {  // whole bytes, none holding the last pixel
    const unsigned byte = row[x / perByte];
    for (int k = 0; k < perByte; ++k, bgr += 3) {
      std::memcpy(bgr, &colours[(byte >> ((perByte - 1 - k) * Bits)) & mask], 4);
    }
  }
  for (; x < last; ++x, bgr += 3) std::memcpy(bgr, &colours[indexAt(x)], 4);
  std::memcpy(bgr, &colours[indexAt(last)], 3);
}

template <int Bits>
void PackIndexed(uint8_t* row, int32_t x0, int32_t count, const uint8_t* positions) {
  constexpr int perByte = 8 / Bits;
  constexpr unsigned mask = (1u << Bits) - 1;
  // Only the partial bytes at either end use this read-modify-write; a byte wholly inside the
  // range is built and stored in one write.
  auto setAt = [row](int32_t x, unsigned index) {
    const int shift = (perByte - 1 - x % perByte) * Bits;
    uint8_t& byte = row[x / perByte];
    byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((index & mask) << shift));
  };
  const int32_t end = x0 + count;
  int32_t x = x0;
  for (; x < end && x % perByte != 0; ++x) setAt(x, *positions++);
  for (; x + perByte <= end; x += perByte) {  // whole bytes
    unsigned byte = 0;
    // After perByte shifts, the first pixel sits in the high bits; an index wider than Bits keeps
    // only its low bits.
    for (int k = 0; k < perByte; ++k) byte = (byte << Bits) | (*positions++ & mask);
    row[x / perByte] = static_cast<uint8_t>(byte);
  }
  for (; x < end; ++x) setAt(x, *positions++);
}

}  // namespace

void UnpackIndexedRow(const uint8_t* row, int bitsPerPixel, int32_t x0, int32_t count,
                      std::span<const RgbQuad> table, uint8_t* bgr) {
  if (count <= 0) return;
  // Colours as 32-bit words (blue, green, red, 0); indices past the table read as black.
  uint32_t colours[256] = {};
  // Tables longer than 256 are cut, since no index of 8 bits or fewer goes past 255.
  for (size_t i = 0; i < std::min<size_t>(table.size(), 256); ++i) {
    colours[i] = table[i].blue | table[i].green << 8 | uint32_t{table[i].red} << 16;
  }
  switch (bitsPerPixel) {
    case 1: return UnpackIndexed<1>(row, x0, count, colours, bgr);
    case 2: return UnpackIndexed<2>(row, x0, count, colours, bgr);
    case 4: return UnpackIndexed<4>(row, x0, count, colours, bgr);
    // Any depth other than 1, 2 or 4 is unpacked as 8 bits.
    default: return UnpackIndexed<8>(row, x0, count, colours, bgr);
  }
}

void MarkUsedPositions(const uint8_t* row, int bitsPerPixel, int32_t count, std::array<uint8_t, 256>& used) {
  if (bitsPerPixel == 8) {
    // Flags are only ever set, never cleared, so the caller clears `used` and may gather several
    // rows into it.
    for (int32_t x = 0; x < count; ++x) used[row[x]] = 1;
    return;
  }
  const int perByte = 8 / bitsPerPixel;
  const unsigned mask = (1u << bitsPerPixel) - 1;
  for (int32_t x = 0; x < count; ++x) {
    // This is the same shift as in the unpacker: with 4 bits, x = 3 gives 8 - 4 * 2 = 0, the low
    // half of byte 1.
    used[(row[x / perByte] >> (8 - bitsPerPixel * (x % perByte + 1))) & mask] = 1;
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

void PackRow(Bitmap& bitmap, int32_t memoryRow, int32_t x0, int32_t count, const uint8_t* bgr,
             NearestColourMap* nearest) {
  uint8_t* row = bitmap.MemoryRow(memoryRow);
  const int bits = bitmap.BitsPerPixel();
  switch (bits) {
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
    case 8:
      // 8-bit indices go straight into the row. `nearest` is read only for indexed depths, so 24-
      // and 32-bit bitmaps may pass null.
      nearest->MapPixels(bgr, count, row + x0);
      return;
    default:
      break;
  }
  // Reused across rows to save an allocation per call; thread_local keeps rows packed on different
  // threads from sharing it.
  thread_local std::vector<uint8_t> positions;
  positions.resize(static_cast<size_t>(count));
  nearest->MapPixels(bgr, count, positions.data());
  switch (bits) {
    case 1: return PackIndexed<1>(row, x0, count, positions.data());
    case 2: return PackIndexed<2>(row, x0, count, positions.data());
    default: return PackIndexed<4>(row, x0, count, positions.data());
  }
}

}  // namespace imaging
