// ICO and CUR: the largest picture of the file, stored as PNG or as a BMP without its file header
// (twice as high: the colours, then a 1-bit mask whose set bits are transparent).

#include <cstring>

#include "BmpReader.h"
#include "Codecs.h"
#include "RuntimeError.h"

namespace converter {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

std::unique_ptr<imaging::Bitmap> DecodeIconDib(std::span<const uint8_t> dib) {
  if (dib.size() < 40) throw DecodeError("a damaged icon");
  const uint32_t headerSize = U32(dib.data());
  const int32_t width = static_cast<int32_t>(U32(dib.data() + 4));
  const int32_t height = static_cast<int32_t>(U32(dib.data() + 8)) / 2;  // colours, then the mask
  const uint16_t bits = U16(dib.data() + 14);
  if (headerSize < 40 || headerSize > dib.size() || width <= 0 || height <= 0) throw DecodeError("a damaged icon");
  const uint32_t coloursUsed = U32(dib.data() + 32);
  const uint64_t tableEntries = bits <= 8 ? (coloursUsed ? coloursUsed : 1u << bits) : 0;

  // The colour part as a BMP file of its own, read by the picture loader.
  std::vector<uint8_t> bmp(14);
  bmp[0] = 'B', bmp[1] = 'M';
  const uint64_t pixelOffset = 14 + headerSize + 4 * tableEntries;
  if (pixelOffset > 14 + dib.size()) throw DecodeError("a damaged icon");
  for (int i = 0; i < 4; ++i) bmp[10 + i] = static_cast<uint8_t>(pixelOffset >> (8 * i));
  bmp.insert(bmp.end(), dib.begin(), dib.end());
  for (int i = 0; i < 4; ++i) bmp[14 + 8 + i] = static_cast<uint8_t>(uint32_t(height) >> (8 * i));
  std::unique_ptr<imaging::Bitmap> picture;
  try {
    picture = imaging::DecodeBmp(bmp, BmpLimits());
  } catch (const imaging::RuntimeError& error) {
    if (error.Description() != imaging::StandardDescription(error.Number())) throw BmpProblem(error);
    throw DecodeError("a damaged icon");
  }

  const uint64_t colourRow = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t colourStart = pixelOffset - 14;
  if (bits == 32) {  // alpha in the fourth byte of each pixel
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* in = dib.data() + colourStart + y * colourRow;
      uint8_t* out = picture->MemoryRow(y);
      for (int32_t x = 0; x < width; ++x) PutFlattened(out + 3 * x, in[4 * x + 2], in[4 * x + 1], in[4 * x], in[4 * x + 3]);
    }
    return picture;
  }
  const uint64_t maskStart = colourStart + colourRow * height;
  const uint64_t maskRow = (uint64_t(width) + 31) / 32 * 4;
  if (maskStart + maskRow * height > dib.size()) return picture;  // no mask: all opaque
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* mask = dib.data() + maskStart + y * maskRow;
    uint8_t* out = picture->MemoryRow(y);
    for (int32_t x = 0; x < width; ++x) {
      if (mask[x / 8] >> (7 - x % 8) & 1) PutFlattened(out + 3 * x, 0, 0, 0, 0);
    }
  }
  return picture;
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeIco(std::span<const uint8_t> file) {
  if (file.size() < 6) throw DecodeError("a damaged icon");
  const uint16_t count = U16(&file[4]);
  if (count == 0 || 6 + 16 * uint64_t{count} > file.size()) throw DecodeError("a damaged icon");
  // The largest picture (0 in the directory means 256), the deepest among equals.
  size_t best = 0;
  uint64_t bestScore = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &file[6 + 16 * i];
    const uint64_t w = entry[0] ? entry[0] : 256, h = entry[1] ? entry[1] : 256;
    const uint64_t score = (w * h) << 8 | std::min<uint16_t>(U16(entry + 6), 255);
    if (score > bestScore) bestScore = score, best = i;
  }
  const uint8_t* entry = &file[6 + 16 * best];
  const uint32_t size = U32(entry + 8), offset = U32(entry + 12);
  if (offset > file.size() || size > file.size() - offset) throw DecodeError("a damaged icon");
  const auto image = file.subspan(offset, size);
  if (image.size() >= 8 && std::memcmp(image.data(), "\x89PNG", 4) == 0) return DecodePng(image);
  return DecodeIconDib(image);
}

}  // namespace converter
