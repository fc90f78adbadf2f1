// TGA: colour-mapped, true-colour and grey pictures, plain or run-length encoded, 8 to 32 bits.

#include <algorithm>

#include "Codecs.h"
#include "PictureRows.h"

namespace converter {

namespace {

// A cursor over the file's bytes that advances with each read. Every read or skip is checked
// against the end and throws DecodeError instead of going past it.
class TgaReader {
 public:
  explicit TgaReader(std::span<const uint8_t> file) : file_(file) {}
  uint8_t Byte() {
    if (at_ >= file_.size()) throw DecodeError("a TGA file cut short");
    return file_[at_++];
  }
  uint16_t Word() {
    // The low byte is read into its own variable first, because the order in which the two
    // operands of `|` are evaluated is unspecified.
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  void Skip(size_t n) {
    // This compares n with what remains, rather than adding n to at_, so a huge n cannot overflow
    // the sum.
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
    // In 15- and 16-bit colours the top bit is ignored and each channel has five bits. scale
    // rounds 0..31 onto 0..255: 31 gives (7905+15)/31 = 255, and 16 gives 4095/31 = 132. Alpha
    // stays 255 for every depth but 32.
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

struct TgaHeader {
  uint8_t idLength = 0, mapType = 0, type = 0;
  uint16_t mapFirst = 0, mapLength = 0;
  uint8_t mapBits = 0;
  uint16_t width = 0, height = 0;
  uint8_t bits = 0, descriptor = 0;
  // Types 9 to 11 are the run-length forms of types 1 to 3. Masking the low three bits maps 9 to
  // 1, 10 to 2 and 11 to 3.
  bool Rle() const { return type >= 9; }
  int Kind() const { return type & 7; }  // 1 colour-mapped, 2 true-colour, 3 grey
  bool TopFirst() const { return descriptor & 0x20; }
  bool RightFirst() const { return descriptor & 0x10; }
  // Colours with alpha: 32-bit pixels, or 32-bit entries of the colour map.
  bool Alpha() const { return Kind() == 1 ? mapBits == 32 : bits == 32; }
};

TgaHeader ReadHeader(TgaReader& in) {
  TgaHeader h;
  h.idLength = in.Byte(), h.mapType = in.Byte(), h.type = in.Byte();
  h.mapFirst = in.Word(), h.mapLength = in.Word(), h.mapBits = in.Byte();
  in.Skip(4);  // origin
  h.width = in.Word(), h.height = in.Word();
  h.bits = in.Byte(), h.descriptor = in.Byte();
  const uint8_t t = h.type;
  // Any other type, or a map type above 1, is refused before any width or height is trusted.
  if ((t != 1 && t != 2 && t != 3 && t != 9 && t != 10 && t != 11) || h.mapType > 1) {
    throw DecodeError("not a TGA picture this program can read");
  }
  return h;
}

// The pixels in the file's order, through the colour map and the run-length packets.
class TgaPixels {
 public:
  TgaPixels(TgaReader& in, const TgaHeader& header, std::vector<TgaColour> map)
      : in_(in), header_(header), map_(std::move(map)) {}

  // A packet byte's low seven bits hold the pixel count minus one, so a packet has 1 to 128
  // pixels. When the top bit is set, one colour is read and repeated. For example, 0x83 gives four
  // copies of one colour, while 0x03 gives four colours read one by one.
  TgaColour Next() {
    if (!header_.Rle()) return Read();
    if (left_ == 0) {
      const uint8_t packet = in_.Byte();
      left_ = (packet & 0x7F) + 1;
      repeats_ = packet & 0x80;
      if (repeats_) repeated_ = Read();
    }
    --left_;
    return repeats_ ? repeated_ : Read();
  }

 private:
  TgaColour Read() {
    if (header_.Kind() != 1) return ReadColour(in_, header_.bits);
    // Indices count from mapFirst. An index outside the map gives an opaque black pixel instead of
    // an error.
    const int index = in_.Byte() - header_.mapFirst;
    return index >= 0 && index < static_cast<int>(map_.size()) ? map_[index] : TgaColour{};
  }

  TgaReader& in_;
  // The reader and header are held by reference, so both must outlive this object, as they do in
  // DecodeTga.
  const TgaHeader& header_;
  std::vector<TgaColour> map_;
  int left_ = 0;  // pixels left in the current packet
  bool repeats_ = false;
  TgaColour repeated_;
};

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodeTga(std::span<const uint8_t> file, const DecodeOptions& options) {
  TgaReader in(file);
  const TgaHeader header = ReadHeader(in);
  // The id field and then the colour map lie between the header and the pixels. They must be
  // consumed in this order before TgaPixels starts reading.
  in.Skip(header.idLength);
  std::vector<TgaColour> map;
  if (header.mapType == 1) {
    for (int i = 0; i < header.mapLength; ++i) map.push_back(ReadColour(in, header.mapBits));
  }
  const int kind = header.Kind();
  // Colour-mapped pictures need 8-bit indices and a non-empty map, and grey pictures need 8 bits.
  if (kind == 1 && (header.bits != 8 || map.empty())) throw DecodeError("a damaged TGA colour map");
  if (kind == 3 && header.bits != 8) throw DecodeError("a TGA depth this program cannot read");

  const uint16_t width = header.width, height = header.height;
  CheckClaimedSize(width, height, options.maxPixels);
  // The data must be able to cover the picture before it is made: a plain pixel takes its bytes,
  // a run-length packet of at least one byte and one pixel gives at most 128 pixels.
  const uint64_t pixelBytes = kind == 1 || kind == 3 ? 1 : std::max(1, (header.bits + 7) / 8);
  // For example, a run-length 24-bit file with 400 bytes left can cover at most 400/4*128 = 12800
  // pixels, so a larger picture is refused before any memory is allocated.
  const uint64_t coverable = header.Rle() ? in.Remaining() / (1 + pixelBytes) * 128 : in.Remaining() / pixelBytes;
  if (uint64_t{width} * height > coverable) throw DecodeError("a TGA file cut short");

  const bool alpha = header.Alpha();
  PictureRows rows(width, height, alpha ? SampleLayout::Rgba : SampleLayout::Rgb, 8, options);
  const int n = alpha ? 4 : 3;
  // One row buffer is reused for every row, because PictureRows receives each row through Put.
  std::vector<uint8_t> row(size_t{width} * n);
  TgaPixels pixels(in, header, std::move(map));
  for (int32_t fileRow = 0; fileRow < height; ++fileRow) {
    for (int32_t i = 0; i < width; ++i) {
      const TgaColour c = pixels.Next();
      // Right-first files fill each row from its end: with width 4, the first pixel goes to column
      // 3.
      uint8_t* out = &row[size_t(header.RightFirst() ? width - 1 - i : i) * n];
      out[0] = c.r, out[1] = c.g, out[2] = c.b;
      if (alpha) out[3] = c.a;
    }
    // Bottom-first files, where bit 0x20 is clear, put file row 0 at picture row height-1.
    rows.Put(header.TopFirst() ? fileRow : height - 1 - fileRow, row.data());
  }
  return rows.Take();
}

// Colour-mapped pictures by the length of their map; the others as true colour.
PictureHead ProbeTga(std::span<const uint8_t> file) {
  TgaReader in(file);
  const TgaHeader header = ReadHeader(in);
  // Only the header is read, so the pixels are not checked, and grey or 32-bit pictures still
  // report 24.
  const int bits = header.Kind() == 1 ? DepthOfColours(header.mapLength) : 24;
  return {Format::Tga, bits, header.width, header.height};
}

}  // namespace converter
