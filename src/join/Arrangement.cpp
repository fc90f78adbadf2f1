#include "Arrangement.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "MemoryPages.h"
#include "RuntimeError.h"

namespace join {

namespace {

using imaging::Bitmap;

// The widths of the grid's columns and the heights of its rows for the pictures, in list order row
// by row; with `extra`, as they would be with one more picture of that size.
std::pair<std::vector<int64_t>, std::vector<int64_t>> GridLines(const std::vector<PlacedPicture>& placed, int32_t columnCount,
                                                                std::optional<std::pair<int32_t, int32_t>> extra = {}) {
  std::vector<int64_t> columns, rows;
  const size_t count = placed.size() + (extra ? 1 : 0);
  for (size_t i = 0; i < count; ++i) {
    const auto [w, h] = i < placed.size() ? std::pair{placed[i].w, placed[i].h} : *extra;
    const size_t column = i % static_cast<size_t>(columnCount), row = i / static_cast<size_t>(columnCount);
    if (columns.size() <= column) columns.push_back(0);
    if (rows.size() <= row) rows.push_back(0);
    columns[column] = std::max<int64_t>(columns[column], w);
    rows[row] = std::max<int64_t>(rows[row], h);
  }
  return {columns, rows};
}

int64_t AlignedOffset(Align align, int64_t room) { return align == Align::Start ? 0 : align == Align::Center ? room / 2 : room; }

// A bitmap of width x height, its pixels not yet drawn.
std::unique_ptr<Bitmap> NewBitmap(int64_t width, int64_t height, const Canvas& canvas) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || !canvas.FitsInABmp(width, height)) {
    imaging::Raise(imaging::ErrOverflow);
  }
  auto bitmap = Bitmap::Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 24);
  if (!bitmap) imaging::Raise(imaging::ErrOutOfMemory);
  return bitmap;
}

// A bitmap of width x height filled with the colour.
std::unique_ptr<Bitmap> FilledBitmap(int64_t width, int64_t height, imaging::Colour colour, const Canvas& canvas) {
  auto bitmap = NewBitmap(width, height, canvas);
  for (int32_t y = 0; y < bitmap->Height(); ++y) FillWithColour(bitmap->TopDownRow(y), bitmap->Width(), colour);
  return bitmap;
}

// Gives back the memory of rows [top, top + h) of the picture (bottom-up: they lie together).
void GiveBackRows(Bitmap& picture, int32_t top, int32_t h) {
  if (h <= 0) return;
  imaging::GiveBackPages(picture.TopDownRow(top + h - 1), picture.Stride() * static_cast<size_t>(h));
}

void CopyPicture(const Bitmap& packed, const PlacedPicture& p, Bitmap& to, int64_t x, int64_t y) {
  for (int32_t row = 0; row < p.h; ++row) {
    std::memcpy(to.TopDownRow(static_cast<int32_t>(y) + row) + 3 * size_t(x), packed.TopDownRow(p.top + row) + 3 * size_t(p.left),
                3 * size_t(p.w));
  }
}

// Where each line of cells starts, and the whole length: the margin, the sizes, the gaps between.
std::pair<std::vector<int64_t>, int64_t> LineStarts(const std::vector<int64_t>& sizes, int32_t gap, int32_t margin) {
  std::vector<int64_t> starts;
  int64_t at = margin;
  for (const int64_t size : sizes) starts.push_back(at), at += size + gap;
  return {starts, at - gap + margin};
}

}  // namespace

int32_t PicturesWithPixels(const std::vector<PlacedPicture>& placed) {
  return static_cast<int32_t>(std::count_if(placed.begin(), placed.end(), [](const PlacedPicture& p) { return p.w > 0 && p.h > 0; }));
}

int64_t Arrangement::Spacing(int32_t pictures) const { return int64_t{gap} * std::max(0, pictures - 1) + 2 * int64_t{margin}; }

int64_t Arrangement::GridWidthWith(const std::vector<PlacedPicture>& placed, int32_t w) const {
  const auto widths = GridLines(placed, columns, std::pair{w, 0}).first;
  int64_t width = 2 * int64_t{margin} + int64_t{gap} * (static_cast<int64_t>(widths.size()) - 1);
  for (const int64_t c : widths) width += c;
  return width;
}

std::unique_ptr<Bitmap> Arrangement::Arrange(std::unique_ptr<Bitmap> packed, const std::vector<PlacedPicture>& placed,
                                             bool stacked, const Canvas& canvas) const {
  if (columns > 0) return LayGrid(*packed, placed, canvas);
  return stacked ? LayStacked(*packed, placed, canvas) : LaySideBySide(*packed, placed, canvas);
}

