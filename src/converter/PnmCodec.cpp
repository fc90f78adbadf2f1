// PNM: P1/P4 bitmaps, P2/P5 grey maps and P3/P6 pixel maps, in text or binary, any maxval. Samples
// are scaled to 8 bits (maxval up to 255) or 16 bits (above), and PictureRows takes them from there.

#include <cctype>

#include "Codecs.h"
#include "PictureRows.h"

namespace converter {

namespace {

class PnmReader {
 public:
  explicit PnmReader(std::span<const uint8_t> file) : file_(file) {}

  // The next number of the header or of a text raster, skipping blanks and comments.
  uint32_t Number() {
    SkipBlanksAndComments();
    if (at_ >= file_.size()) throw DecodeError("a PNM file cut short");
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
    SkipBlanksAndComments();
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
  void SkipBlanksAndComments() {
    while (at_ < file_.size() && (std::isspace(file_[at_]) || file_[at_] == '#')) {
      if (file_[at_] == '#') {
        while (at_ < file_.size() && file_[at_] != '\n') ++at_;
      } else {
        ++at_;
      }
    }
  }

  std::span<const uint8_t> file_;
  size_t at_ = 2;
};

struct PnmHeader {
  char kind = '6';
  uint32_t width = 0, height = 0, maxval = 1;
  bool Bitmap() const { return kind == '1' || kind == '4'; }
  bool Binary() const { return kind >= '4'; }
  int Channels() const { return kind == '3' || kind == '6' ? 3 : 1; }
};

// The header, leaving the reader at the first sample.
PnmHeader ReadHeader(std::span<const uint8_t> file, PnmReader& reader) {
  if (file.size() < 2 || file[0] != 'P' || file[1] < '1' || file[1] > '6') throw DecodeError("not a PNM file");
  PnmHeader header;
  header.kind = static_cast<char>(file[1]);
  header.width = reader.Number();
  header.height = reader.Number();
  header.maxval = header.Bitmap() ? 1 : reader.Number();
  if (header.maxval == 0 || header.maxval > 65535) throw DecodeError("a damaged PNM file");
  if (header.Binary()) reader.SkipOneBlank();
  return header;
}

// The samples of one row as PictureRows takes them: grey or RGB, 8 or 16 bits.
template <typename Sample>
void ReadRow(PnmReader& reader, const PnmHeader& header, std::vector<Sample>& row) {
  constexpr uint64_t kTop = sizeof(Sample) == 1 ? 255 : 65535;
  const uint32_t maxval = header.maxval;
  auto sample = [&]() -> Sample {
    uint32_t value;
    if (!header.Binary()) {
      value = reader.Number();
    } else if (maxval > 255) {
      value = uint32_t{reader.Byte()} << 8;
      value |= reader.Byte();
    } else {
      value = reader.Byte();
    }
    if (value > maxval) value = maxval;
    return static_cast<Sample>((value * kTop + maxval / 2) / maxval);
  };
  uint8_t bits = 0;
  for (size_t i = 0; i < row.size(); ++i) {
    if (!header.Bitmap()) {
      row[i] = sample();
      continue;
    }
    uint32_t bit;  // 1 is black
    if (header.Binary()) {
      if (i % 8 == 0) bits = reader.Byte();
      bit = (bits >> (7 - i % 8)) & 1;
    } else {
      bit = reader.Bit();
    }
    row[i] = bit ? 0 : 255;
  }
}

template <typename Sample>
std::unique_ptr<imaging::Bitmap> ReadRaster(PnmReader& reader, const PnmHeader& header, const DecodeOptions& options) {
  PictureRows rows(header.width, header.height, header.Channels() == 3 ? SampleLayout::Rgb : SampleLayout::Gray,
                   8 * sizeof(Sample), options);
  std::vector<Sample> row(size_t{header.width} * header.Channels());
  for (uint32_t y = 0; y < header.height; ++y) {
    ReadRow(reader, header, row);
    rows.Put(static_cast<int32_t>(y), row.data());
  }
  return rows.Take();
}

}  // namespace

std::unique_ptr<imaging::Bitmap> DecodePnm(std::span<const uint8_t> file, const DecodeOptions& options) {
  PnmReader reader(file);
  const PnmHeader header = ReadHeader(file, reader);
  CheckClaimedSize(header.width, header.height, options.maxPixels);
  // The data must be there before the picture is made: every sample takes at least one byte of
  // text, or its share of a binary row.
  const uint64_t bytesPerSample = header.Binary() && header.maxval > 255 ? 2 : 1;
  const uint64_t rowBytes = header.Bitmap() && header.Binary() ? (uint64_t{header.width} + 7) / 8
                                                               : uint64_t{header.width} * header.Channels() * bytesPerSample;
  if (rowBytes * header.height > reader.Remaining()) throw DecodeError("a PNM file cut short");
  return header.maxval > 255 ? ReadRaster<uint16_t>(reader, header, options) : ReadRaster<uint8_t>(reader, header, options);
}

// Bitmaps have two colours, grey maps 256 shades; pixel maps are true colour.
PictureHead ProbePnm(std::span<const uint8_t> file) {
  PnmReader reader(file);
  const PnmHeader header = ReadHeader(file, reader);
  const int bits = header.Bitmap() ? 1 : header.Channels() == 1 ? 8 : 24;
  return {Format::Pnm, bits, header.width, header.height};
}

}  // namespace converter
