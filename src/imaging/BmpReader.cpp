#include "BmpReader.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "BmpLayout.h"
#include "FileDescriptor.h"
#include "PixelRows.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

class FileSource : public ByteSource {
 public:
  explicit FileSource(const std::string& path) : file_(FileDescriptor::OpenForReading(path)) {
    if (!file_.IsValid()) RaiseForErrno(errno);
    size_ = file_.Size();
    if (size_ < 0) RaiseForErrno(errno);
  }
  uint64_t Size() const override { return static_cast<uint64_t>(size_); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    return file_.ReadAt(offset, buffer, size) == static_cast<int64_t>(size);
  }

 private:
  FileDescriptor file_;
  int64_t size_ = 0;
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    if (offset > bytes_.size() || size > bytes_.size() - offset) return false;
    if (size == 0) return true;
    std::memcpy(buffer, bytes_.data() + offset, size);
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
};

// A channel of a bit-field pixel, scaled to 0..255.
class ChannelScale {
 public:
  explicit ChannelScale(const ChannelMask& channel) : shift_(channel.shift), values_(size_t{1} << channel.bits) {
    const uint32_t max = static_cast<uint32_t>(values_.size() - 1);
    for (uint32_t v = 0; v <= max; ++v) values_[v] = max == 0 ? 0 : static_cast<uint8_t>((v * 255 + max / 2) / max);
    mask_ = max;
  }
  uint8_t operator()(uint32_t pixel) const { return values_[(pixel >> shift_) & mask_]; }

 private:
  int shift_;
  uint32_t mask_ = 0;
  std::vector<uint8_t> values_;
};

void UnpackBitfieldRow(const uint8_t* row, int bitsPerPixel, int32_t width, const ChannelScale& red,
                       const ChannelScale& green, const ChannelScale& blue, uint8_t* bgr) {
  const int bytes = bitsPerPixel / 8;
  for (int32_t x = 0; x < width; ++x, row += bytes, bgr += 3) {
    const uint32_t pixel = bytes == 2 ? uint32_t{row[0]} | uint32_t{row[1]} << 8
                                      : uint32_t{row[0]} | uint32_t{row[1]} << 8 | uint32_t{row[2]} << 16 |
                                            uint32_t{row[3]} << 24;
    bgr[0] = blue(pixel);
    bgr[1] = green(pixel);
    bgr[2] = red(pixel);
  }
}

void FlipRows(Bitmap& picture) {
  std::vector<uint8_t> swap(picture.Stride());
  for (int32_t top = 0, bottom = picture.Height() - 1; top < bottom; ++top, --bottom) {
    std::memcpy(swap.data(), picture.MemoryRow(top), swap.size());
    std::memcpy(picture.MemoryRow(top), picture.MemoryRow(bottom), swap.size());
    std::memcpy(picture.MemoryRow(bottom), swap.data(), swap.size());
  }
}

void DecodeUncompressed(const ByteSource& source, const BmpLayout& layout, Bitmap& picture) {
  const BmpInfo& info = layout.info;
  const uint64_t stride = static_cast<uint64_t>(*Bitmap::RowBytes(info.width, info.bitsPerPixel));
  if (layout.pixelOffset + stride * info.height > source.Size()) Raise(ErrInvalidPicture);  // truncated

  if (info.bitsPerPixel == 24) {  // the file's rows are the picture's rows: one read
    if (!source.Read(layout.pixelOffset, picture.Bits(), picture.ImageSize())) Raise(ErrInvalidPicture);
    if (info.topDown) FlipRows(picture);
    return;
  }

  std::optional<ChannelScale> red, green, blue;
  if (info.bitsPerPixel >= 16) red.emplace(layout.red), green.emplace(layout.green), blue.emplace(layout.blue);
  // Read a few megabytes of rows at a time and convert them.
  const uint64_t rowsPerBlock = std::max<uint64_t>(1, (4u << 20) / stride);
  std::vector<uint8_t> block(std::min<uint64_t>(rowsPerBlock, info.height) * stride);
  for (int32_t first = 0; first < info.height; first += static_cast<int32_t>(rowsPerBlock)) {
    const auto rows = static_cast<int32_t>(std::min<uint64_t>(rowsPerBlock, info.height - first));
    if (!source.Read(layout.pixelOffset + first * stride, block.data(), rows * stride)) Raise(ErrInvalidPicture);
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t fileRow = first + i;
      const int32_t memoryRow = info.topDown ? info.height - 1 - fileRow : fileRow;
      const uint8_t* in = block.data() + i * stride;
      uint8_t* out = picture.MemoryRow(memoryRow);
      if (info.bitsPerPixel <= 8) {
        UnpackIndexedRow(in, info.bitsPerPixel, 0, info.width, layout.colourTable, out);
      } else {
        UnpackBitfieldRow(in, info.bitsPerPixel, info.width, *red, *green, *blue, out);
      }
    }
  }
}

