/*
 * Chooses the colour table of an indexed result. PartTable first counts the pictures' colours
 * through CountColours, which feeds ColourCensus either a table's used entries or raw pixels. It
 * keeps the fixed table when that covers them and the exact colours when they fit. Otherwise it
 * draws the part again through GrowOptimal into an octree palette. The census stops past 256
 * colours, so counting costs at most a 2^24-bit map plus a short list.
 */
#include "ResultPalette.h"

#include <algorithm>
#include <array>

#include "FixedTables.h"
#include "OctreePalette.h"

namespace join {

namespace {

constexpr size_t kMostColours = 256;

uint32_t Rgb(uint8_t red, uint8_t green, uint8_t blue) { return uint32_t{red} << 16 | uint32_t{green} << 8 | blue; }

// The palette is sorted once, so checking n counted 0xRRGGBB colours costs about n binary
// searches.
bool AllIn(const std::vector<uint32_t>& colours, const std::vector<imaging::RgbQuad>& palette) {
  std::vector<uint32_t> table;
  for (const auto& e : palette) table.push_back(Rgb(e.red, e.green, e.blue));
  std::sort(table.begin(), table.end());
  return std::all_of(colours.begin(), colours.end(), [&](uint32_t c) { return std::binary_search(table.begin(), table.end(), c); });
}

// Reads the picture's rows a band at a time.
template <typename Use>
void ForEachBand(CellSource& source, Use use) {
  // About 1 MiB of 24-bit rows per band, kept between 1 and 256 rows: a width of 4000 gives
  // 1048576 / 12000 = 87 rows.
  const int32_t band = static_cast<int32_t>(std::clamp<int64_t>((int64_t{1} << 20) / (3 * int64_t{source.Width()}), 1, 256));
  std::vector<uint8_t> scratch;
  for (int32_t first = 0; first < source.Height(); first += band) {
    const int32_t count = std::min(band, source.Height() - first);
    ptrdiff_t stride = 0;
    const uint8_t* rows = source.Rows(first, count, stride, scratch);
    for (int32_t i = 0; i < count; ++i) use(rows + i * stride);
  }
}

// The colours of every picture of the part: a table's used positions, or the pixels.
ColourCensus CountColours(const std::vector<CellSource*>& sources) {
  ColourCensus census;
  for (CellSource* source : sources) {
    if (census.Overflowed()) break;
    const auto& table = source->Table();
    if (table.empty()) {
      ForEachBand(*source, [&](const uint8_t* row) { census.Add(row, source->Width()); });
      continue;
    }
    // For a picture with a table, rows hold one position per byte, and only the positions actually
    // used are counted, so unused entries of a 256-entry table cannot overflow the census.
    std::array<bool, 256> used{};
    ForEachBand(*source, [&](const uint8_t* row) {
      for (int32_t x = 0; x < source->Width(); ++x) used[row[x]] = true;
    });
    std::vector<imaging::RgbQuad> colours;
    for (size_t i = 0; i < table.size(); ++i) {
      if (used[i]) colours.push_back(table[i]);
    }
    census.Add(colours);
  }
  return census;
}

// The optimal palette of the part as drawn, its rows given bottom row first, as a stored picture's.
std::vector<imaging::RgbQuad> GrowOptimal(size_t room, const PlannedPart& part, PartComposer& composer) {
  imaging::OctreePalette tree;
  tree.Begin(static_cast<int32_t>(room), 6);
  const size_t rowBytes = 3 * size_t(part.width);
  // Up to 1 MiB per band, at most 128 rows: a width of 10000 gives 30000-byte rows and 34 rows.
  const int32_t rows = static_cast<int32_t>(std::clamp<size_t>((size_t{1} << 20) / rowBytes, 1, 128));
  std::vector<uint8_t> band(rowBytes * static_cast<size_t>(rows));
  // Bands are drawn from the bottom up and each band's rows are added last first, so the tree
  // meets the pixels bottom row first.
  for (int32_t end = part.height; end > 0; end -= rows) {
    const int32_t first = std::max(0, end - rows);
    composer.Compose(first, end - first, band.data(), static_cast<ptrdiff_t>(rowBytes), false);
    for (int32_t y = end - 1; y >= first; --y) tree.AddPixels(band.data() + rowBytes * size_t(y - first), part.width);
  }
  return tree.Colours();
}

}  // namespace

imaging::eOutputColourDepth DepthOfBits(int bitsPerPixel) {
  return bitsPerPixel == 1 ? imaging::OutputMono : bitsPerPixel == 4 ? imaging::Output16Colour
                                                 : bitsPerPixel == 8 ? imaging::Output256Colour : imaging::OutputTrueColour;
}

void ColourCensus::Add(const uint8_t* bgr, int32_t count) {
  // The bitmap is made on the first real pixel: 2^24 / 64 = 262144 words, 2 MiB.
  if (overflowed_ || count <= 0) return;
  if (seen_.empty()) seen_.assign((size_t{1} << 24) / 64, 0);
  uint32_t last = Rgb(bgr[2], bgr[1], bgr[0]) ^ 1;  // differs from the first pixel
  for (int32_t i = 0; i < count; ++i, bgr += 3) {
    const uint32_t colour = Rgb(bgr[2], bgr[1], bgr[0]);
    if (colour == last) continue;  // runs of one colour are common
    last = colour;
    // Colour 0x123456 lands in word 0x48D1 (colour >> 6) at bit 22 (colour & 63).
    uint64_t& word = seen_[colour >> 6];
    const uint64_t bit = uint64_t{1} << (colour & 63);
    if (word & bit) continue;
    word |= bit;
    colours_.push_back(colour);
    // The 257th distinct colour stays listed but sets the overflow, so PartTable takes the optimal
    // palette rather than the list.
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
  // Only the bits of the listed colours are cleared, since every set bit belongs to one of them,
  // so the 2 MiB map is reused without a full wipe.
  for (const uint32_t colour : colours_) seen_[colour >> 6] &= ~(uint64_t{1} << (colour & 63));
  colours_.clear();
  overflowed_ = false;
}

std::vector<imaging::RgbQuad> PartTable(int bitsPerPixel, std::optional<imaging::eColourReductionMethod> reduction,
                                        const PlannedPart& part, const std::vector<CellSource*>& sources,
                                        PartComposer& composer, imaging::Colour background) {
  const imaging::eOutputColourDepth depth = DepthOfBits(bitsPerPixel);
  if (depth == imaging::OutputTrueColour) return {};
  if (reduction == imaging::ReductionDiffuse || reduction == imaging::ReductionAuto) return {};
  const size_t room = size_t{1} << bitsPerPixel;
  const std::vector<imaging::RgbQuad> fixed = imaging::FixedTableOf(depth);
  if (reduction == imaging::ReductionNone) return imaging::TableOf(fixed, room);
  const ColourCensus census = CountColours(sources);
  if (!census.Overflowed() && AllIn(census.Colours(), fixed)) return imaging::TableOf(fixed, room);

  std::vector<imaging::RgbQuad> palette;
  std::vector<uint32_t> colours = census.Colours();
  const uint32_t backdrop = Rgb(background.red, background.green, background.blue);
  // The backdrop is only considered when the part shows background; for example, 255 colours at 8
  // bits leave it a slot, while 256 do not.
  const bool backdropMissing = part.BackgroundShows() && std::find(colours.begin(), colours.end(), backdrop) == colours.end();
  if (backdropMissing && colours.size() < room) colours.push_back(backdrop);  // else it takes the nearest
  if (!census.Overflowed() && colours.size() <= room) {
    // Sorted so the table does not depend on the order in which the pictures were read.
    std::sort(colours.begin(), colours.end());
    for (const uint32_t c : colours) palette.push_back({uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0});
  } else {
    palette = GrowOptimal(room, part, composer);
  }
  // The table is filled up with its last colour: a repeat never wins (ties go to the first
  // entry), where black filling would take the dark colours.
  while (!palette.empty() && palette.size() < room) palette.push_back(palette.back());
  return imaging::TableOf(palette, room);
}

}  // namespace join
