/*
 * Reduces the colours of 24-bit pictures held in cDIBSection objects, walking each as a byte grid
 * column by column (three bytes, blue-green-red, per pixel) and down each column. GrayScale
 * replaces each pixel with a weighted grey in place. BlackAndWhite greys cFrom, thresholds it into
 * cTo and spreads the error over cFrom's unvisited neighbours; ApplyPalette maps each pixel to its
 * nearest palette entry and may spread the error the same way. Both diffusing routines end by
 * copying cTo back over cFrom, and each reports progress and elapsed milliseconds to events_ when
 * it is set.
 */
#include "ColourReduce.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "NearestColourMap.h"
#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

// The (x, y) byte grid laid over a picture's memory: x the byte within a row, y the memory row.
class ByteGrid {
 public:
  explicit ByteGrid(const cDIBSection& dib)
      : bits_(dib.DIBSectionBitsPtr()), stride_(dib.BytesPerScanLine()), height_(dib.Height()) {
    // A picture without pixel memory is accepted only when it has no pixels.
    if (bits_ == nullptr && dib.Width() > 0 && dib.Height() > 0) Raise(ErrObjectNotSet);
  }
  uint8_t& operator()(int32_t x, int32_t y) const {
    // Every access is checked against the row stride and height and raises ErrSubscript outside
    // them.
    if (x < 0 || x >= stride_ || y < 0 || y >= height_) Raise(ErrSubscript);
    return bits_[int64_t{y} * stride_ + x];
  }

 private:
  uint8_t* bits_;
  int32_t stride_;
  int32_t height_;
};

uint8_t Clamp(int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

class Timer {
 public:
  int32_t Milliseconds() const {
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
  }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The copy of cTo back into cFrom that ends both diffusing routines.
void CopyBack(cDIBSection& cFrom, const cDIBSection& cTo) { cFrom.LoadPictureBlt(cTo.hdc(), 0, 0, -1, -1, SRCCOPY); }

}  // namespace

void cColourReduceDIB::GrayScale(cDIBSection& cTo) {
  const Timer timer;
  if (events_) events_->InitProgress(cTo.Width() - 1);
  const ByteGrid grid(cTo);
  for (int32_t x = 0; x <= 3 * cTo.Width() - 3; x += 3) {
    for (int32_t y = 0; y < cTo.Height(); ++y) {
      // The weights sum to 1000 (green 707, red 222, blue 71), so white (255, 255, 255) gives
      // 255000 and v = 255.
      const int32_t sum = 707 * grid(x + 1, y) + 222 * grid(x + 2, y) + 71 * grid(x, y);
      const uint8_t v = RoundToByte(sum / 1000.0);
      grid(x, y) = grid(x + 1, y) = grid(x + 2, y) = v;
    }
    if (events_) events_->Progress(x);
  }
  if (events_) events_->Complete(timer.Milliseconds());
}

void cColourReduceDIB::BlackAndWhite(cDIBSection& cFrom, cDIBSection& cTo) {
  const Timer timer;
  // cFrom is greyed first so that its three bytes per pixel are equal and reading only the blue
  // byte is enough.
  GrayScale(cFrom);
  const int32_t yMax = cTo.Height() - 1;
  const int32_t xMax = 3 * cTo.Width() - 3;
  if (events_) events_->InitProgress(xMax);
  const ByteGrid from(cFrom), to(cTo);
  // Adds a share of the error to the grey pixel at x (all three of its bytes).
  auto spread = [&](int32_t x, int32_t y, int32_t delta) {
    const uint8_t n = Clamp(from(x, y) + delta);
    from(x, y) = from(x + 1, y) = from(x + 2, y) = n;
  };
  for (int32_t x = 0; x <= xMax; x += 3) {
    for (int32_t y = 0; y <= yMax; ++y) {
      const int32_t v = from(x, y);
      int32_t e;
      if (v <= 128) {
        to(x, y) = to(x + 1, y) = to(x + 2, y) = 0;
        // A dark pixel of 16 or less carries no error forward.
        e = v <= 16 ? 0 : v;
      } else {
        to(x, y) = to(x + 1, y) = to(x + 2, y) = 255;
        e = 127 - v;
      }
      // The right neighbour gets 7/16 of the error, with integer division truncating toward zero:
      // e = 100 adds 43.
      if (x < xMax - 3) spread(x + 3, y, 7 * e / 16);
      if (y < yMax) {
        const int32_t weights[3] = {3, 5, 1};
        for (int j = -1; j <= 1; ++j) {
          const int32_t column = x + 3 * j;
          if (0 < column && column < xMax) spread(column, y + 1, e * weights[j + 1] / 16);
        }
      }
    }
    if (events_) events_->Progress(x);
  }
  CopyBack(cFrom, cTo);
  if (events_) events_->Complete(timer.Milliseconds());
}

void cColourReduceDIB::ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette* cPal, bool bDiffuseError) {
  const Timer timer;
  const int32_t yMax = cTo.Height() - 1;
  const int32_t xMax = 3 * cTo.Width() - 3;
  if (events_) events_->InitProgress(xMax);
  const ByteGrid from(cFrom), to(cTo);

  // The exact answer of cPal->ClosestIndex, without a search of the whole palette per pixel.
  std::vector<RgbQuad> table;
  if (cPal) {
    for (const PaletteEntry& e : cPal->Entries()) table.push_back({e.blue, e.green, e.red, 0});
  }
  NearestColourMap nearest(table);

  for (int32_t x = 0; x <= xMax; x += 3) {
    for (int32_t y = 0; y <= yMax; ++y) {
      const int32_t b = from(x, y), g = from(x + 1, y), r = from(x + 2, y);
      // Raised at the first pixel, so an empty picture passes without a palette.
      if (cPal == nullptr) Raise(ErrObjectNotSet);
      const int32_t i = nearest.ClosestIndex(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
      const uint8_t newRed = cPal->Red(i), newGreen = cPal->Green(i), newBlue = cPal->Blue(i);
      to(x + 2, y) = newRed;
      to(x + 1, y) = newGreen;
      to(x, y) = newBlue;
      if (!bDiffuseError) continue;
      const int32_t errors[3] = {b - newBlue, g - newGreen, r - newRed};
      // A pixel whose three errors add up in size to 3 or less spreads nothing.
      if (std::abs(errors[0]) + std::abs(errors[1]) + std::abs(errors[2]) <= 3) continue;
      for (int k = 0; k < 3; ++k) {
        if (x < xMax - 3) from(x + 3 + k, y) = Clamp(from(x + 3 + k, y) + 7 * errors[k] / 16);
        // Below: weights 0, 4, 0 for the columns x - 3, x, x + 3; only the middle one carries.
        if (y < yMax && 0 < x && x < xMax) from(x + k, y + 1) = Clamp(from(x + k, y + 1) + errors[k] * 4 / 16);
      }
    }
    if (events_) events_->Progress(x);
  }
  CopyBack(cFrom, cTo);
  if (events_) events_->Complete(timer.Milliseconds());
}

}  // namespace imaging
