#pragma once
// How the preview lays out the parts of a result: in the join's direction (side by side: left to
// right; stacked: top to bottom), wrapping into further lines when that shows them larger, so
// forty parts of a long side-by-side join fill the panel in rows instead of one hairline. Each part
// has its name above it; names and the space between parts keep their size at every zoom.

#include <QRectF>
#include <QSizeF>
#include <vector>

namespace preview {

struct PartGeometry {
  double nameHigh = 0;  // the room for a part's name, above it
  double between = 0;   // between neighbouring parts and lines
};

// How many parts go on one line, and the largest scale at which they all fit `room`.
struct Lines {
  size_t perLine = 1;
  double fitScale = 1;
};
Lines FitLines(const std::vector<QSizeF>& parts, bool vertical, QSizeF room, PartGeometry geometry);

// Each part's rectangle (its pixels, under its name) at `scale`, counted from the top left of the
// whole; `whole` gets the size of the whole.
std::vector<QRectF> PlaceParts(const std::vector<QSizeF>& parts, bool vertical, size_t perLine, double scale,
                               PartGeometry geometry, QSizeF* whole);

}  // namespace preview
