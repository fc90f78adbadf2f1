// TGA: colour-mapped, true-colour and grey pictures, plain or run-length encoded, 8 to 32 bits.

#include <algorithm>

#include "Codecs.h"

namespace converter {

namespace {

class TgaReader {
 public:
  explicit TgaReader(std::span<const uint8_t> file) : file_(file) {}
  uint8_t Byte() {
    if (at_ >= file_.size()) throw DecodeError("a TGA file cut short");
    return file_[at_++];
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  void Skip(size_t n) {
    if (n > file_.size() - at_) throw DecodeError("a TGA file cut short");
    at_ += n;
  }
  size_t Remaining() const { return file_.size() - at_; }

 private:
  std::span<const uint8_t> file_;
  size_t at_ = 0;
};

struct TgaColour {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

TgaColour ReadColour(TgaReader& in, int bits) {
  TgaColour c;
  switch (bits) {
    case 8:
      c.r = c.g = c.b = in.Byte();
      break;
    case 15:
    case 16: {
      const uint16_t v = in.Word();
      auto scale = [](unsigned five) { return static_cast<uint8_t>((five * 255 + 15) / 31); };
      c.r = scale(v >> 10 & 31), c.g = scale(v >> 5 & 31), c.b = scale(v & 31);
      break;
    }
    case 24:
      c.b = in.Byte(), c.g = in.Byte(), c.r = in.Byte();
      break;
    case 32:
      c.b = in.Byte(), c.g = in.Byte(), c.r = in.Byte(), c.a = in.Byte();
      break;
    default:
      throw DecodeError("a TGA depth this program cannot read");
  }
  return c;
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTga(std::span<const uint8_t> file) {
  TgaReader in(file);
  const uint8_t idLength = in.Byte();
  const uint8_t mapType = in.Byte();
  const uint8_t type = in.Byte();
  const uint16_t mapFirst = in.Word(), mapLength = in.Word();
  const uint8_t mapBits = in.Byte();
  in.Skip(4);  // origin
  const uint16_t width = in.Word(), height = in.Word();
  const uint8_t bits = in.Byte(), descriptor = in.Byte();
  const bool rle = type >= 9;
  const int kind = type & 7;  // 1 colour-mapped, 2 true-colour, 3 grey
  if ((type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) || mapType > 1) {
    throw DecodeError("not a TGA picture this program can read");
  }
  in.Skip(idLength);
  std::vector<TgaColour> map;
  if (mapType == 1) {
    for (int i = 0; i < mapLength; ++i) map.push_back(ReadColour(in, mapBits));
  }
  if (kind == 1 && (bits != 8 || map.empty())) throw DecodeError("a damaged TGA colour map");
  if (kind == 3 && bits != 8) throw DecodeError("a TGA depth this program cannot read");

  CheckClaimedSize(width, height);
  // The data must be able to cover the picture before it is made: a plain pixel takes its bytes,
  // a run-length packet of at least one byte and one pixel gives at most 128 pixels.
  const uint64_t pixelBytes = kind == 1 || kind == 3 ? 1 : std::max(1, (bits + 7) / 8);
  const uint64_t coverable = rle ? in.Remaining() / (1 + pixelBytes) * 128 : in.Remaining() / pixelBytes;
  if (uint64_t{width} * height > coverable) throw DecodeError("a TGA file cut short");
  auto picture = NewPicture(width, height);
  auto pixel = [&]() -> TgaColour {
    if (kind != 1) return ReadColour(in, bits);
    const int index = in.Byte() - mapFirst;
    return index >= 0 && index < static_cast<int>(map.size()) ? map[index] : TgaColour{};
  };
  const bool topFirst = descriptor & 0x20, rightFirst = descriptor & 0x10;
  const uint64_t total = uint64_t{width} * height;
  uint64_t n = 0;
  auto put = [&](const TgaColour& c) {
    const auto fileRow = static_cast<int32_t>(n / width), fileColumn = static_cast<int32_t>(n % width);
    const int32_t y = topFirst ? fileRow : height - 1 - fileRow;
    const int32_t x = rightFirst ? width - 1 - fileColumn : fileColumn;
    PutFlattened(picture->TopDownRow(y) + 3 * x, c.r, c.g, c.b, bits == 32 ? c.a : 255);
    ++n;
  };
  while (n < total) {
    if (!rle) {
      put(pixel());
      continue;
    }
    const uint8_t header = in.Byte();
    const int count = (header & 0x7F) + 1;
    if (header & 0x80) {
      const TgaColour c = pixel();
      for (int i = 0; i < count && n < total; ++i) put(c);
    } else {
      for (int i = 0; i < count && n < total; ++i) put(pixel());
    }
  }
  return picture;
}

}  // namespace converter
