/*
 * Builds and queries an ordered colour list numbered from 1, converting each 1-based number to a
 * 0-based vector index. Entries are appended one at a time, or a whole fixed palette is written in
 * place. The fixed palettes first fill the vector with zeroed, black entries and then write chosen
 * positions through two shared table writers, so any position they skip stays black.
 */
#include "Palette.h"

#include <array>
#include <cstdlib>

#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

void cPalette::Add(uint8_t Red, uint8_t Green, uint8_t Blue) { entries_.push_back({Red, Green, Blue, 0}); }

// Returns at once on an exact match; otherwise keeps the first entry with the strictly smallest
// distance. Example: with black and white, (200,200,200) gives 600 and 165, so 2; against white
// alone, (0,0,0) gives 765, which is not below the start value, so 0.
int32_t cPalette::ClosestIndex(int32_t Red, int32_t Green, int32_t Blue) const {
  int64_t best = 765;
  int32_t bestIndex = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const PaletteEntry& e = entries_[i];
    if (e.red == Red && e.green == Green && e.blue == Blue) return static_cast<int32_t>(i + 1);
    const int64_t d = std::llabs(int64_t{e.red} - Red) + std::llabs(int64_t{e.green} - Green) +
                      std::llabs(int64_t{e.blue} - Blue);
    if (d > INT32_MAX) Raise(ErrOverflow);  // the sum is a 32-bit number
    if (d < best) {
      best = d;
      bestIndex = static_cast<int32_t>(i + 1);
    }
  }
  return bestIndex;
}

const PaletteEntry& cPalette::Entry(double iIndex) const {
  // Ties round to even, so 1.5 and 2.5 both select entry 2.
  const int32_t index = RoundToLong(iIndex);
  if (index < 1 || index > Count()) Raise(ErrSubscript);
  return entries_[static_cast<size_t>(index - 1)];
}

void cPalette::CreateMono() {
  entries_ = {{0, 0, 0, 0}, {255, 255, 255, 0}};
}

// Entries s+1 .. s+7 (0-based s): the seven dark colours after black.
void cPalette::WriteDarkSet(size_t start) {
  static constexpr std::array<PaletteEntry, 7> dark = {{{128, 0, 0, 0}, {0, 128, 0, 0}, {128, 128, 0, 0},
                                                        {0, 0, 128, 0}, {128, 0, 128, 0}, {0, 128, 128, 0},
                                                        {192, 192, 192, 0}}};
  // Position start itself is not written: both callers have just zeroed the vector, so it stays
  // black. The vector must hold at least start + 8 entries.
  for (size_t i = 0; i < dark.size(); ++i) entries_[start + 1 + i] = dark[i];
}

// Entries s .. s+7 (0-based s): grey and the seven bright colours.
void cPalette::WriteBrightSet(size_t start) {
  static constexpr std::array<PaletteEntry, 8> bright = {{{128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},
                                                          {255, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 255, 0},
                                                          {0, 255, 255, 0}, {255, 255, 255, 0}}};
  for (size_t i = 0; i < bright.size(); ++i) entries_[start + i] = bright[i];
}

void cPalette::Create16Colour() {
  entries_.assign(16, PaletteEntry{});
  WriteDarkSet(0);
  WriteBrightSet(8);
}

void cPalette::CreateHalfTone() {
  static constexpr uint8_t levels[5] = {0, 64, 128, 192, 255};
  // Five levels per channel give 125 entries, red changing fastest, so entry 1 is black and entry
  // 125 white; the other 131 stay black.
  entries_.assign(256, PaletteEntry{});
  size_t n = 0;
  for (uint8_t blue : levels) {
    for (uint8_t green : levels) {
      for (uint8_t red : levels) entries_[n++] = {red, green, blue, 0};
    }
  }
}

void cPalette::CreateWebSafe() {
  entries_.assign(256, PaletteEntry{});
  WriteDarkSet(0);      // entries 2..8
  WriteBrightSet(247);  // entries 248..255
  size_t n = 8;         // entry 9 on
  for (int blue = 0; blue <= 255; blue += 51) {
    for (int green = 0; green <= 255; green += 51) {
      for (int red = 0; red <= 255; red += 51) {
        auto extreme = [](int v) { return v == 0 || v == 255; };
        // Of the 216 combinations of six levels, the 8 whose channels are all 0 or 255 are
        // skipped, so 208 are written to 0-based positions 8..215.
        if (extreme(red) && extreme(green) && extreme(blue)) continue;
        entries_[n++] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 0};
      }
    }
  }
  for (int k = 1; k <= 31; ++k) {  // entries 217..247: the greys 8..248
    const auto level = static_cast<uint8_t>(8 * k);
    entries_[215 + k] = {level, level, level, 0};
  }
}

}  // namespace imaging
