/*
 * Picks and applies the preview's layout of parts. FitLines tries every count of parts per line,
 * from all on one line down to one, finds the largest scale at which each arrangement fits the
 * room, and keeps the best. PlaceParts lays the parts out at a chosen count and scale, each part's
 * pixels below a fixed name band. Both count name bands and gaps the same way, so at FitLines'
 * scale the whole from PlaceParts fits the room unless even the names and gaps do not.
 */
#include "PartArrangement.h"

#include <algorithm>

namespace preview {

namespace {

// Sizes as if side by side: along is the join's direction, across the other.
double Along(const QSizeF& size, bool vertical) { return vertical ? size.height() : size.width(); }
double Across(const QSizeF& size, bool vertical) { return vertical ? size.width() : size.height(); }

}  // namespace

Lines FitLines(const std::vector<QSizeF>& parts, bool vertical, QSizeF room, PartGeometry geometry) {
  // Scale 0 is beaten by any positive scale; ties keep the longer lines, which are tried first.
  Lines best{1, 0};
  if (parts.empty()) return {1, 1};
  const double roomAlong = vertical ? room.height() : room.width(), roomAcross = vertical ? room.width() : room.height();
  // Side by side the names stack with the lines; stacked they are along each line.
  const double nameAlong = vertical ? geometry.nameHigh : 0, nameAcross = vertical ? 0 : geometry.nameHigh;
  // Worked case, side by side: two 100 x 50 parts, room 300 x 200, names 20 high, gaps 12. On one
  // line the width allows (300 - 12) / 200 = 1.44; one per line the height allows (200 - 20 - 32)
  // / 100 = 1.48, so one per line wins.
  for (size_t perLine = parts.size(); perLine >= 1; --perLine) {
    double scale = 1e300, acrossPixels = 0, acrossFixed = 0;
    for (size_t first = 0; first < parts.size(); first += perLine) {
      const size_t last = std::min(parts.size(), first + perLine);
      double alongPixels = 0, thickest = 0;
      for (size_t i = first; i < last; ++i) {
        alongPixels += Along(parts[i], vertical);
        thickest = std::max(thickest, Across(parts[i], vertical));
      }
      const double count = static_cast<double>(last - first);
      const double alongFixed = count * nameAlong + (count - 1) * geometry.between;
      if (alongPixels > 0) scale = std::min(scale, (roomAlong - alongFixed) / alongPixels);
      acrossPixels += thickest;
      // Every line adds its name band, and every line after the first a gap.
      acrossFixed += nameAcross + (first > 0 ? geometry.between : 0);
    }
    if (acrossPixels > 0) scale = std::min(scale, (roomAcross - acrossFixed) / acrossPixels);
    if (scale > best.fitScale) best = {perLine, scale};
  }
  best.fitScale = std::max(best.fitScale, 1e-6);  // a panel too small for the names still draws
  return best;
}

std::vector<QRectF> PlaceParts(const std::vector<QSizeF>& parts, bool vertical, size_t perLine, double scale,
                               PartGeometry geometry, QSizeF* whole) {
  std::vector<QRectF> rects;
  double lineStart = 0, wide = 0, high = 0;
  perLine = std::max<size_t>(perLine, 1);
  for (size_t first = 0; first < parts.size(); first += perLine) {
    const size_t last = std::min(parts.size(), first + perLine);
    double at = 0, thickest = 0;
    for (size_t i = first; i < last; ++i) {
      const QSizeF size = parts[i] * scale;
      if (vertical) {
        rects.emplace_back(lineStart, at + geometry.nameHigh, size.width(), size.height());
        at += geometry.nameHigh + size.height() + geometry.between;
        thickest = std::max(thickest, size.width());
      } else {
        rects.emplace_back(at, lineStart + geometry.nameHigh, size.width(), size.height());
        at += size.width() + geometry.between;
        thickest = std::max(thickest, geometry.nameHigh + size.height());
      }
    }
    // The last part's trailing gap is not counted; the longest line sets the whole's extent along
    // the join.
    at -= geometry.between;
    (vertical ? high : wide) = std::max(vertical ? high : wide, at);
    // In the worked case at 1.48, the first part is 148 x 74 at (0, 20) and the second line starts
    // at 106, so the whole is 148 x 200.
    lineStart += thickest + geometry.between;
  }
  (vertical ? wide : high) = parts.empty() ? 0 : lineStart - geometry.between;
  if (whole) *whole = QSizeF(wide, high);
  return rects;
}

}  // namespace preview
