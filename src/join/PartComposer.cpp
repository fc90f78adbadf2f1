/*
 * Composes one planned part of the result row by row, in bands, into a writer. Sources arrive per
 * cell through SetSource, in any order, and ReadyUpTo bounds how far DrawTo may go. DrawTo copies
 * runs of a full-width, as-stored picture straight from its file when the writer takes 24-bit
 * rows. Every other band goes through Compose, which asks each crossing cell for its rows and
 * fills the gaps with the background. For a result with a table, colours are turned into positions
 * through per-cell tables and the nearest-colour map.
 */
#include "PartComposer.h"

#include <algorithm>
#include <cstring>

namespace join {

struct PartComposer::Segment {
  size_t cell;
  int32_t first, end;  // the part's rows of the band it covers
  const uint8_t* rows;  // the picture's row `first - cell top`
  ptrdiff_t stride;
};

PartComposer::PartComposer(const PlannedPart& part, imaging::Colour background)
    : part_(part),
      background_(background),
      sources_(part.cells.size(), nullptr),
      cellColours_(part.cells.size()),
      cellPositions_(part.cells.size()) {}

void PartComposer::UseTable(const std::vector<imaging::RgbQuad>& table) {
  table_ = table;
  nearest_.reset();
  if (table_.empty()) return;
  nearest_ = std::make_unique<imaging::NearestColourMap>(table_);
  const uint8_t bgr[3] = {background_.blue, background_.green, background_.red};
  // The background's position is found once here, for every pixel that no picture covers.
  nearest_->MapPixels(bgr, 1, &backgroundPosition_);
  for (size_t cell = 0; cell < sources_.size(); ++cell) {
    // Cells whose source came before the table are mapped now; later ones are mapped in SetSource,
    // so the two calls work in either order.
    if (!cellColours_[cell].empty()) nearest_->MapPixels(cellColours_[cell].data(), 256, cellPositions_[cell].data());
  }
}

void PartComposer::SetSource(size_t cell, CellSource* source) {
  sources_[cell] = source;
  const auto& table = source->Table();
  if (table.empty()) return;
  std::vector<uint8_t>& colours = cellColours_[cell];
  // Unused entries stay zero, so any byte in the picture has a colour; a table longer than 256
  // entries is cut there.
  colours.assign(3 * 256, 0);
  for (size_t i = 0; i < table.size() && i < 256; ++i) {
    colours[3 * i] = table[i].blue, colours[3 * i + 1] = table[i].green, colours[3 * i + 2] = table[i].red;
  }
  if (nearest_) nearest_->MapPixels(colours.data(), 256, cellPositions_[cell].data());
}

int32_t PartComposer::ReadyUpTo() const {
  int32_t ready = part_.height;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (!sources_[i]) ready = std::min(ready, part_.cells[i].y);
  }
  return ready;
}

void PartComposer::FillBackground(uint8_t* out, int32_t from, int32_t to, bool positions) const {
  if (to <= from) return;
  if (positions) {
    std::memset(out + from, backgroundPosition_, static_cast<size_t>(to - from));
    return;
  }
  for (uint8_t* p = out + 3 * size_t(from); p < out + 3 * size_t(to); p += 3) {
    p[0] = background_.blue, p[1] = background_.green, p[2] = background_.red;
  }
}

void PartComposer::DrawCell(const Segment& segment, int32_t row, uint8_t* out, bool positions) {
  const PlacedCell& cell = part_.cells[segment.cell];
  const uint8_t* from = segment.rows + (row - segment.first) * segment.stride;
  const size_t w = static_cast<size_t>(cell.w);
  const bool indexedSource = !cellColours_[segment.cell].empty();
  if (positions) {
    uint8_t* to = out + size_t(cell.x);
    // A 24-bit picture goes through the nearest-colour map; an indexed one needs only one lookup
    // per byte in its own position table.
    if (!indexedSource) return nearest_->MapPixels(from, cell.w, to);
    const auto& map = cellPositions_[segment.cell];
    for (size_t x = 0; x < w; ++x) to[x] = map[from[x]];
    return;
  }
  uint8_t* to = out + 3 * size_t(cell.x);
  if (!indexedSource) {
    std::memcpy(to, from, 3 * w);
    return;
  }
  const uint8_t* colours = cellColours_[segment.cell].data();
  for (size_t x = 0; x < w; ++x, to += 3) std::memcpy(to, colours + 3 * size_t(from[x]), 3);
}

