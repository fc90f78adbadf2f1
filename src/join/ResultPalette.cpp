#include "ResultPalette.h"

#include <algorithm>

#include "Codecs.h"

namespace join {

namespace {

constexpr size_t kMostColours = 256;

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) { return uint32_t{red} << 16 | uint32_t{green} << 8 | blue; }

bool AllIn(const std::vector<uint32_t>& colours, const imaging::cPalette& palette) {
  std::vector<uint32_t> table;
  for (const auto& e : palette.Entries()) table.push_back(Rgb(e.red, e.green, e.blue));
  std::sort(table.begin(), table.end());
  return std::all_of(colours.begin(), colours.end(),
                     [&](uint32_t c) { return std::binary_search(table.begin(), table.end(), c); });
}

}  // namespace

std::shared_ptr<imaging::cPalette> FixedPaletteOf(imaging::eOutputColourDepth depth) {
  auto palette = std::make_shared<imaging::cPalette>();
  if (depth == imaging::OutputMono) palette->CreateMono();
  if (depth == imaging::Output16Colour) palette->Create16Colour();
  if (depth == imaging::Output256Colour) palette->CreateHalfTone();
  return palette;
}

void ColourCensus::Add(const uint8_t* bgr, int32_t count) {
  if (overflowed_ || count <= 0) return;
  if (seen_.empty()) seen_.assign((size_t{1} << 24) / 64, 0);
  uint32_t last = Rgb(bgr[2], bgr[1], bgr[0]) ^ 1;  // differs from the first pixel
  for (int32_t i = 0; i < count; ++i, bgr += 3) {
    const uint32_t colour = Rgb(bgr[2], bgr[1], bgr[0]);
    if (colour == last) continue;  // runs of one colour are common
    last = colour;
    uint64_t& word = seen_[colour >> 6];
    const uint64_t bit = uint64_t{1} << (colour & 63);
    if (word & bit) continue;
    word |= bit;
    colours_.push_back(colour);
    if (colours_.size() > kMostColours) {
      overflowed_ = true;
      return;
    }
  }
}

void ColourCensus::Add(const std::vector<imaging::RgbQuad>& colours) {
  for (const imaging::RgbQuad& c : colours) {
    const uint8_t bgr[3] = {c.blue, c.green, c.red};
    Add(bgr, 1);
  }
}

void ColourCensus::Clear() {
  for (const uint32_t colour : colours_) seen_[colour >> 6] &= ~(uint64_t{1} << (colour & 63));
  colours_.clear();
  overflowed_ = false;
}

std::shared_ptr<imaging::cPalette> ResultPalette(const ColourCensus& pictures, bool backgroundShows,
                                                 imaging::Colour backgroundColour, imaging::eOutputColourDepth depth,
                                                 const imaging::cDIBSection& dib) {
  const size_t room = depth == imaging::OutputMono ? 2 : depth == imaging::Output16Colour ? 16 : 256;
  if (!pictures.Overflowed() && AllIn(pictures.Colours(), *FixedPaletteOf(depth))) return nullptr;

  auto palette = std::make_shared<imaging::cPalette>();
  std::vector<uint32_t> colours = pictures.Colours();
  const uint32_t background = Rgb(backgroundColour.red, backgroundColour.green, backgroundColour.blue);
  if (backgroundShows && std::find(colours.begin(), colours.end(), background) == colours.end()) {
    colours.push_back(background);
  }
  if (!pictures.Overflowed() && colours.size() <= room) {
    std::sort(colours.begin(), colours.end());
    for (const uint32_t c : colours) palette->Add(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c));
  } else {
    palette->CreateOptimal(dib, static_cast<int32_t>(room), 6);
    palette->EraseNodes();
  }
  // The table is filled up with its last colour: a repeat never wins (ties go to the first
  // entry), where black filling would take the dark colours.
  while (palette->Count() > 0 && static_cast<size_t>(palette->Count()) < room) {
    const auto last = palette->Entries().back();
    palette->Add(last.red, last.green, last.blue);
  }
  return palette;
}

}  // namespace join
