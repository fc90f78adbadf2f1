// The BMP writers: rows go straight to their place in the file, which holds them bottom row
// first, so a band drawn top-down is one write at its offset. A 24-bit band lies in the buffer as
// the file stores it; positions of 1 and 4 bits are packed on the way.
#include "BmpResultWriter.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "BmpFileWriter.h"
#include "FileCopy.h"
#include "FileDescriptor.h"
#include "RowPacking.h"
#include "RuntimeError.h"

namespace join {

BmpResultWriter::BmpResultWriter(const std::string& path, int32_t width, int32_t height, int bitsPerPixel,
                                 const std::vector<imaging::RgbQuad>& table)
    : width_(width), height_(height), bits_(bitsPerPixel) {
  fileStride_ = static_cast<size_t>(*imaging::Bitmap::RowBytes(width, bitsPerPixel));
  imaging::BitmapInfoHeader header;
  header.size = imaging::kInfoHeaderSize;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = static_cast<uint16_t>(bitsPerPixel);
  header.sizeImage = static_cast<uint32_t>(fileStride_ * static_cast<size_t>(height));
  const std::vector<uint8_t> headers = imaging::BmpHeaderBytes(header, table);
  pixelsAt_ = headers.size();
  file_ = imaging::FileDescriptor::CreateForWriting(path, O_NOFOLLOW);
  if (!file_.IsValid()) imaging::RaiseForErrno(errno);
  Check(WriteAllAt(file_.Get(), headers.data(), headers.size(), 0));
}

BmpResultWriter::~BmpResultWriter() = default;

void BmpResultWriter::Check(bool done) {
  if (!done && error_ == 0) error_ = errno ? errno : EIO;
}

uint8_t* BmpResultWriter::Rows(int32_t first, int32_t count, ptrdiff_t& stride) {
  first_ = first, count_ = count;
  band_.resize(fileStride_ * static_cast<size_t>(count));  // padding bytes stay 0: rows never reach them
  if (bits_ >= 8) {  // the band as the file holds it: row `first` is its last
    stride = -static_cast<ptrdiff_t>(fileStride_);
    return band_.data() + fileStride_ * static_cast<size_t>(count - 1);
  }
  positions_.resize(size_t(width_) * static_cast<size_t>(count));
  stride = width_;
  return positions_.data();
}

void BmpResultWriter::Flush() {
  if (bits_ < 8) {
    for (int32_t i = 0; i < count_; ++i) {
      PackPositions(positions_.data() + size_t(width_) * static_cast<size_t>(i), width_, bits_,
                    band_.data() + fileStride_ * static_cast<size_t>(count_ - 1 - i));
    }
  }
  if (error_ == 0) Check(WriteAllAt(file_.Get(), band_.data(), band_.size(), OffsetOf(first_ + count_ - 1)));
}

uint64_t BmpResultWriter::OffsetOf(int32_t row) const {
  return pixelsAt_ + fileStride_ * static_cast<uint64_t>(height_ - 1 - row);
}

bool BmpResultWriter::CopyRows(int32_t first, int32_t count, int file, int64_t from) {
  if (bits_ != 24 || fileStride_ != 3 * size_t(width_)) return false;
  if (error_ == 0) Check(CopyFileRange(file, static_cast<uint64_t>(from), file_.Get(), OffsetOf(first + count - 1), fileStride_ * static_cast<uint64_t>(count)));
  return true;
}

bool BmpResultWriter::Finish() {
  if (error_ == 0) Check(file_.Close());
  errno = error_;
  return error_ == 0;
}

}  // namespace join
