/*
 * Keeps cPalette's list of entries. Entries are filled by Add or from the fixed tables through
 * Assign. Lookups count indices from 1, and 0 from ClosestIndex means no entry was chosen.
 */
#include "Palette.h"

#include <cstdlib>

#include "FixedTables.h"
#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

void cPalette::Add(uint8_t Red, uint8_t Green, uint8_t Blue) { entries_.push_back({Red, Green, Blue, 0}); }

int32_t cPalette::ClosestIndex(int32_t Red, int32_t Green, int32_t Blue) const {
  // The starting distance is 765, which is 3 * 255, and an entry must be strictly closer to win. A
  // palette holding only black, queried with white (distance 765), or an empty palette both return
  // 0.
  int64_t best = 765;
  int32_t bestIndex = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const PaletteEntry& e = entries_[i];
    // An exact match returns at once, as a 1-based index.
    if (e.red == Red && e.green == Green && e.blue == Blue) return static_cast<int32_t>(i + 1);
    const int64_t d = std::llabs(int64_t{e.red} - Red) + std::llabs(int64_t{e.green} - Green) +
                      std::llabs(int64_t{e.blue} - Blue);
    if (d > INT32_MAX) Raise(ErrOverflow);  // the sum is a 32-bit number
    // The strict comparison keeps the earlier entry on a tie.
    if (d < best) {
      best = d;
      bestIndex = static_cast<int32_t>(i + 1);
    }
  }
  return bestIndex;
}

const PaletteEntry& cPalette::Entry(double iIndex) const {
  // The index is rounded first, so 1.4 selects entry 1, and 0 or anything past Count raises
  // Subscript.
  const int32_t index = RoundToLong(iIndex);
  if (index < 1 || index > Count()) Raise(ErrSubscript);
  return entries_[static_cast<size_t>(index - 1)];
}

void cPalette::Assign(const std::vector<RgbQuad>& table) {
  entries_.clear();
  // The fourth byte of each entry is always 0.
  for (const RgbQuad& c : table) entries_.push_back({c.red, c.green, c.blue, 0});
}

void cPalette::CreateMono() { Assign(MonoTable()); }
void cPalette::Create16Colour() { Assign(SixteenColourTable()); }
void cPalette::CreateHalfTone() { Assign(HalfToneTable()); }
void cPalette::CreateWebSafe() { Assign(WebSafeTable()); }

}  // namespace imaging
