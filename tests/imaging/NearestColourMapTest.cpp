/*
 * Checks that NearestColourMap, built from an RgbQuad table, picks the same entry as
 * cPalette::ClosestIndex's linear search. The palettes include fixed, edge-case and random ones.
 * Each is probed on a coarse grid, on random colours and at the eight corners of the colour cube.
 * For tables of at most 256 entries, the bulk MapPixels form is checked as well, with entry
 * numbers turned into 0-based positions.
 */
#include <gtest/gtest.h>

#include <random>

#include "NearestColourMap.h"
#include "Palette.h"

using namespace imaging;

namespace {

std::vector<RgbQuad> TableOf(const cPalette& palette) {
  std::vector<RgbQuad> table;
  // Each palette entry becomes a table row stored blue, green, red, with a zero fourth byte.
  for (const auto& e : palette.Entries()) table.push_back({e.blue, e.green, e.red, 0});
  return table;
}

cPalette Fixed(void (cPalette::*create)()) {
  cPalette palette;
  (palette.*create)();
  return palette;
}

cPalette Random(std::mt19937& random, int count, int levels) {
  cPalette palette;
  std::uniform_int_distribution<int> level(0, levels - 1);
  // With fewer than 256 levels the values spread over 0 to 255, so 3 levels give 0, 127 and 255,
  // and many entries repeat or tie.
  auto value = [&] { return static_cast<uint8_t>(levels == 256 ? level(random) : level(random) * 255 / (levels - 1)); };
  for (int i = 0; i < count; ++i) palette.Add(value(), value(), value());
  return palette;
}

}  // namespace

// The map must give exactly the linear search's answer, ties and the 765 rule included.
TEST(NearestColourMap, AgreesWithTheLinearSearch) {
  // A fixed seed gives every run the same palettes and probe colours.
  std::mt19937 random(12345);
  cPalette white;
  white.Add(255, 255, 255);
  std::vector<std::pair<std::string, cPalette>> palettes = {
      {"mono", Fixed(&cPalette::CreateMono)},
      {"16 colours", Fixed(&cPalette::Create16Colour)},
      {"half-tone", Fixed(&cPalette::CreateHalfTone)},
      {"web-safe", Fixed(&cPalette::CreateWebSafe)},
      {"white only", white},
      {"empty", cPalette()},
      {"random 256", Random(random, 256, 256)},
      {"random 7 with many ties", Random(random, 7, 3)},
      {"random 200 with duplicates", Random(random, 200, 4)},
      {"random 1000 (past 8-bit positions)", Random(random, 1000, 256)},
      {"random 4097 (the most a palette file holds)", Random(random, 4097, 256)},
  };
  std::uniform_int_distribution<int> byte(0, 255);
  for (const auto& [name, palette] : palettes) {
    const auto table = TableOf(palette);
    NearestColourMap map(table);
    auto check = [&](int r, int g, int b) {
      ASSERT_EQ(map.ClosestIndex(uint8_t(r), uint8_t(g), uint8_t(b)), palette.ClosestIndex(r, g, b))
          << name << " at " << r << "," << g << "," << b;
    };
    // Large tables make the linear search slow: fewer colours for them.
    const int sparse = table.size() > 256 ? 4 : 1;
    for (int r = 0; r < 256; r += 3 * sparse)
      for (int g = 0; g < 256; g += 5 * sparse)
        for (int b = 0; b < 256; b += 7) check(r, g, b);
    for (int i = 0; i < 100000 / (sparse * sparse); ++i) check(byte(random), byte(random), byte(random));
    for (int r : {0, 255}) for (int g : {0, 255}) for (int b : {0, 255}) check(r, g, b);

    // The bulk form, on a fresh map, gives table positions: entry number - 1, or 0 for none; it
    // serves indexed bitmaps, whose tables hold at most 256 entries.
    if (table.size() > 256) continue;
    std::vector<uint8_t> bgr(3 * 50000);
    for (auto& v : bgr) v = static_cast<uint8_t>(byte(random));
    std::vector<uint8_t> positions(50000);
    NearestColourMap(table).MapPixels(bgr.data(), 50000, positions.data());
    for (size_t i = 0; i < positions.size(); ++i) {
      // bgr holds each pixel blue first, so its red is at 3i + 2.
      const int32_t number = palette.ClosestIndex(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
      ASSERT_EQ(positions[i], number > 0 ? number - 1 : 0) << name << " pixel " << i;
    }
  }
}
