#pragma once
// The BMP file as the library writes it: a 14-byte file header, a 40-byte information header, the
// colour table and the pixel rows, bottom row first.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Bitmap.h"

namespace imaging {

struct BitmapInfoHeader {
  uint32_t size = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
  friend bool operator==(const BitmapInfoHeader&, const BitmapInfoHeader&) = default;
};

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kInfoHeaderSize = 40;

// The uncompressed header of a bitmap: its size, depth and image size (row length x height).
BitmapInfoHeader InfoHeaderOf(const Bitmap& bitmap);
std::array<uint8_t, kInfoHeaderSize> Serialise(const BitmapInfoHeader& header);

// The 14-byte file header, the information header and the colour table, as WriteBmpFile writes them.
std::vector<uint8_t> BmpHeaderBytes(const BitmapInfoHeader& header, std::span<const RgbQuad> colourTable = {});

// Writes a BMP file: the image size comes from the header, the pixels from `pixels`.
// Raises Overflow when the file would pass 2^31 - 1 bytes (before anything is opened) and error 17
// "<program>.cDIBSection256" with the system's text when the file cannot be created. Returns
// false when a write fails, with errno telling why; the incomplete file is then removed, so it
// cannot pass for a picture.
bool WriteBmpFile(const std::string& path, const BitmapInfoHeader& header, std::span<const RgbQuad> colourTable,
                  const uint8_t* pixels);

}  // namespace imaging
