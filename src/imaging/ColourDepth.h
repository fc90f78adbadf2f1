#pragma once
// The depths a reduced picture is saved at and the ways its colours are reduced, and the colour
// table a saved file takes from a list of colours.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Bitmap.h"

namespace imaging {

enum eOutputColourDepth : int32_t {
  OutputMono = 0,       // 1 bit, black and white
  Output16Colour = 1,   // 4 bits, the 16-colour palette
  Output256Colour = 2,  // 8 bits, the caller's palette or the half-tone one
  OutputTrueColour = 3  // 24 bits
};

enum eColourReductionMethod : int32_t { ReductionNone = 0, ReductionDiffuse = 1, ReductionAuto = 2 };

// The first `entries` colours, black past them.
inline std::vector<RgbQuad> TableOf(const std::vector<RgbQuad>& colours, size_t entries) {
  std::vector<RgbQuad> table(entries);
  for (size_t i = 0; i < entries && i < colours.size(); ++i) table[i] = {colours[i].blue, colours[i].green, colours[i].red, 0};
  return table;
}

}  // namespace imaging
