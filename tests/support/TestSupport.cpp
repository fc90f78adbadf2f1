/*
 * Helpers for the tests: a unique temporary folder deleted on destruction, an environment variable
 * set for a scope and then restored, whole-file byte reads and writes, and little-endian field
 * access. MakeBmp uses PutU16 and PutU32 to place each header field at its fixed offset in a BMP
 * file. It writes the total size and the pixel offset last, because only then is the length known.
 * PixelOf and SetPixel share one address calculation, which maps a row counted from the top to
 * storage row Height()-1-row, three bytes per pixel in blue, green, red order.
 */
#include "TestSupport.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <QImageReader>

#include "PixelRows.h"
#include "RuntimeError.h"

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pictoweave-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX inside pattern's own buffer, so after success pattern holds the
  // name of the folder it created. A null result throws before path_ is set.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner read, write and execute rights are added back before removal, so contents whose
  // permissions were taken away can still be deleted. Both calls report into the ignored error
  // code, so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
  // The previous value is remembered only if the variable existed. When it was absent, had_ stays
  // false and the destructor unsets the variable instead of restoring an empty string.
  if (const char* previous = std::getenv(name_.c_str())) had_ = true, previous_ = previous;
  setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_) {
    setenv(name_.c_str(), previous_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads to end of stream. A file that cannot be opened gives an empty vector, not an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The file is truncated first, so a shorter write leaves no old bytes behind. Write failures are
  // not reported.
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutU16(Bytes& out, size_t at, uint16_t value) {
  // Little-endian, low byte first: 0x1234 at offset 2 puts 0x34 in out[2] and 0x12 in out[3].
  // operator[] is unchecked, so the caller must have sized out already, unlike the Get functions
  // below, which use at() and throw std::out_of_range.
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}
void PutU32(Bytes& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
uint16_t GetU16(const Bytes& in, size_t at) { return static_cast<uint16_t>(in.at(at) | in.at(at + 1) << 8); }
uint32_t GetU32(const Bytes& in, size_t at) {
  return uint32_t{in.at(at)} | uint32_t{in.at(at + 1)} << 8 | uint32_t{in.at(at + 2)} << 16 |
         uint32_t{in.at(at + 3)} << 24;
}

// With the default recipe (40-byte header, 1 x 1, 24 bits, no masks, no table) plus three pixel
// bytes, the header part is 14 + 40 = 54 bytes, the offset is 54 and the stored size is 57.
Bytes MakeBmp(const BmpRecipe& recipe) {
  Bytes file(14 + recipe.headerSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  // A 12-byte header keeps width, height, planes and bit count as 16-bit fields at 18, 20, 22 and
  // 24. Every other size gets 32-bit width and height and the compression and colour count fields.
  if (recipe.headerSize == 12) {
    PutU16(file, 14, 12);
    PutU16(file, 18, static_cast<uint16_t>(recipe.width));
    PutU16(file, 20, static_cast<uint16_t>(recipe.height));
    PutU16(file, 22, 1);
    PutU16(file, 24, recipe.bitsPerPixel);
  } else {
    PutU32(file, 14, recipe.headerSize);
    PutU32(file, 18, static_cast<uint32_t>(recipe.width));
    PutU32(file, 22, static_cast<uint32_t>(recipe.height));
    PutU16(file, 26, 1);
    PutU16(file, 28, recipe.bitsPerPixel);
    PutU32(file, 30, recipe.compression);
    PutU32(file, 46, recipe.coloursUsed);
    if (recipe.headerSize >= 52) {
      // Offset 54 is 14 + 40, the first byte after the 40-byte field set, so a 52-byte header
      // holds three masks and a 56-byte one four. No more than four are written.
      for (size_t i = 0; i < recipe.masks.size() && i < 4; ++i) PutU32(file, 54 + 4 * i, recipe.masks[i]);
    }
  }
  // Only an exactly 40-byte header gets its masks appended after it, each growing the file by four
  // bytes. The colour table then follows them.
  if (recipe.headerSize == 40) {
    for (uint32_t mask : recipe.masks) {
      file.resize(file.size() + 4);
      PutU32(file, file.size() - 4, mask);
    }
  }
  file.insert(file.end(), recipe.colourTable.begin(), recipe.colourTable.end());
  // A negative pixelOffset puts the pixels right after the table. An explicit offset larger than
  // the file pads with zeros. A smaller one truncates nothing: the pixels still go at the end
  // while the stored offset points earlier, which lets tests describe inconsistent files.
  const uint32_t offset = recipe.pixelOffset >= 0 ? static_cast<uint32_t>(recipe.pixelOffset) : static_cast<uint32_t>(file.size());
  if (file.size() < offset) file.resize(offset);
  file.insert(file.end(), recipe.pixels.begin(), recipe.pixels.end());
  // The size field is patched last, once the pixels are in, so it always equals the final byte
  // count.
  PutU32(file, 2, static_cast<uint32_t>(file.size()));
  PutU32(file, 10, offset);
  return file;
}

void FillPattern(imaging::cDIBSection& dib) {
  for (int row = 0; row < dib.Height(); ++row) {
    for (int column = 0; column < dib.Width(); ++column) {
      // Neighbouring pixels differ in every channel. For example, (0,0) gets red 0, green 0, blue
      // 7, and (1,0) gets red 37, green 5, blue 7.
      SetPixel(dib, column, row, {(column * 37 + row * 11) % 256, (column * 5 + row * 71) % 256, (column * row * 13 + 7) % 256});
    }
  }
}

static uint8_t* PixelAddress(const imaging::cDIBSection& dib, int column, int row) {
  // The 3 * column step assumes three bytes per pixel with no per-pixel padding. Row padding is
  // covered by BytesPerScanLine.
  return dib.DIBSectionBitsPtr() + static_cast<size_t>(dib.Height() - 1 - row) * dib.BytesPerScanLine() + 3 * column;
}

Rgb PixelOf(const imaging::cDIBSection& dib, int column, int row) {
  const uint8_t* p = PixelAddress(dib, column, row);
  // The bytes are stored blue, green, red, so the order is reversed into the Rgb fields.
  return {p[2], p[1], p[0]};
}

Rgb PixelOf(const imaging::Bitmap& bitmap, int column, int row) {
  uint8_t bgr[3];
  // This goes through UnpackRow with the same top-to-storage row flip as PixelAddress, one pixel
  // wide, so both overloads count rows from the top.
  imaging::UnpackRow(bitmap, bitmap.Height() - 1 - row, column, 1, bgr);
  return {bgr[2], bgr[1], bgr[0]};
}

void SetPixel(imaging::cDIBSection& dib, int column, int row, Rgb colour) {
  uint8_t* p = PixelAddress(dib, column, row);
  p[0] = static_cast<uint8_t>(colour.blue);
  p[1] = static_cast<uint8_t>(colour.green);
  p[2] = static_cast<uint8_t>(colour.red);
}

QImage LoadWithQt(const std::string& path) {
  // The format is forced to "bmp" regardless of the file's extension. A read failure gives a null
  // QImage rather than an exception.
  QImageReader reader(QString::fromStdString(path), "bmp");
  return reader.read();
}

int ErrorNumberOf(const std::function<void()>& call, std::string* source) {
  try {
    // Only imaging::RuntimeError is caught. Other exceptions reach the test. A call that returns
    // normally gives 0 and leaves *source unchanged.
    call();
  } catch (const imaging::RuntimeError& error) {
    if (source) *source = error.Source();
    return error.Number();
  }
  return 0;
}

}  // namespace testing_support
