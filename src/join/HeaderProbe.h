#pragma once
// What an input picture's headers say, as the join plans from them.

#include <cstdint>
#include <string>

#include "Codecs.h"

namespace join {

// What the headers say (format, bits per pixel, size where known). Bits per pixel: a BMP's own field;
// other formats 1, 4 or 8 for palette pictures of up to 2, 16 or 256 colours, else 24. Raises (53,
// 481, ...) when the file cannot be read as a picture; a HEIF or JPEG XL past `maxPixels` (their
// probes ask the decoder) as one.
converter::PictureHead ProbeHead(const std::string& path, int64_t maxPixels = imaging::kDefaultMaxPixels);

// Whether our own BMP reader's rows are the picture as a join shows it (a BMP in sRGB, without
// alpha, 64-bit samples or an embedded JPEG/PNG), so it is read in place; any other picture goes
// through the converter.
bool ReadsInPlace(const converter::PictureHead& head);

// 1 -> 0 (1 bit), 4 -> 1 (4 bits), 8 -> 2 (8 bits), anything else -> 3 (24 bits).
int16_t DepthCodeOf(int largestBitsPerPixel);

}  // namespace join
