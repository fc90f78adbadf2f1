/*
 * Reads an uncompressed BMP a band at a time. Open checks the layout through a borrowed
 * descriptor, then the constructor records the file's device, inode and size. Each Rows call
 * reopens the file by path through OpenAgain, which raises if that identity no longer matches. It
 * reads the band's stored rows in one ReadAt into the caller's scratch. For 24 and 8 bits it
 * returns a pointer into those stored rows; other depths are unpacked after them.
 */
#include "BmpBands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "BmpPixels.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

// Holds only a reference to the descriptor, so it lives no longer than the expression that uses it
// in Open; a Size below zero is reported as 0.
class DescriptorSource : public ByteSource {
 public:
  explicit DescriptorSource(const FileDescriptor& file) : file_(file), size_(file.Size()) {}
  uint64_t Size() const override { return size_ < 0 ? 0 : static_cast<uint64_t>(size_); }
  bool Read(uint64_t offset, void* buffer, size_t size) const override {
    // A short read counts as a failure, not as a partial success.
    return file_.ReadAt(offset, buffer, size) == static_cast<int64_t>(size);
  }

 private:
  const FileDescriptor& file_;
  int64_t size_;
};

// One table position per pixel of a stored row of 1, 2, 4 or 8 bits, most significant bits first.
void UnpackPositions(const uint8_t* stored, int bits, int32_t width, uint8_t* positions) {
  if (bits == 8) {
    std::copy(stored, stored + width, positions);
    return;
  }
  // Worked example: at 4 bits there are 2 pixels per byte and the mask is 15. Pixel 0 shifts by 4
  // and takes the high nibble; pixel 1 shifts by 0 and takes the low one. At 1 bit, pixel 0 shifts
  // by 7.
  const int perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (int32_t x = 0; x < width; ++x) {
    const int shift = 8 - bits * (x % perByte + 1);
    positions[x] = static_cast<uint8_t>((stored[x / perByte] >> shift) & mask);
  }
}

}  // namespace

bool BmpBandReader::CanReadInBands(const BmpInfo& info) {
  return (info.encoding == BmpEncoding::Plain || info.encoding == BmpEncoding::Bitfields) && info.bitsPerPixel != 64 &&
         info.bitsPerPixel != 0;
}

std::unique_ptr<BmpBandReader> BmpBandReader::Open(const std::string& path, const BmpReadLimits& limits) {
  FileDescriptor file = FileDescriptor::OpenForReading(path);
  // A directory or a path that cannot be opened as a file is reported as an invalid picture rather
  // than as a system error.
  if (!file.IsValid() && (errno == EISDIR || errno == EINVAL)) Raise(ErrInvalidPicture);  // no regular file
  if (!file.IsValid()) RaiseForErrno(errno);
  BmpLayout layout = CheckedLayout(DescriptorSource(file), limits);
  if (!CanReadInBands(layout.info)) Raise(ErrInvalidPicture);
  return std::unique_ptr<BmpBandReader>(new BmpBandReader(path, file, std::move(layout)));
}

BmpBandReader::BmpBandReader(std::string path, const FileDescriptor& file, BmpLayout layout)
    : path_(std::move(path)), layout_(std::move(layout)) {
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0) RaiseForErrno(errno);
  // Only the path and this identity are kept; every later read opens the file again by path.
  device_ = status.st_dev, inode_ = status.st_ino, size_ = status.st_size;
  const int bits = layout_.info.bitsPerPixel;
  storedStride_ = static_cast<size_t>(*Bitmap::RowBytes(layout_.info.width, bits));
  if (bits <= 8) {
    table_ = layout_.colourTable;
    // Resizing to 2^bits fills missing entries with zero, that is black, and cuts a longer table:
    // 4 bits always gives 16 entries.
    table_.resize(size_t{1} << bits);  // black past the file's table
  }
}

FileDescriptor BmpBandReader::OpenAgain() const {
  FileDescriptor file = FileDescriptor::OpenForReading(path_);
  struct stat status {};
  if (!file.IsValid() || ::fstat(file.Get(), &status) != 0 || status.st_dev != device_ || status.st_ino != inode_ ||
      status.st_size != size_) {
    throw RuntimeError(ErrInvalidPicture, {}, "the file changed while it was joined");
  }
  return file;
}

int64_t BmpBandReader::CopyableFrom() const {
  const BmpInfo& info = layout_.info;
  const bool plain = info.bitsPerPixel == 24 && info.encoding == BmpEncoding::Plain && !info.topDown;
  // Worked example: this holds only when rows have no padding. Width 4 gives 12 bytes, which
  // equals 3 * 4; width 5 gives 16, not 15, so the result is -1.
  return plain && storedStride_ == 3 * size_t(info.width) ? static_cast<int64_t>(layout_.pixelOffset) : -1;
}

const uint8_t* BmpBandReader::Rows(int32_t first, int32_t count, ptrdiff_t& stride, std::vector<uint8_t>& scratch) const {
  const BmpInfo& info = layout_.info;
  const bool topDown = info.topDown;
  const int bits = info.bitsPerPixel;
  const size_t storedBytes = storedStride_ * static_cast<size_t>(count);
  // Unpacked rows take 1 byte per pixel below 8 bits (table positions) and 3 for depths that
  // RowUnpacker turns into blue, green and red.
  const size_t rowBytes = bits < 8 ? size_t(info.width) : 3 * size_t(info.width);
  const bool unpacked = bits != 24 && bits != 8;
  // Scratch holds the stored band first and, when unpacking, the unpacked rows right after it.
  scratch.resize(storedBytes + (unpacked ? rowBytes * static_cast<size_t>(count) : 0));
  // Worked example: a bottom-up picture of height 10 with first 2 and count 3 starts at stored row
  // 5, and stored rows 5, 6 and 7 are picture rows 4, 3 and 2.
  const int32_t firstStored = topDown ? first : info.height - first - count;
  const uint64_t offset = layout_.pixelOffset + static_cast<uint64_t>(firstStored) * storedStride_;
  if (OpenAgain().ReadAt(offset, scratch.data(), storedBytes) != static_cast<int64_t>(storedBytes)) Raise(ErrInvalidPicture);
  // Stored row i of the band is picture row first + i (top-down) or first + count - 1 - i.
  auto storedRow = [&](int32_t i) { return scratch.data() + static_cast<size_t>(topDown ? i : count - 1 - i) * storedStride_; };
  if (!unpacked) {  // 24 bits are pixels, 8 bits positions, as stored
    // Bottom-up, row `first` is the last stored row of the band, so stepping downward through
    // memory walks the picture downward.
    stride = topDown ? static_cast<ptrdiff_t>(storedStride_) : -static_cast<ptrdiff_t>(storedStride_);
    return storedRow(0);
  }
  uint8_t* rows = scratch.data() + storedBytes;
  const RowUnpacker unpacker(layout_);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* row = rows + static_cast<size_t>(i) * rowBytes;
    // Unpacking follows storedRow(i) in picture order, so the output rows run top first with a
    // positive stride.
    bits < 8 ? UnpackPositions(storedRow(i), bits, info.width, row) : unpacker.ToBgr(storedRow(i), row);
  }
  stride = static_cast<ptrdiff_t>(rowBytes);
  return rows;
}

}  // namespace imaging
