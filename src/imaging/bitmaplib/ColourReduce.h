#pragma once
// cColourReduceDIB: turns a 24-bit picture grey, black and white with error diffusion, or into
// the colours of a palette with optional error diffusion. Pixels are visited column by column
// (x outer, from the left; y inner, from memory row 0 up), which decides where diffused error lands.
// Each routine raises InitProgress, Progress (after each column, with its byte offset x) and Complete.

#include <cstdint>

#include "DibSection.h"
#include "ErrorDiffusion.h"
#include "Palette.h"
#include "ProgressEvents.h"

namespace imaging {

class cColourReduceDIB {
 public:
  // Into cTo, then copied back into cFrom; cFrom must be at least as large as cTo.
  void BlackAndWhite(cDIBSection& cFrom, cDIBSection& cTo);
  // Into cTo, then copied back into cFrom. An empty palette raises Object variable not set.
  void ApplyPalette(cDIBSection& cFrom, cDIBSection& cTo, const cPalette* cPal, bool bDiffuseError = true);
  // In place.
  void GrayScale(cDIBSection& cTo);

  void SetEventListener(ProgressEvents* listener) { events_ = listener; }

 private:
  // Progress after each column; nothing without a listener.
  ColumnDone ReportColumns() const;

  ProgressEvents* events_ = nullptr;
};

}  // namespace imaging
