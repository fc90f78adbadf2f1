#pragma once
// The colour table of a 1, 4 or 8-bit result. Pictures whose colours are all in the depth's fixed
// table keep today's result exactly; otherwise, when the result's colours fit the depth, the table
// holds exactly those colours (nothing is lost); only when they do not fit does the result get an
// optimal palette from the colour tree.

#include <cstdint>
#include <memory>
#include <vector>

#include "Codecs.h"
#include "DibSection.h"
#include "DibSectionSave.h"
#include "Palette.h"

namespace join {

// The distinct colours of the pictures placed on one part, counted only as far as a palette can
// hold them (256): past that, only the fact that there are more is kept.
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

// The depth's fixed table: black and white, the 16 colours, or the half-tone palette.
std::shared_ptr<imaging::cPalette> FixedPaletteOf(imaging::eOutputColourDepth depth);

// Null: the depth's fixed table, as ever (every colour of the pictures is in it). Otherwise the
// table for the result: exactly its colours (the pictures' and, where it shows, the background's)
// when they fit the depth, else an optimal palette of the picture `dib`.
std::shared_ptr<imaging::cPalette> ResultPalette(const ColourCensus& pictures, bool backgroundShows,
                                                 imaging::Colour background, imaging::eOutputColourDepth depth,
                                                 const imaging::cDIBSection& dib);

}  // namespace join
