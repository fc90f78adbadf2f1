#include "Arrangement.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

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

// A bitmap of width x height filled with the colour.
std::unique_ptr<Bitmap> FilledBitmap(int64_t width, int64_t height, converter::Colour colour, const Canvas& canvas) {
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX || !canvas.FitsInABmp(width, height)) {
    imaging::Raise(imaging::ErrOverflow);
  }
  auto bitmap = Bitmap::Create(static_cast<int32_t>(width), static_cast<int32_t>(height), 24);
  if (!bitmap) imaging::Raise(imaging::ErrOutOfMemory);
  for (int32_t y = 0; y < bitmap->Height(); ++y) FillWithColour(bitmap->TopDownRow(y), bitmap->Width(), colour);
  return bitmap;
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

int64_t Arrangement::Spacing(int32_t pictures) const { return int64_t{gap} * std::max(0, pictures - 1) + 2 * int64_t{margin}; }

int64_t Arrangement::GridWidthWith(const std::vector<PlacedPicture>& placed, int32_t w) const {
  const auto widths = GridLines(placed, columns, std::pair{w, 0}).first;
  int64_t width = 2 * int64_t{margin} + int64_t{gap} * (static_cast<int64_t>(widths.size()) - 1);
  for (const int64_t c : widths) width += c;
  return width;
}

std::unique_ptr<Bitmap> Arrangement::Arrange(const Bitmap& packed, const std::vector<PlacedPicture>& placed, bool stacked,
                                             const Canvas& canvas) const {
  if (columns > 1) {
    const auto [widths, heights] = GridLines(placed, columns);
    const auto [x0, width] = LineStarts(widths, gap, margin);
    const auto [y0, height] = LineStarts(heights, gap, margin);
    auto arranged = FilledBitmap(width, height, background, canvas);
    for (size_t i = 0; i < placed.size(); ++i) {
      const PlacedPicture& p = placed[i];
      const size_t column = i % static_cast<size_t>(columns), row = i / static_cast<size_t>(columns);
      CopyPicture(packed, p, *arranged, x0[column] + AlignedOffset(align, widths[column] - p.w),
                  y0[row] + AlignedOffset(align, heights[row] - p.h));
    }
    return arranged;
  }
  int32_t pictures = 0;
  for (const PlacedPicture& p : placed) pictures += p.w > 0 && p.h > 0;
  const int32_t across = stacked ? packed.Width() : packed.Height();
  const int64_t along = (stacked ? packed.Height() : packed.Width()) + Spacing(pictures);
  auto arranged = FilledBitmap(stacked ? int64_t{across} + 2 * margin : along, stacked ? along : int64_t{across} + 2 * margin,
                               background, canvas);
  int64_t at = margin;
  for (const PlacedPicture& p : placed) {
    if (p.w <= 0 || p.h <= 0) continue;
    const int64_t offset = AlignedOffset(align, across - (stacked ? p.w : p.h));
    CopyPicture(packed, p, *arranged, stacked ? margin + offset : at, stacked ? at : margin + offset);
    at += (stacked ? p.h : p.w) + gap;
  }
  return arranged;
}

}  // namespace join