// Each row is drawn once, top to bottom: the background, and the rows of the pictures of its line of
// cells that pass through it; once a line is drawn, its pictures' packed rows go back.
std::unique_ptr<Bitmap> Arrangement::LayGrid(Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                             const Canvas& canvas) const {
  const auto [widths, heights] = GridLines(placed, columns);
  const auto [x0, width] = LineStarts(widths, gap, margin);
  const auto [y0, height] = LineStarts(heights, gap, margin);
  auto arranged = NewBitmap(width, height, canvas);
  const size_t perLine = static_cast<size_t>(columns);
  int32_t drawn = 0;
  auto fillRows = [&](int64_t end) {
    for (; drawn < end; ++drawn) FillWithColour(arranged->TopDownRow(drawn), width, background);
  };
  for (size_t line = 0; line < heights.size(); ++line) {
    fillRows(y0[line]);
    const size_t first = line * perLine, end = std::min(placed.size(), first + perLine);
    for (; drawn < y0[line] + heights[line]; ++drawn) {
      uint8_t* out = arranged->TopDownRow(drawn);
      int64_t x = 0;  // drawn up to here
      for (size_t i = first; i < end; ++i) {
        const PlacedPicture& p = placed[i];
        const int64_t top = y0[line] + AlignedOffset(align, heights[line] - p.h);
        if (p.w <= 0 || drawn < top || drawn >= top + p.h) continue;
        const int64_t left = x0[i - first] + AlignedOffset(align, widths[i - first] - p.w);
        FillWithColour(out + 3 * size_t(x), left - x, background);
        std::memcpy(out + 3 * size_t(left), packed.TopDownRow(p.top + static_cast<int32_t>(drawn - top)) + 3 * size_t(p.left),
                    3 * size_t(p.w));
        x = left + p.w;
      }
      FillWithColour(out + 3 * size_t(x), width - x, background);
    }
    for (size_t i = first; i < end; ++i) GiveBackRows(packed, placed[i].top, placed[i].h);
  }
  fillRows(height);
  return arranged;
}

// Each row is drawn once, top to bottom: the background where no picture is, and each picture's rows
// with the background left and right of them, after which its packed rows go back.
std::unique_ptr<Bitmap> Arrangement::LayStacked(Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                                const Canvas& canvas) const {
  const int32_t across = packed.Width();
  auto arranged = NewBitmap(int64_t{across} + 2 * margin, packed.Height() + Spacing(PicturesWithPixels(placed)), canvas);
  const int32_t width = arranged->Width();
  int64_t at = margin, drawn = 0;
  auto fillRows = [&](int64_t end) {
    for (; drawn < end; ++drawn) FillWithColour(arranged->TopDownRow(static_cast<int32_t>(drawn)), width, background);
  };
  for (const PlacedPicture& p : placed) {
    if (p.w <= 0 || p.h <= 0) continue;
    fillRows(at);
    const int64_t x = margin + AlignedOffset(align, across - p.w);
    for (int32_t row = 0; row < p.h; ++row, ++drawn) {
      uint8_t* out = arranged->TopDownRow(static_cast<int32_t>(drawn));
      FillWithColour(out, x, background);
      std::memcpy(out + 3 * size_t(x), packed.TopDownRow(p.top + row) + 3 * size_t(p.left), 3 * size_t(p.w));
      FillWithColour(out + 3 * size_t(x + p.w), width - x - p.w, background);
    }
    GiveBackRows(packed, p.top, p.h);
    at += p.h + gap;
  }
  fillRows(arranged->Height());
  return arranged;
}

// Every row of the result holds a row of each picture, so the packed part stays until the end.
std::unique_ptr<Bitmap> Arrangement::LaySideBySide(const Bitmap& packed, const std::vector<PlacedPicture>& placed,
                                                   const Canvas& canvas) const {
  const int32_t across = packed.Height();
  auto arranged = FilledBitmap(packed.Width() + Spacing(PicturesWithPixels(placed)), int64_t{across} + 2 * margin, background, canvas);
  int64_t at = margin;
  for (const PlacedPicture& p : placed) {
    if (p.w <= 0 || p.h <= 0) continue;
    CopyPicture(packed, p, *arranged, at, margin + AlignedOffset(align, across - p.h));
    at += p.w + gap;
  }
  return arranged;
}

}  // namespace join
