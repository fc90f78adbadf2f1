// cPalette::CreateOptimal and its row-at-a-time form: the core's colour tree (OctreePalette), with
// the class's progress events and its question when the tree cannot be reduced.

#include <chrono>

#include "DibSection.h"
#include "Palette.h"

namespace imaging {

namespace {
int32_t Milliseconds(std::chrono::steady_clock::time_point since) {
  return static_cast<int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}
}  // namespace

void cPalette::EraseNodes() { tree_.Erase(); }

void cPalette::CreateOptimal(const cDIBSection& cDIB, int32_t PalSize, int32_t nLevels) {
  const auto start = std::chrono::steady_clock::now();
  BeginOptimal(PalSize, nLevels);
  if (events_) events_->InitProgress(cDIB.Height() - 1 + PalSize);
  const uint8_t* bits = cDIB.DIBSectionBitsPtr();
  const int64_t stride = cDIB.Height() > 0 && bits ? cDIB.BytesPerScanLine() : 0;
  for (int32_t y = 0; y < cDIB.Height() && bits; ++y) {
    if (!AddOptimalPixels(bits + y * stride, cDIB.Width())) return;  // only a test's stand-in for the program gets here
    if (events_) events_->Progress(y);
  }
  EndOptimal();
  if (events_) events_->Complete(Milliseconds(start));
}

void cPalette::BeginOptimal(int32_t PalSize, int32_t nLevels) { tree_.Begin(PalSize, nLevels); }

bool cPalette::AddOptimalPixels(const uint8_t* row, int32_t count) {
  if (!questions_) return tree_.AddPixels(row, count);
  return tree_.AddPixels(row, count, [this] {
    if (questions_->AskYesNo("Error in reducing nodes")) return true;
    questions_->EndProgram();
    return false;
  });
}

void cPalette::EndOptimal() {
  Clear();
  for (const OctreePalette::Leaf& leaf : tree_.End()) {
    Add(leaf.colour.red, leaf.colour.green, leaf.colour.blue);
    if (events_) events_->Progress(leaf.node);
  }
}

}  // namespace imaging