std::unique_ptr<Bitmap> Decode(const ByteSource& source, const BmpReadLimits& limits) {
  const BmpLayout layout = ReadBmpLayout(source);
  const BmpInfo& info = layout.info;
  if (*Bitmap::RowBytes(info.width, 24) * info.height > limits.maxImageBytes) Raise(ErrInvalidPicture);
  auto picture = Bitmap::Create(info.width, info.height, 24);
  if (!picture) Raise(ErrOutOfMemory);
  if (info.compression == kBiRle8 || info.compression == kBiRle4) {
    DecodeRlePixels(source, layout, *picture);
  } else {
    DecodeUncompressed(source, layout, *picture);
  }
  return picture;
}

}  // namespace

std::unique_ptr<PlainBmpFile> PlainBmpFile::Open(const std::string& path, const BmpReadLimits& limits) {
  FileSource source(path);
  const BmpLayout layout = ReadBmpLayout(source);
  const BmpInfo& info = layout.info;
  if (info.headerSize != 40 || info.bitsPerPixel != 24 || info.compression != kBiRgb || info.topDown) return nullptr;
  const uint64_t stride = static_cast<uint64_t>(*Bitmap::RowBytes(info.width, 24));
  if (static_cast<int64_t>(stride * info.height) > limits.maxImageBytes) Raise(ErrInvalidPicture);
  if (layout.pixelOffset + stride * info.height > source.Size()) Raise(ErrInvalidPicture);  // truncated
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) RaiseForErrno(errno);
  std::unique_ptr<PlainBmpFile> file(new PlainBmpFile());
  file->fd_ = fd;
  file->width_ = info.width;
  file->height_ = info.height;
  file->pixelOffset_ = layout.pixelOffset;
  file->stride_ = stride;
  return file;
}

PlainBmpFile::~PlainBmpFile() {
  if (fd_ >= 0) ::close(fd_);
}

void PlainBmpFile::ReadFileRows(int32_t firstFileRow, int32_t count, uint8_t* const* addresses) const {
  // One vectored read for many rows: each row's pixels to its place, its padding to a scratch block.
  uint8_t padding[4];
  const size_t pixels = 3 * static_cast<size_t>(width_), pad = stride_ - pixels;
  std::vector<iovec> parts;
  parts.reserve(2 * static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    parts.push_back({addresses[i], pixels});
    if (pad > 0) parts.push_back({padding, pad});
  }
  uint64_t offset = pixelOffset_ + static_cast<uint64_t>(firstFileRow) * stride_;
  size_t next = 0;
  while (next < parts.size()) {
    const int batch = static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX));
    const ssize_t n = ::preadv(fd_, &parts[next], batch, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Raise(ErrInvalidPicture);
    offset += static_cast<uint64_t>(n);
    // Skip what was read in full; a part read only in part continues where it stopped.
    size_t done = static_cast<size_t>(n);
    while (next < parts.size() && done >= parts[next].iov_len) done -= parts[next++].iov_len;
    if (done > 0) {
      parts[next].iov_base = static_cast<uint8_t*>(parts[next].iov_base) + done;
      parts[next].iov_len -= done;
    }
  }
}

BmpInfo ReadBmpInfo(const std::string& path) { return ReadBmpLayout(FileSource(path)).info; }

std::unique_ptr<Bitmap> LoadBmpFile(const std::string& path, const BmpReadLimits& limits) {
  return Decode(FileSource(path), limits);
}

std::unique_ptr<Bitmap> DecodeBmp(std::span<const uint8_t> file, const BmpReadLimits& limits) {
  return Decode(MemorySource(file), limits);
}

}  // namespace imaging
