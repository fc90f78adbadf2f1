#pragma once
// Draws one part of the result from its plan: each picture once, into its cell, a band of rows at
// a time from top to bottom; the background only where no picture lands. Rows go to a writer as
// blue, green, red, or as positions in the result's colour table (each picture's colour table is
// mapped once, other pixels through the nearest-colour map). Rows that are a stored 24-bit
// picture's whole rows, across the whole part, are copied file to file instead.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "CellSource.h"
#include "Colour.h"
#include "JoinPlan.h"
#include "NearestColourMap.h"
#include "ResultWriter.h"

namespace join {

class PartComposer {
 public:
  PartComposer(const PlannedPart& part, imaging::Colour background);
  // The result's colour table, for rows of positions (a result of 1, 4 or 8 bits).
  void UseTable(const std::vector<imaging::RgbQuad>& table);

  // The pixels of cell i, once they are there (not owned; they must stay while rows are drawn).
  void SetSource(size_t cell, CellSource* source);
  bool HasSource(size_t cell) const { return sources_[cell] != nullptr; }

  // Where the first cell without its pixels begins (its top row), or the part's height: the rows
  // above it can be drawn.
  int32_t ReadyUpTo() const;
  int32_t Drawn() const { return drawn_; }
  // Draws rows [Drawn(), limit) into the writer; `limit` at most ReadyUpTo().
  void DrawTo(int32_t limit, ResultWriter& writer);

  // Rows [first, first + count) into `out`, `stride` bytes apart: blue, green, red, or with
  // `positions` (a result with a table) one position per pixel.
  void Compose(int32_t first, int32_t count, uint8_t* out, ptrdiff_t stride, bool positions);

 private:
  struct Segment;
  void DrawCell(const Segment& segment, int32_t row, uint8_t* out, bool positions);
  void FillBackground(uint8_t* out, int32_t from, int32_t to, bool positions) const;
  // The cell that covers row y across the whole part and can be copied from its file; -1: none.
  int32_t CopyableCellAt(int32_t y) const;
  int32_t BandRows() const;

  const PlannedPart& part_;
  imaging::Colour background_;
  std::vector<imaging::RgbQuad> table_;
  std::unique_ptr<imaging::NearestColourMap> nearest_;
  uint8_t backgroundPosition_ = 0;
  std::vector<CellSource*> sources_;
  // Per cell with a colour table: its positions' colours (blue, green, red) and their positions
  // in the result's table.
  std::vector<std::vector<uint8_t>> cellColours_;
  std::vector<std::array<uint8_t, 256>> cellPositions_;
  // Memory lent to the pictures for their band's rows, one block per picture the band crosses; kept
  // from band to band.
  std::vector<std::vector<uint8_t>> scratch_;
  int32_t drawn_ = 0;
};

}  // namespace join
