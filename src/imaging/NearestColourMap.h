#pragma once
// The nearest colour of a colour table by the palette rule: the smallest sum of absolute channel
// differences, ties to the lowest entry, and no entry at all (0) when every entry is 765 or
// further away. Exactly the linear search's answer, without a search over the whole table per
// pixel:
// - a table that is a full grid of levels per channel in red-fastest order (the half-tone palette,
//   possibly followed by repeats) separates by channel: three lookups per colour;
// - any other table cuts colour space into cells; a cell, when first met, gets one answer for all
//   its colours when a single entry wins it all (most cells), or else a block with the answer of
//   each of its colours.
// Either way a colour costs three per-channel lookups summed into a key. Not thread-safe: cells
// are worked out as they are met.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "Bitmap.h"

namespace imaging {

class NearestColourMap {
 public:
  explicit NearestColourMap(std::span<const RgbQuad> table);

  // Entry number 1..table size, or 0 for none.
  int32_t ClosestIndex(uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t key = key_[0][red] + key_[1][green] + key_[2][blue];
    if (isGrid_) return gridMayBeNone_ && GridDistance(red, green, blue) >= 765 ? 0 : static_cast<int32_t>(key + 1);
    const uint32_t cell = CellFor(key, red, green, blue);
    if (cell & kMayBeNone) return Search(red, green, blue);
    return answers_[cell + (key & kInnerMask)] + 1;
  }

  // Table positions (entry number - 1; 0 when there is no nearest entry) of `count` pixels given
  // as blue, green, red triples, for the table of an indexed bitmap (at most 256 entries).
  void MapPixels(const uint8_t* bgr, int32_t count, uint8_t* positions);

 private:
  static constexpr int kCellBits = 2;  // cells of 4 x 4 x 4 colours
  static constexpr int kInnerBits = 3 * kCellBits;
  static constexpr uint32_t kInnerMask = (1u << kInnerBits) - 1;
  static constexpr int kColoursPerCell = 1 << kInnerBits;
  // Each cell is kUnmet until first met; then it is where its block of kColoursPerCell table
  // positions starts in answers_: a shared block of one repeated position when a single entry wins
  // the whole cell (most cells), or a block of its own. kMayBeNone marks the rare cell where a
  // colour can be 765 or further from every entry; there the position reads 0.
  static constexpr uint32_t kUnmet = 0;
  static constexpr uint32_t kMayBeNone = 0x80000000u;

  uint32_t CellFor(uint32_t key, uint8_t red, uint8_t green, uint8_t blue) {
    const uint32_t cell = cells_[key >> kInnerBits];
    return cell != kUnmet ? cell : Resolve(red, green, blue);
  }
  int GridDistance(uint8_t red, uint8_t green, uint8_t blue) const {
    return gridDistance_[0][red] + gridDistance_[1][green] + gridDistance_[2][blue];
  }
  bool TryGrid();
  void MakeCellKeys();
  static constexpr int kLargestCube = 32;
  bool Candidates(int r, int g, int b, int size, const std::vector<uint16_t>& from, std::vector<uint16_t>& to) const;
  uint32_t Resolve(uint8_t red, uint8_t green, uint8_t blue);
  // The linear search over the listed positions (all entries when there is no list).
  int32_t Search(int red, int green, int blue, const uint16_t* list = nullptr) const;

  struct Entry {
    int16_t red, green, blue;
    uint16_t number;
  };
  std::vector<Entry> entries_;

  // Per channel and value: its part of the key (grid: the entry offset; cells: cell and colour bits).
  std::array<std::array<uint32_t, 256>, 3> key_{};
  bool isGrid_ = false;
  bool gridMayBeNone_ = false;
  std::array<std::array<uint16_t, 256>, 3> gridDistance_{};  // per channel: distance to the nearest level

  std::vector<uint32_t> cells_;      // per cell: kUnmet, or where its block starts, maybe kMayBeNone
  std::vector<uint16_t> answers_;    // blocks of kColoursPerCell table positions (tables hold up to 4097)
};

}  // namespace imaging
