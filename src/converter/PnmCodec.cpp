// PNM: P1/P4 bitmaps, P2/P5 grey maps and P3/P6 pixel maps, in text or binary, any maxval.

#include <cctype>

#include "Codecs.h"

namespace converter {

namespace {

class PnmReader {
 public:
  explicit PnmReader(std::span<const uint8_t> file) : file_(file) {}

  // The next number of the header or of a text raster, skipping blanks and comments.
  uint32_t Number() {
    for (;;) {
      if (at_ >= file_.size()) throw DecodeError("a PNM file cut short");
      if (file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
      } else if (std::isspace(file_[at_])) {
        ++at_;
      } else {
        break;
      }
    }
    if (!std::isdigit(file_[at_])) throw DecodeError("a damaged PNM file");
    uint64_t value = 0;
    while (at_ < file_.size() && std::isdigit(file_[at_])) {
      value = value * 10 + (file_[at_++] - '0');
      if (value > UINT32_MAX) throw DecodeError("a damaged PNM file");
    }
    return static_cast<uint32_t>(value);
  }
  // A single 0 or 1 of a P1 raster, which need not be separated.
  uint32_t Bit() {
    while (at_ < file_.size() && (std::isspace(file_[at_]) || file_[at_] == '#')) {
      if (file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
      } else {
        ++at_;
      }
    }
    if (at_ >= file_.size() || (file_[at_] != '0' && file_[at_] != '1')) throw DecodeError("a PNM file cut short");
    return file_[at_++] - '0';
  }
  uint8_t Byte() {
    if (at_ >= file_.size()) throw DecodeError("a PNM file cut short");
    return file_[at_++];
  }
  void SkipOneBlank() { ++at_; }
  size_t Remaining() const { return at_ <= file_.size() ? file_.size() - at_ : 0; }

 private:
  std::span<const uint8_t> file_;
  size_t at_ = 2;
};

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodePnm(std::span<const uint8_t> file) {
  const char kind = static_cast<char>(file[1]);
  PnmReader reader(file);
  const uint32_t width = reader.Number();
  const uint32_t height = reader.Number();
  const bool bitmap = kind == '1' || kind == '4';
  const uint32_t maxval = bitmap ? 1 : reader.Number();
  if (maxval == 0 || maxval > 65535) throw DecodeError("a damaged PNM file");
  const bool binary = kind >= '4';
  const int channels = kind == '3' || kind == '6' ? 3 : 1;
  CheckClaimedSize(width, height);
  // The data must be there before the picture is made: every sample takes at least one byte of
  // text, or its share of a binary row.
  if (binary) reader.SkipOneBlank();
  const uint64_t bytesPerSample = binary && maxval > 255 ? 2 : 1;
  const uint64_t rowBytes = bitmap && binary ? (uint64_t{width} + 7) / 8 : uint64_t{width} * channels * bytesPerSample;
  if (rowBytes * height > reader.Remaining()) throw DecodeError("a PNM file cut short");
  auto picture = NewPicture(width, height);
  auto sample = [&]() -> uint8_t {
    uint32_t value;
    if (!binary) {
      value = reader.Number();
    } else if (maxval > 255) {
      value = uint32_t{reader.Byte()} << 8;
      value |= reader.Byte();
    } else {
      value = reader.Byte();
    }
    if (value > maxval) value = maxval;
    return static_cast<uint8_t>((value * 255 + maxval / 2) / maxval);
  };
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = picture->TopDownRow(static_cast<int32_t>(y));
    uint8_t bits = 0;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t r, g, b;
      if (bitmap) {  // 1 is black
        uint32_t bit;
        if (binary) {
          if (x % 8 == 0) bits = reader.Byte();
          bit = (bits >> (7 - x % 8)) & 1;
        } else {
          bit = reader.Bit();
        }
        r = g = b = bit ? 0 : 255;
      } else if (channels == 1) {
        r = g = b = sample();
      } else {
        r = sample(), g = sample(), b = sample();
      }
      row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
    }
  }
  return picture;
}

}  // namespace converter
