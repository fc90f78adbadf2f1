#include "NearestColourMap.h"

#include <algorithm>
#include <cstdlib>

namespace imaging {

namespace {
constexpr int kNoneDistance = 765;  // an entry this far away never wins

int Distance(int a, int b) { return std::abs(a - b); }
// Smallest and largest distance from a value to any value of lo..hi.
int MinDistance(int value, int lo, int hi) { return value < lo ? lo - value : value > hi ? value - hi : 0; }
int MaxDistance(int value, int lo, int hi) { return std::max(Distance(value, lo), Distance(value, hi)); }
}  // namespace

NearestColourMap::NearestColourMap(std::span<const RgbQuad> table)
    : cells_(size_t{1} << (3 * (8 - kCellBits))) {
  entries_.reserve(table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    entries_.push_back({table[i].red, table[i].green, table[i].blue, static_cast<uint16_t>(i + 1)});
  }
}

void NearestColourMap::Resolve(Cell& cell, uint8_t red, uint8_t green, uint8_t blue) {
  const int mask = ~((1 << kCellBits) - 1);
  const int rLo = red & mask, gLo = green & mask, bLo = blue & mask;
  const int span = (1 << kCellBits) - 1;
  const int rHi = rLo + span, gHi = gLo + span, bHi = bLo + span;

  // Every colour of the cell is within `bound` of some entry; entries that are further than that
  // from the whole cell can never be nearest inside it.
  int bound = kNoneDistance;
  for (const Entry& e : entries_) {
    bound = std::min(bound, MaxDistance(e.red, rLo, rHi) + MaxDistance(e.green, gLo, gHi) +
                                MaxDistance(e.blue, bLo, bHi));
  }
  const size_t first = candidates_.size();
  for (const Entry& e : entries_) {
    const int nearest = MinDistance(e.red, rLo, rHi) + MinDistance(e.green, gLo, gHi) +
                        MinDistance(e.blue, bLo, bHi);
    if (nearest <= bound && nearest < kNoneDistance) candidates_.push_back(e);
  }
  const size_t count = candidates_.size() - first;
  if (count == 0) {
    cell = {kSingle, 0, 0, 0};
  } else if (count == 1 && bound < kNoneDistance) {
    // The one entry left is strictly nearer than every other for every colour of the cell.
    cell = {kSingle, candidates_[first].number, 0, 0};
    candidates_.pop_back();
  } else {
    cell = {kList, 0, static_cast<uint16_t>(count), static_cast<uint32_t>(first)};
  }
}

int32_t NearestColourMap::Search(const Cell& cell, uint8_t red, uint8_t green, uint8_t blue) const {
  int best = kNoneDistance;
  int32_t bestNumber = 0;
  for (uint32_t i = cell.first; i < cell.first + cell.count; ++i) {
    const Entry& e = candidates_[i];
    const int d = Distance(e.red, red) + Distance(e.green, green) + Distance(e.blue, blue);
    if (d < best) {
      best = d;
      bestNumber = e.number;
      if (d == 0) break;
    }
  }
  return bestNumber;
}

}  // namespace imaging
