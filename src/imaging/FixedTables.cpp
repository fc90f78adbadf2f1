/*
 * Builds the fixed colour tables as RgbQuad vectors. Rgb stores each entry as blue, green, red,
 * reserved. The 16-colour and web-safe tables share the dark and bright sets, which are written at
 * fixed offsets into value-initialized vectors, so any slot left unwritten stays zero, or black.
 * FixedTableOf picks a table by output depth.
 */
#include "FixedTables.h"

#include <array>

namespace imaging {

namespace {

// RgbQuad holds blue, green, red, reserved, so the arguments go in reversed.
constexpr RgbQuad Rgb(uint8_t red, uint8_t green, uint8_t blue) { return {blue, green, red, 0}; }

// Entries s+1 .. s+7 (0-based s): the seven dark colours after black.
void WriteDarkSet(std::vector<RgbQuad>& table, size_t start) {
  static constexpr std::array<RgbQuad, 7> dark = {Rgb(128, 0, 0), Rgb(0, 128, 0),   Rgb(128, 128, 0), Rgb(0, 0, 128),
                                                  Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192)};
  // Position `start` is left alone, so in a fresh table it stays black.
  for (size_t i = 0; i < dark.size(); ++i) table[start + 1 + i] = dark[i];
}

// Entries s .. s+7 (0-based s): grey and the seven bright colours.
void WriteBrightSet(std::vector<RgbQuad>& table, size_t start) {
  static constexpr std::array<RgbQuad, 8> bright = {Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),
                                                    Rgb(255, 255, 0),   Rgb(0, 0, 255),   Rgb(255, 0, 255),
                                                    Rgb(0, 255, 255),   Rgb(255, 255, 255)};
  for (size_t i = 0; i < bright.size(); ++i) table[start + i] = bright[i];
}

}  // namespace

std::vector<RgbQuad> MonoTable() { return {Rgb(0, 0, 0), Rgb(255, 255, 255)}; }

std::vector<RgbQuad> SixteenColourTable() {
  std::vector<RgbQuad> table(16);
  // This gives entries 1..8 as black and then the dark set, and entries 9..16 as the bright set.
  WriteDarkSet(table, 0);
  WriteBrightSet(table, 8);
  return table;
}

std::vector<RgbQuad> HalfToneTable() {
  static constexpr uint8_t levels[5] = {0, 64, 128, 192, 255};
  // 5 x 5 x 5 = 125 entries are written; entries 126..256 stay zero, which is black.
  std::vector<RgbQuad> table(256);
  size_t n = 0;
  for (uint8_t blue : levels) {
    for (uint8_t green : levels) {
      for (uint8_t red : levels) table[n++] = Rgb(red, green, blue);
    }
  }
  return table;
}

std::vector<RgbQuad> WebSafeTable() {
  std::vector<RgbQuad> table(256);
  WriteDarkSet(table, 0);      // entries 2..8
  WriteBrightSet(table, 247);  // entries 248..255
  size_t n = 8;                // entry 9 on
  // Corner colours, with every channel 0 or 255, are skipped because they are black (entry 1) or
  // in the bright set; 216 - 8 = 208 colours fill positions 8..215.
  auto extreme = [](int v) { return v == 0 || v == 255; };
  for (int blue = 0; blue <= 255; blue += 51) {
    for (int green = 0; green <= 255; green += 51) {
      for (int red = 0; red <= 255; red += 51) {
        if (extreme(red) && extreme(green) && extreme(blue)) continue;
        table[n++] = Rgb(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue));
      }
    }
  }
  for (int k = 1; k <= 31; ++k) {  // entries 217..247: the greys 8..248
    // k from 1 to 31 gives the levels 8, 16, ... 248.
    const auto level = static_cast<uint8_t>(8 * k);
    table[215 + k] = Rgb(level, level, level);
  }
  return table;
}

std::vector<RgbQuad> FixedTableOf(eOutputColourDepth depth) {
  switch (depth) {
    case OutputMono:
      return MonoTable();
    case Output16Colour:
      return SixteenColourTable();
    case Output256Colour:
      return HalfToneTable();
    default:
      // Any other depth, 24 bits included, gets an empty table.
      return {};
  }
}

}  // namespace imaging
