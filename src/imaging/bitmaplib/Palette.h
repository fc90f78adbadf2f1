#pragma once
// An ordered list of colours numbered from 1: the fixed palettes of the library, the
// nearest-colour rule, and two palette file formats.

#include <cstdint>
#include <string>
#include <vector>

#include "DesktopSeams.h"
#include "OctreePalette.h"
#include "ProgressEvents.h"

namespace imaging {

class cDIBSection;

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
  // At most PalSize colours chosen from the picture by a colour tree of nLevels (1..8) levels,
  // in the order of the tree's leaves. Raises InitProgress, Progress and Complete. When the tree
  // cannot be brought down to PalSize leaves, asks "Error in reducing nodes" through `questions`
  // (none set: goes on); No ends the program.
  void CreateOptimal(const cDIBSection& cDIB, int32_t PalSize = 236, int32_t nLevels = 6);
  // The same tree grown from pixels given a row at a time, in the order CreateOptimal takes a
  // picture's (memory row 0, the bottom row, first): BeginOptimal, AddOptimalPixels for each row,
  // EndOptimal for the colours. For pictures that are never held whole.
  void BeginOptimal(int32_t PalSize, int32_t nLevels);
  // False when the program is to end (the question was answered No).
  bool AddOptimalPixels(const uint8_t* bgr, int32_t count);
  void EndOptimal();
  // Drops the tree of the last CreateOptimal; the colours stay.
  void EraseNodes();
  void Clear() { entries_.clear(); }

  void SetEventListener(ProgressEvents* listener) { events_ = listener; }
  void SetQuestions(QuestionSeam* questions) { questions_ = questions; }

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
  void Assign(const std::vector<RgbQuad>& table);

  std::vector<PaletteEntry> entries_;
  ProgressEvents* events_ = nullptr;
  QuestionSeam* questions_ = nullptr;
  // The colour tree of CreateOptimal, kept until EraseNodes.
  OctreePalette tree_;
};

}  // namespace imaging