void PartComposer::Compose(int32_t first, int32_t count, uint8_t* out, ptrdiff_t stride, bool positions) {
  const int32_t end = first + count;
  std::vector<Segment> segments;
  for (size_t i = 0; i < part_.cells.size(); ++i) {
    const PlacedCell& c = part_.cells[i];
    const int32_t a = std::max(first, c.y), b = std::min(end, c.y + c.h);
    if (a >= b || c.w <= 0) continue;
    if (scratch_.size() <= segments.size()) scratch_.emplace_back();
    Segment s{i, a, b, nullptr, 0};
    // This reads sources_[i] for every cell that crosses the band. Those cells must already have
    // their sources, which holds while the band stays above ReadyUpTo.
    s.rows = sources_[i]->Rows(a - c.y, b - a, s.stride, scratch_[segments.size()]);
    segments.push_back(s);
  }
  // Sorted left to right, so each row fills the gap before a cell and then draws it.
  // FillBackground ignores empty or negative gaps.
  std::sort(segments.begin(), segments.end(), [&](const Segment& l, const Segment& r) { return part_.cells[l.cell].x < part_.cells[r.cell].x; });
  for (int32_t y = first; y < end; ++y) {
    uint8_t* row = out + (y - first) * stride;
    int32_t x = 0;
    for (const Segment& s : segments) {
      if (y < s.first || y >= s.end) continue;
      const PlacedCell& c = part_.cells[s.cell];
      FillBackground(row, x, c.x, positions);
      DrawCell(s, y, row, positions);
      x = c.x + c.w;
    }
    FillBackground(row, x, part_.width, positions);
  }
}

int32_t PartComposer::CopyableCellAt(int32_t y) const {
  for (size_t i = 0; i < part_.cells.size(); ++i) {
    const PlacedCell& c = part_.cells[i];
    if (y < c.y || y >= c.y + c.h || c.x != 0 || c.w != part_.width) continue;
    const CellSource* source = sources_[i];
    // Only the first full-width cell covering y decides, and it is copied only when its file holds
    // it at the cell's size.
    const bool asStored = source && source->CopyableFrom() >= 0 && source->Width() == c.w && source->Height() == c.h;
    return asStored ? static_cast<int32_t>(i) : -1;
  }
  return -1;
}

// About a megabyte of rows: few reads per picture, little memory.
int32_t PartComposer::BandRows() const {
  const int64_t rowBytes = std::max<int64_t>(1, 3 * int64_t{part_.width});
  // With a width of 1000, rows are 3000 bytes, giving 349 rows per band. A width of 100 would give
  // 3495 rows, cut to 512.
  return static_cast<int32_t>(std::clamp<int64_t>((int64_t{1} << 20) / rowBytes, 8, 512));
}

void PartComposer::DrawTo(int32_t limit, ResultWriter& writer) {
  limit = std::min(limit, part_.height);
  while (drawn_ < limit) {
    // An indexed result needs positions rather than stored bytes, so its rows are always composed.
    const int32_t copyable = writer.Indexed() ? -1 : CopyableCellAt(drawn_);
    if (copyable >= 0) {
      const PlacedCell& c = part_.cells[static_cast<size_t>(copyable)];
      const CellSource& source = *sources_[static_cast<size_t>(copyable)];
      const int32_t end = std::min(limit, c.y + c.h), count = end - drawn_;
      // The offset skips the picture's rows below the band. With c.y 100, c.h 50, c.w 10, drawn_
      // 110 and limit 130, count is 20, leaving 50 - 10 - 20 = 20 rows below: 600 bytes past
      // CopyableFrom.
      const int64_t bottom = source.CopyableFrom() + 3 * int64_t{c.w} * (c.h - (drawn_ - c.y) - count);
      // When the copy is refused, the same rows are composed below instead.
      if (writer.CopyRows(drawn_, count, source.OpenForCopy().Get(), bottom)) {
        drawn_ = end;
        continue;
      }
    }
    int32_t count = std::min(BandRows(), limit - drawn_);
    if (!writer.Indexed()) {  // stop before a picture that can be copied
      for (const PlacedCell& c : part_.cells) {
        // A full-width cell starting inside the band ends the band at its top, so the next round
        // can try to copy that cell.
        if (c.y > drawn_ && c.y < drawn_ + count && c.x == 0 && c.w == part_.width) count = c.y - drawn_;
      }
    }
    ptrdiff_t stride = 0;
    uint8_t* rows = writer.Rows(drawn_, count, stride);
    Compose(drawn_, count, rows, stride, writer.Indexed());
    writer.Flush();
    drawn_ += count;
  }
}

}  // namespace join
