#pragma once
// An ordered list of colours numbered from 1: the fixed palettes of the library, the
// nearest-colour rule, and two palette file formats.

#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

struct PaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t Flags = 0;
  friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

class cPalette {
 public:
  void Add(uint8_t Red, uint8_t Green, uint8_t Blue);
  // The lowest-numbered entry with the smallest sum of channel differences, closer than 765; else 0.
  int32_t ClosestIndex(int32_t Red, int32_t Green, int32_t Blue) const;
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // Channels of entry iIndex (rounded to a whole entry number); Subscript out of range outside 1..Count.
  uint8_t Red(double iIndex) const { return Entry(iIndex).red; }
  uint8_t Green(double iIndex) const { return Entry(iIndex).green; }
  uint8_t Blue(double iIndex) const { return Entry(iIndex).blue; }
  const std::vector<PaletteEntry>& Entries() const { return entries_; }

  void CreateWebSafe();
  void CreateHalfTone();
  void CreateMono();
  void Create16Colour();
  void Clear() { entries_.clear(); }

  // Binary palette file: at byte lPosition a 32-bit count n, then n entries (red, green, blue, flags).
  // Load returns False on any failure; on success lPosition moves past the palette.
  bool Load(const std::string& sFileName, int32_t& lPosition);
  bool Load(const std::string& sFileName) {
    int32_t position = 0;
    return Load(sFileName, position);
  }
  bool Save(const std::string& sFileName, int32_t lPosition = 0) const;
  // JASC text palette; errors are raised with the source "<program>.cPalette".
  bool LoadFromJASCFile(const std::string& sFileName);

 private:
  const PaletteEntry& Entry(double iIndex) const;
  void WriteDarkSet(size_t start);
  void WriteBrightSet(size_t start);

  std::vector<PaletteEntry> entries_;
};

}  // namespace imaging
