#pragma once
// The nearest colour of a colour table by the palette rule: the smallest sum of absolute channel
// differences, ties to the lowest entry, and no entry at all (0) when every entry is 765 or
// further away. Exactly the linear search's answer, without a search over the whole table per
// pixel: colour space is cut into cells, and each cell, when first met, keeps only the entries that
// can be nearest to some colour inside it (most cells keep just one).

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
    Cell& cell = cells_[CellOf(red, green, blue)];
    if (cell.state == kUnknown) Resolve(cell, red, green, blue);
    if (cell.state == kSingle) return cell.answer;
    return Search(cell, red, green, blue);
  }

 private:
  static constexpr int kCellBits = 3;  // cells of 8 x 8 x 8 colours
  static constexpr int kCellsPerChannel = 256 >> kCellBits;
  enum State : uint8_t { kUnknown, kSingle, kList };
  struct Cell {
    State state = kUnknown;
    uint16_t answer = 0;
    uint16_t count = 0;
    uint32_t first = 0;
  };

  static uint32_t CellOf(uint8_t red, uint8_t green, uint8_t blue) {
    return (uint32_t{red} >> kCellBits) * kCellsPerChannel * kCellsPerChannel +
           (uint32_t{green} >> kCellBits) * kCellsPerChannel + (uint32_t{blue} >> kCellBits);
  }
  void Resolve(Cell& cell, uint8_t red, uint8_t green, uint8_t blue);
  int32_t Search(const Cell& cell, uint8_t red, uint8_t green, uint8_t blue) const;

  struct Entry {
    int16_t red, green, blue;
    uint16_t number;
  };
  std::vector<Entry> entries_;
  std::vector<Entry> candidates_;
  std::vector<Cell> cells_;
};

}  // namespace imaging
