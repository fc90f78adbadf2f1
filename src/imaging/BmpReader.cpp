/*
 * Reads BMP pictures from a file or from memory: header facts alone, the colour table, a whole
 * 24-bit picture, or a BmpFile that hands out rows on request. FileSource reads a descriptor at
 * given offsets and gathers many rows in one vectored read. Decode and BmpFile::Open both check
 * the headers through LayoutFor24Bits. A picture encoded as a whole is decoded into a Bitmap at
 * once; uncompressed data is unpacked straight to the caller's row addresses. BmpFile::UsedColours
 * has something to report only after ReadRows has read an uncompressed indexed picture.
 */
#include "BmpReader.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "BmpLayout.h"
#include "BmpPixels.h"
#include "FileDescriptor.h"
#include "PixelRows.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : file_(FileDescriptor::OpenForReading(path)) {
    // A directory or an EINVAL failure is reported as an invalid picture; any other failure to
    // open raises the error that errno names, and so does a negative size.
    if (!file_.IsValid() && (errno == EISDIR || errno == EINVAL)) Raise(ErrInvalidPicture);  // no regular file
    if (!file_.IsValid()) RaiseForErrno(errno);
    size_ = file_.Size();
    if (size_ < 0) RaiseForErrno(errno);
  }
  uint64_t Size() const override { return static_cast<uint64_t>(size_); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    // A short read counts as a failure, the same as an error.
    return file_.ReadAt(offset, buffer, size) == static_cast<int64_t>(size);
  }
  // One vectored read for many rows: each row's pixels to its place, the rest to a scratch block.
  bool ReadRows(uint64_t offset, uint64_t stride, size_t used, int32_t count, uint8_t* const* addresses) const override {
    // All rows share a single scratch block for their padding, since that content is thrown away.
    std::vector<uint8_t> skipped(stride - used);
    std::vector<iovec> parts;
    parts.reserve(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      parts.push_back({addresses[i], used});
      if (stride > used) parts.push_back({skipped.data(), stride - used});
    }
    size_t next = 0;
    while (next < parts.size()) {
      // No call passes more than IOV_MAX parts; the file offset moves by the bytes each call
      // returned.
      const int batch = static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX));
      const ssize_t n = ::preadv(file_.Get(), &parts[next], batch, static_cast<off_t>(offset));
      // An interrupted call is retried; end of file (0) or any other error ends the read with
      // false.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      offset += static_cast<uint64_t>(n);
      // Skip the parts read in full; one read only in part goes on where it stopped.
      size_t done = static_cast<size_t>(n);
      while (next < parts.size() && done >= parts[next].iov_len) done -= parts[next++].iov_len;
      if (done > 0) {
        parts[next].iov_base = static_cast<uint8_t*>(parts[next].iov_base) + done;
        parts[next].iov_len -= done;
      }
    }
    return true;
  }

 private:
  FileDescriptor file_;
  int64_t size_ = 0;
};

using RowAddress = std::function<uint8_t*(int32_t)>;

// Uncompressed pixel data unpacked to where the rows go. With `used`, indexed data also marks the
// table positions its pixels name.
void DecodeUncompressed(const ByteSource& source, const BmpLayout& layout, const RowAddress& rowAddress,
                        std::array<uint8_t, 256>* used = nullptr) {
  const BmpInfo& info = layout.info;
  // 24-bit rows go straight to their destinations, up to 512 rows per ReadRows call. The addresses
  // are gathered in file order but name picture rows, so bottom-up files land the right way up.
  if (info.bitsPerPixel == 24) {  // the file's rows already hold the pixels: read them in place
    const uint64_t stride = static_cast<uint64_t>(*Bitmap::RowBytes(info.width, 24));
    auto pictureRow = [&info](int32_t fileRow) { return info.topDown ? fileRow : info.height - 1 - fileRow; };
    constexpr int32_t kRowsPerRead = 512;
    uint8_t* addresses[kRowsPerRead];
    for (int32_t first = 0; first < info.height; first += kRowsPerRead) {
      const int32_t count = std::min(kRowsPerRead, info.height - first);
      for (int32_t i = 0; i < count; ++i) addresses[i] = rowAddress(pictureRow(first + i));
      // Only the 3*width pixel bytes of each row reach the destination; the padding is skipped.
      if (!source.ReadRows(layout.pixelOffset + first * stride, stride, 3 * size_t(info.width), count, addresses)) {
        Raise(ErrInvalidPicture);
      }
    }
    return;
  }
  // Other depths are read in blocks and unpacked row by row; for depths up to 8, `used` also gets
  // the table positions the row's pixels name.
  const RowUnpacker unpacker(layout);
  ForEachStoredRow(source, layout, [&](const uint8_t* stored, int32_t y) {
    unpacker.ToBgr(stored, rowAddress(y));
    if (used && info.bitsPerPixel <= 8) MarkUsedPositions(stored, info.bitsPerPixel, info.width, *used);
  });
}

