#pragma once
// Helpers shared by the tests: a private temporary folder per test, file bytes, BMP files made by
// hand, and Qt's own reader as an independent check of ours.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "DibSection.h"

namespace testing_support {

using Bytes = std::vector<uint8_t>;

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Sets an environment variable for as long as it lives, then puts back what was there.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string previous_;
};

Bytes ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

void PutU16(Bytes& out, size_t at, uint16_t value);
void PutU32(Bytes& out, size_t at, uint32_t value);
uint16_t GetU16(const Bytes& in, size_t at);
uint32_t GetU32(const Bytes& in, size_t at);

// A BMP file assembled field by field, so tests can make every variant and every corruption.
struct BmpRecipe {
  uint32_t headerSize = 40;
  int32_t width = 1;
  int32_t height = 1;  // negative: top-down
  uint16_t bitsPerPixel = 24;
  uint32_t compression = 0;
  uint32_t coloursUsed = 0;
  std::vector<uint32_t> masks = {};  // in the header (52+) or after a 40-byte one
  Bytes colourTable = {};       // raw entries as they go into the file
  Bytes pixels = {};            // raw pixel data
  int64_t pixelOffset = -1;     // -1: right after the table
};
Bytes MakeBmp(const BmpRecipe& recipe);

// A cDIBSection filled with a pattern in which neighbouring pixels differ.
void FillPattern(imaging::cDIBSection& dib);
// The colour (red, green, blue) of pixel (column, picture row counted from the top).
struct Rgb {
  int red, green, blue;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
Rgb PixelOf(const imaging::cDIBSection& dib, int column, int row);
Rgb PixelOf(const imaging::Bitmap& bitmap, int column, int row);
void SetPixel(imaging::cDIBSection& dib, int column, int row, Rgb colour);

QImage LoadWithQt(const std::string& path);

// The number of the run-time error the call raises (its source into `source`), or 0.
int ErrorNumberOf(const std::function<void()>& call, std::string* source = nullptr);

}  // namespace testing_support
