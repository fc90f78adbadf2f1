#pragma once
// What the caller of a decoder asks of it: a value passed down to every decoder and to PictureRows,
// so that the converter program, the join and the window each decode under their own settings and
// the codec library keeps no state of its own between pictures.

#include <cstdint>
#include <vector>

#include "Colour.h"
#include "PixelLimit.h"

namespace converter {

struct DecodeOptions {
  // The most pixels the picture may have: one that claims more is refused before anything is
  // allocated for it.
  int64_t maxPixels = imaging::kDefaultMaxPixels;
  // What shows wherever the picture is transparent: the join's canvas colour.
  imaging::Colour background = imaging::kDefaultBackground;
  // A picture whose embedded profile is these very bytes keeps its numbers instead of being turned
  // into sRGB (a wide-gamut join whose result embeds that profile); empty: none is kept.
  std::vector<uint8_t> keptProfile = {};
};

}  // namespace converter