void CopyRows(const Bitmap& picture, const RowAddress& rowAddress) {
  // The decoded picture's top-down rows are copied unchanged, 3 bytes per pixel.
  for (int32_t y = 0; y < picture.Height(); ++y) std::memcpy(rowAddress(y), picture.TopDownRow(y), 3 * size_t(picture.Width()));
}

// The headers as CheckedLayout reads them, for a 24-bit bitmap: pictures whose stored numbers are
// no colours yet are refused, with what they are.
BmpLayout LayoutFor24Bits(const ByteSource& source, const BmpReadLimits& limits) {
  BmpLayout layout = CheckedLayout(source, limits);
  const BmpInfo& info = layout.info;
  // Embedded JPEG and PNG data and 64-bit linear samples cannot become 24-bit rows here, so they
  // raise with a description of what the file holds.
  if (info.encoding == BmpEncoding::Jpeg || info.encoding == BmpEncoding::Png) {
    throw RuntimeError(ErrInvalidPicture, {}, std::string("a BMP that holds a ") + (info.encoding == BmpEncoding::Jpeg ? "JPEG" : "PNG") + " picture");
  }
  if (info.bitsPerPixel == 64) throw RuntimeError(ErrInvalidPicture, {}, "a BMP of 64-bit samples in linear light");
  return layout;
}

std::unique_ptr<Bitmap> Decode(const ByteSource& source, const BmpReadLimits& limits) {
  const BmpLayout layout = LayoutFor24Bits(source, limits);
  if (IsEncodedAsAWhole(layout.info)) return DecodeWholePicture(source, layout);
  // Allocation failure raises out-of-memory before any pixel is read.
  auto picture = Bitmap::Create(layout.info.width, layout.info.height, 24);
  if (!picture) Raise(ErrOutOfMemory);
  DecodeUncompressed(source, layout, [&picture](int32_t y) { return picture->TopDownRow(y); });
  return picture;
}

}  // namespace

// Each call opens the file anew through a temporary source.
BmpInfo ReadBmpInfo(const std::string& path) { return ReadBmpLayout(FileSource(path)).info; }
BmpInfo ReadBmpInfo(std::span<const uint8_t> file) { return ReadBmpLayout(MemorySource(file)).info; }

std::vector<RgbQuad> ReadBmpColourTable(const std::string& path) { return ReadBmpLayout(FileSource(path)).colourTable; }

std::unique_ptr<Bitmap> LoadBmpFile(const std::string& path, const BmpReadLimits& limits) {
  return Decode(FileSource(path), limits);
}

std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> file, const BmpReadLimits& limits) {
  return Decode(MemorySource(file), limits);
}

struct BmpFile::State {
  FileSource source;
  BmpLayout layout;
  std::unique_ptr<Bitmap> decoded;  // run-length and Huffman pictures, decoded at Open: their faults show there
  std::optional<std::array<uint8_t, 256>> used;  // uncompressed indexed pictures, once read
};

BmpFile::BmpFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
BmpFile::~BmpFile() = default;

std::unique_ptr<BmpFile> BmpFile::Open(const std::string& path, const BmpReadLimits& limits) {
  // The source opens first because LayoutFor24Bits reads through it; if that check throws, the
  // unique_ptr frees the state.
  auto state = std::unique_ptr<State>(new State{FileSource(path), {}, nullptr, std::nullopt});
  state->layout = LayoutFor24Bits(state->source, limits);
  if (IsEncodedAsAWhole(state->layout.info)) state->decoded = DecodeWholePicture(state->source, state->layout);
  return std::unique_ptr<BmpFile>(new BmpFile(std::move(state)));
}

int32_t BmpFile::Width() const { return state_->layout.info.width; }
int32_t BmpFile::Height() const { return state_->layout.info.height; }

void BmpFile::ReadRows(const std::function<uint8_t*(int32_t)>& rowAddress) const {
  // ReadRows may be called more than once. A decoded picture is copied each time; uncompressed
  // data is read from the file again on each call.
  if (state_->decoded) return CopyRows(*state_->decoded, rowAddress);
  if (state_->layout.info.bitsPerPixel > 8) return DecodeUncompressed(state_->source, state_->layout, rowAddress);
  std::array<uint8_t, 256> used{};
  DecodeUncompressed(state_->source, state_->layout, rowAddress, &used);
  // The record of used positions is replaced on each read of an indexed picture, through the state
  // pointer even though the method is const.
  state_->used = used;
}

std::optional<std::vector<RgbQuad>> BmpFile::UsedColours() const {
  // This is empty for pictures decoded as a whole, for depths over 8, and before the first
  // ReadRows. Colours come back in table order, one per used position.
  if (!state_->used) return std::nullopt;
  std::vector<RgbQuad> colours;
  const auto& table = state_->layout.colourTable;
  for (size_t i = 0; i < 256; ++i) {
    if ((*state_->used)[i]) colours.push_back(i < table.size() ? table[i] : RgbQuad{});  // past the table: black
  }
  return colours;
}

}  // namespace imaging
