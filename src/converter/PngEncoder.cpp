// PNG results as their rows come. libpng writes the chunks before the pixels (and checks the
// profile, as it always has); the pixels are filtered here and deflated in pieces of about a
// megabyte on both cores, one IDAT chunk per piece.
//
// Colour rows take the "up" filter and are coded as literals and runs (RunLengthDeflate). Measured
// on the stacked join of 40 photo-like pictures of 1920 x 1080: 140 MB where libvips' default (no
// filter, zlib level 6) makes 209 MB, and zlib's level 1 with its usual matching 160 MB; the coder
// takes a third of the time of zlib's own run-length strategy (the same size) and an eighth of
// level 1's. On screenshots it is as small as level 1 with the same filter. Indexed rows are not
// filtered (differences of colour numbers mean nothing) and keep zlib's level 1 matching, which
// finds dither patterns.

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <thread>

#include "FileDescriptor.h"
#include "FormatEncoders.h"
#include "ParallelDeflate.h"

namespace converter {

namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;
constexpr uint8_t kFilterNone = 0;
constexpr uint8_t kFilterUp = 2;

void AppendToVector(png_structp png, png_bytep data, size_t length) {
  auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  bytes->insert(bytes->end(), data, data + length);
}

// Sets the chunks before the pixels (IHDR, iCCP, PLTE) and writes them after the signature; false
// when libpng refuses the picture or its profile.
bool WriteInfo(png_structp png, png_infop info, const EncodeSettings& settings, const std::vector<png_color>& palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool indexed = settings.bitsPerPixel <= 8;
  png_set_IHDR(png, info, static_cast<png_uint_32>(settings.width), static_cast<png_uint_32>(settings.height),
               indexed ? settings.bitsPerPixel : 8, indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  if (!settings.profile.empty()) {
    png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, settings.profile.data(),
                 static_cast<png_uint_32>(settings.profile.size()));
    // libpng passes over a profile it finds unsound: a result without it would show wrong colours.
    if (!png_get_valid(png, info, PNG_INFO_iCCP)) return false;
  }
  png_write_info(png, info);
  return true;
}

// The signature and the chunks before the pixels as libpng writes them; empty when it refused.
std::vector<uint8_t> HeaderChunks(const EncodeSettings& settings) {
  std::vector<uint8_t> bytes;
  std::vector<png_color> palette;
  for (const imaging::RgbQuad& c : settings.palette) palette.push_back({c.red, c.green, c.blue});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info) png_set_write_fn(png, &bytes, AppendToVector, nullptr);
  const bool written = info && WriteInfo(png, info, settings, palette);
  png_destroy_write_struct(&png, &info);
  if (!written) bytes.clear();
  return bytes;
}

// Both cores deflate when the picture fills a few pieces; a small one is not worth a thread. Two
// workers win with another program keeping a core busy too: the benchmark's encoding took 0.85 s
// against 1.0 s with one worker or none (0.62 s against 0.95 s without that program).
int DeflateWorkers(uint64_t filteredBytes) {
  if (filteredBytes < 4 * kPieceBytes) return 0;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 2u));
}

class PngEncoder final : public BandEncoder {
 public:
  PngEncoder(imaging::FileDescriptor file, const EncodeSettings& settings)
      : file_(std::move(file)),
        bits_(settings.bitsPerPixel),
        rowBytes_((static_cast<size_t>(settings.width) * static_cast<size_t>(bits_) + 7) / 8),
        rows_(settings.height),
        deflate_(bits_ == 24 ? PieceCoder::RunLength : PieceCoder::ZlibFastest,
                 DeflateWorkers(uint64_t{rowBytes_ + 1} * static_cast<uint64_t>(settings.height)),
                 [this](std::span<const uint8_t> bytes) { return WriteChunk("IDAT", bytes); }) {
    if (bits_ == 24) above_.assign(rowBytes_, 0);  // the row above the first counts as zeros
    piece_.reserve(kPieceBytes + rowBytes_ + 1);
  }

  bool WriteHeader(std::span<const uint8_t> chunks) { return file_.WriteAll(chunks.data(), chunks.size()); }

  void WriteRows(const uint8_t* first, ptrdiff_t stride, int32_t count) override {
    count = rows_.Take(count);
    for (int32_t i = 0; i < count && !failed_; ++i) {
      const uint8_t* row = first + stride * i;
      AppendRow(row, i == 0 ? above_.data() : row - stride);
      const bool last = rows_.Complete() && i == count - 1;
      if (piece_.size() >= kPieceBytes || last) {
        failed_ = !deflate_.Add(std::move(piece_), last);
        piece_ = deflate_.NewPiece();
        piece_.reserve(kPieceBytes + rowBytes_ + 1);
      }
    }
    if (bits_ == 24 && count > 0) std::memcpy(above_.data(), first + stride * (count - 1), rowBytes_);
  }

  bool Finish() override {
    const bool pixels = deflate_.Finish() && !failed_ && rows_.Complete();
    const bool ended = pixels && WriteChunk("IEND", {});
    return file_.Close() && ended;
  }

 private:
  // The row with its filter byte: colour as red, green, blue minus the row above; indices as they are.
  void AppendRow(const uint8_t* row, const uint8_t* above) {
    const size_t at = piece_.size();
    piece_.resize(at + 1 + rowBytes_);
    uint8_t* out = piece_.data() + at;
    if (bits_ != 24) {
      out[0] = kFilterNone;
      std::memcpy(out + 1, row, rowBytes_);
      return;
    }
    out[0] = kFilterUp;
    ++out;
    for (size_t x = 0; x < rowBytes_; x += 3) {
      out[x] = static_cast<uint8_t>(row[x + 2] - above[x + 2]);
      out[x + 1] = static_cast<uint8_t>(row[x + 1] - above[x + 1]);
      out[x + 2] = static_cast<uint8_t>(row[x] - above[x]);
    }
  }

  bool WriteChunk(const char* type, std::span<const uint8_t> data) {
    uint8_t head[8];
    uint8_t tail[4];
    PutBigEndian(head, static_cast<uint32_t>(data.size()));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));  // null data restarts it
    PutBigEndian(tail, static_cast<uint32_t>(crc));
    return file_.WriteAll(head, sizeof head) && file_.WriteAll(data.data(), data.size()) &&
           file_.WriteAll(tail, sizeof tail);
  }

  static void PutBigEndian(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }

  imaging::FileDescriptor file_;
  int bits_;
  size_t rowBytes_;
  RowCount rows_;
  std::vector<uint8_t> above_;  // the last colour row of the band before
  std::vector<uint8_t> piece_;
  bool failed_ = false;
  ParallelDeflate deflate_;  // last: its workers end before the rest goes
};

}  // namespace

std::unique_ptr<BandEncoder> OpenPngEncoder(const std::string& path, const EncodeSettings& settings) {
  const std::vector<uint8_t> header = HeaderChunks(settings);
  if (header.empty()) {
    errno = EINVAL;
    return nullptr;
  }
  imaging::FileDescriptor file = imaging::FileDescriptor::CreateForWriting(path);
  if (!file.IsValid()) return nullptr;
  auto encoder = std::make_unique<PngEncoder>(std::move(file), settings);
  if (!encoder->WriteHeader(header)) return nullptr;
  return encoder;
}

}  // namespace converter
