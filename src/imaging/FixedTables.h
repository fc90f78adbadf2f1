#pragma once
// The fixed colour tables: black and white, the 16 colours, the half-tone and the web-safe
// palettes, entry for entry as the library has always made them.

#include <vector>

#include "Bitmap.h"
#include "ColourDepth.h"

namespace imaging {

std::vector<RgbQuad> MonoTable();
std::vector<RgbQuad> SixteenColourTable();
// 5 levels per channel, red fastest, then black up to 256 entries.
std::vector<RgbQuad> HalfToneTable();
std::vector<RgbQuad> WebSafeTable();

// The depth's table: black and white, the 16 colours, or the half-tone palette; none at 24 bits.
std::vector<RgbQuad> FixedTableOf(eOutputColourDepth depth);

}  // namespace imaging
