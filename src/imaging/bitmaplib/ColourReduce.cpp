/*
 * Runs colour reductions on bitmaps. Each entry point views its bitmaps as byte grids and hands
 * them to the error-diffusion routines, together with a callback that forwards finished columns to
 * the progress events; at the end it reports the elapsed milliseconds. The two routines that write
 * into cTo then copy it back over cFrom, so the source ends up holding the result.
 */
#include "ColourReduce.h"

#include <chrono>
#include <vector>

#include "ErrorDiffusion.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

ByteGrid GridOf(const cDIBSection& dib) {
  return ByteGrid(dib.DIBSectionBitsPtr(), dib.BytesPerScanLine(), dib.Width(), dib.Height());
}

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

ColumnDone cColourReduceDIB::ReportColumns() const {
  if (!events_) return {};
  return [events = events_](int32_t x) { events->Progress(x); };
}

void cColourReduceDIB::GrayScale(cDIBSection& cTo) {
  const Timer timer;
  if (events_) events_->InitProgress(cTo.Width() - 1);
  imaging::GreyScale(GridOf(cTo), ReportColumns());
  if (events_) events_->Complete(timer.Milliseconds());
}

void cColourReduceDIB::BlackAndWhite(cDIBSection& cFrom, cDIBSection& cTo) {
  const Timer timer;
  // Greys cFrom in place first; that call runs its own progress run and Complete before this one's
  // InitProgress.
  GrayScale(cFrom);
  if (events_) events_->InitProgress(3 * cTo.Width() - 3);
  DiffuseBlackAndWhite(GridOf(cFrom), GridOf(cTo), ReportColumns());
  CopyBack(cFrom, cTo);
  if (events_) events_->Complete(timer.Milliseconds());
}

void cColourReduceDIB::ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette* cPal, bool bDiffuseError) {
  const Timer timer;
  if (events_) events_->InitProgress(3 * cTo.Width() - 3);
  const ByteGrid from = GridOf(cFrom), to = GridOf(cTo);
  // With an empty target grid, a null palette raises nothing and MapToTable gets an empty table.
  if (cPal == nullptr) {
    // The first pixel is read before the missing palette is noticed.
    if (to.Width() > 0 && to.Height() > 0) {
      from(2, 0);
      Raise(ErrObjectNotSet);
    }
  }
  std::vector<RgbQuad> table;
  if (cPal) {
    // Entries are stored blue first, as the bitmap table is, and Flags is dropped.
    for (const PaletteEntry& e : cPal->Entries()) table.push_back({e.blue, e.green, e.red, 0});
  }
  MapToTable(from, to, table, bDiffuseError, ReportColumns());
  CopyBack(cFrom, cTo);
  if (events_) events_->Complete(timer.Milliseconds());
}

}  // namespace imaging
