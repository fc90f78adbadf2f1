#pragma once
// The colour table of a 1, 4 or 8-bit result, one rule for every writer. Without a colour rule:
// the depth's fixed table when it holds every colour of the pictures (as ever); else exactly the
// pictures' colours when they fit the depth, so that no picture's pixel changes (the background
// gets a place of its own when there is room, else it takes the nearest of them); only when the
// pictures have more colours than fit, an optimal palette of the part as drawn. With
// `--reduction none`, the fixed table; `diffuse` and `auto` reduce the picture as a whole instead.

#include <cstdint>
#include <optional>
#include <vector>

#include "CellSource.h"
#include "Colour.h"
#include "ColourDepth.h"
#include "JoinPlan.h"
#include "PartComposer.h"

namespace join {

// The distinct colours of the pictures, counted only as far as a palette can hold them (256): past
// that, only the fact that there are more is kept.
class ColourCensus {
 public:
  // `count` pixels as blue, green, red.
  void Add(const uint8_t* bgr, int32_t count);
  // Colours known to be a picture's (its colour table's used entries).
  void Add(const std::vector<imaging::RgbQuad>& colours);
  bool Overflowed() const { return overflowed_; }
  // 0xRRGGBB, in the order first met.
  const std::vector<uint32_t>& Colours() const { return colours_; }
  void Clear();

 private:
  std::vector<uint64_t> seen_;  // one bit per 24-bit colour, made when first needed
  std::vector<uint32_t> colours_;
  bool overflowed_ = false;
};

imaging::eOutputColourDepth DepthOfBits(int bitsPerPixel);

// The table (2, 16 or 256 entries) of a part drawn at 1, 4 or 8 bits by `composer`, whose every
// cell has its pixels. Reads the pictures once to count their colours, and for an optimal palette
// draws the part once more. Empty for 24 bits and for the methods that reduce the whole picture
// (diffuse, auto), which make their own.
std::vector<imaging::RgbQuad> PartTable(int bitsPerPixel, std::optional<imaging::eColourReductionMethod> reduction,
                                        const PlannedPart& part, const std::vector<CellSource*>& sources,
                                        PartComposer& composer, imaging::Colour background);

}  // namespace join
