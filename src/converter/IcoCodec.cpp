// ICO and CUR: the largest picture of the file, stored as PNG or as a BMP without its file header
// (twice as high: the colours, then a 1-bit mask whose set bits are transparent). A 32-bit picture
// carries its own alpha; one whose alpha is zero throughout uses the mask, as the desktop does.

#include <algorithm>
#include <cstring>

#include "BmpReader.h"
#include "ByteOrder.h"
#include "Codecs.h"
#include "PictureRows.h"
#include "RuntimeError.h"

namespace converter {

namespace {

using imaging::Read16;
using imaging::Read32;


bool IsPng(std::span<const uint8_t> image) { return image.size() >= 8 && std::memcmp(image.data(), "\x89PNG", 4) == 0; }

// The picture the file is shown by: the largest (0 in the directory means 256), the deepest among
// equals.
std::span<const uint8_t> ChosenImage(std::span<const uint8_t> file) {
  if (file.size() < 6) throw DecodeError("a damaged icon");
  const uint16_t count = Read16(&file[4]);
  if (count == 0 || 6 + 16 * uint64_t{count} > file.size()) throw DecodeError("a damaged icon");
  size_t best = 0;
  uint64_t bestScore = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &file[6 + 16 * i];
    const uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
    const uint64_t score = (w * h) << 8 | std::min<uint16_t>(Read16(entry + 6), 255);
    if (score > bestScore) bestScore = score, best = i;
  }
  const uint8_t* entry = &file[6 + 16 * best];
  const uint32_t size = Read32(entry + 8), offset = Read32(entry + 12);
  if (offset > file.size() || size > file.size() - offset) throw DecodeError("a damaged icon");
  return file.subspan(offset, size);
}

// The header of an icon's BMP: the colours are the upper half of the height.
struct IconDib {
  uint32_t headerSize = 0;
  int32_t width = 0, height = 0;
  uint16_t bits = 0;
  uint32_t compression = 0;
  uint64_t tableEntries = 0;
  uint64_t ColourStart() const { return headerSize + 4 * tableEntries; }
  uint64_t ColourRow() const { return (uint64_t(width) * bits + 31) / 32 * 4; }
  uint64_t MaskStart() const { return ColourStart() + ColourRow() * height; }
  uint64_t MaskRow() const { return (uint64_t(width) + 31) / 32 * 4; }
};

IconDib ReadIconDib(std::span<const uint8_t> dib) {
  if (dib.size() < 40) throw DecodeError("a damaged icon");
  IconDib h;
  h.headerSize = Read32(dib.data());
  h.width = static_cast<int32_t>(Read32(dib.data() + 4));
  h.height = static_cast<int32_t>(Read32(dib.data() + 8)) / 2;
  h.bits = Read16(dib.data() + 14);
  h.compression = Read32(dib.data() + 16);
  if (h.headerSize < 40 || h.headerSize > dib.size() || h.width <= 0 || h.height <= 0) throw DecodeError("a damaged icon");
  const uint32_t coloursUsed = Read32(dib.data() + 32);
  h.tableEntries = h.bits <= 8 ? (coloursUsed ? coloursUsed : 1u << h.bits) : 0;
  return h;
}

// The colour part as a BMP file of its own, read by the picture loader.
std::unique_ptr<imaging::Bitmap> IconColours(std::span<const uint8_t> dib, const IconDib& h, int64_t maxPixels) {
  std::vector<uint8_t> bmp(14);
  bmp[0] = 'B', bmp[1] = 'M';
  const uint64_t pixelOffset = 14 + h.ColourStart();
  if (pixelOffset > 14 + dib.size()) throw DecodeError("a damaged icon");
  for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<uint8_t>(pixelOffset >> (8 * i));
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  for (int i = 0; i < 4; ++i) bmp[14 + 8 + i] = static_cast<uint8_t>(uint32_t(h.height) >> (8 * i));
  try {
    return imaging::DecodeBmp(bmp, BmpLimits(maxPixels));
  } catch (const imaging::RuntimeError& error) {
    if (error.Description() != imaging::StandardDescription(error.Number())) throw BmpProblem(error);
    throw DecodeError("a damaged icon");
  }
}

// A 32-bit picture whose fourth bytes are alpha: not all zero, and all there.
bool HasOwnAlpha(std::span<const uint8_t> dib, const IconDib& h) {
  if (h.bits != 32 || h.compression != 0 || h.MaskStart() > dib.size()) return false;
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* in = dib.data() + h.ColourStart() + y * h.ColourRow();
    for (int32_t x = 0; x < h.width; ++x) {
      if (in[4 * x + 3] != 0) return true;
    }
  }
  return false;
}

std::unique_ptr<imaging::Bitmap> DecodeIconDib(std::span<const uint8_t> dib, const DecodeOptions& options) {
  const IconDib h = ReadIconDib(dib);
  if (HasOwnAlpha(dib, h)) {
    PictureRows rows(h.width, h.height, SampleLayout::Bgra, 8, options);
    for (int32_t y = 0; y < h.height; ++y) rows.PutFromBottom(y, dib.data() + h.ColourStart() + y * h.ColourRow());
    return rows.Take();
  }
  auto colours = IconColours(dib, h, options.maxPixels);
  if (h.MaskStart() + h.MaskRow() * h.height > dib.size()) return colours;  // no mask: all opaque
  PictureRows rows(h.width, h.height, SampleLayout::Bgra, 8, options);
  std::vector<uint8_t> bgra(size_t(h.width) * 4);
  for (int32_t y = 0; y < h.height; ++y) {
    const uint8_t* mask = dib.data() + h.MaskStart() + y * h.MaskRow();
    const uint8_t* bgr = colours->MemoryRow(y);
    for (int32_t x = 0; x < h.width; ++x) {
      std::memcpy(&bgra[4 * size_t(x)], bgr + 3 * x, 3);
      bgra[4 * size_t(x) + 3] = mask[x / 8] >> (7 - x % 8) & 1 ? 0 : 255;
    }
    rows.PutFromBottom(y, bgra.data());
  }
  return rows.Take();
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeIco(std::span<const uint8_t> file, const DecodeOptions& options) {
  const auto image = ChosenImage(file);
  return IsPng(image) ? DecodePng(image, options) : DecodeIconDib(image, options);
}

// The chosen picture's own size and depth, from its PNG or BMP header.
PictureHead ProbeIco(std::span<const uint8_t> file) {
  const auto image = ChosenImage(file);
  PictureHead head;
  if (IsPng(image)) {
    head = ProbePng(image);
  } else {
    const IconDib h = ReadIconDib(image);
    head = {Format::Ico, h.bits <= 8 ? DepthOfColours(int64_t(h.tableEntries)) : 24, h.width, h.height};
  }
  head.format = Format::Ico;
  return head;
}

}  // namespace converter
