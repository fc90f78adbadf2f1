/*
 * Writes a 24-bit BMP to a temporary file named after the target with a unique suffix, places each
 * band at its own row offset with pwrite, and renames the file over the target in Commit. Start
 * must come first, then Put for each band (offsets do not depend on the order of calls), then
 * Commit. An object destroyed without a successful Commit closes and deletes its temporary file.
 */
#include "BmpBandFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "BmpFileWriter.h"
#include "Codecs.h"

namespace converter {

BmpBandFile::BmpBandFile(std::string path) : path_(std::move(path)) {}

BmpBandFile::~BmpBandFile() {
  if (fd_ >= 0) close(fd_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

void BmpBandFile::Fail(const std::string& why) { throw DecodeError(path_ + ": " + why); }

void BmpBandFile::FailWriting(int error) {
  if (error == ENOSPC || error == EDQUOT) {
    const size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
    throw NoRoomError("no room for the converted picture in " + folder + ": " + std::strerror(error));
  }
  Fail("cannot be written");
}

void BmpBandFile::Start(int32_t width, int32_t height) {
  imaging::BitmapInfoHeader header;  // as imaging::InfoHeaderOf gives it for a 24-bit bitmap
  header.size = imaging::kInfoHeaderSize;
  header.width = width;
  header.height = height;
  header.planes = 1;
  header.bitCount = 24;
  const auto stride = imaging::Bitmap::RowBytes(width, 24);
  pixelOffset_ = imaging::kFileHeaderSize + imaging::kInfoHeaderSize;
  // The whole file must stay below INT32_MAX bytes, which also keeps the sizeImage cast below from
  // overflowing.
  if (!stride || height <= 0 || pixelOffset_ + uint64_t(*stride) * uint64_t(height) > INT32_MAX) {
    Fail(imaging::StandardDescription(imaging::ErrOverflow));
  }
  stride_ = static_cast<size_t>(*stride);
  height_ = height;
  header.sizeImage = static_cast<uint32_t>(stride_ * size_t(height));

  std::string temporary = path_ + ".XXXXXX";
  fd_ = mkstemp(temporary.data());
  if (fd_ < 0) {
    if (errno == ENOSPC || errno == EDQUOT) FailWriting(errno);
    Fail(std::strerror(errno));
  }
  temporary_ = temporary;
  // umask can only be read by setting it, so it is set and put straight back; mkstemp alone would
  // leave the file at mode 0600.
  const mode_t mask = umask(0);  // a new picture gets the mode any new file would get
  umask(mask);
  fchmod(fd_, 0666 & ~mask);
  const std::vector<uint8_t> headers = imaging::BmpHeaderBytes(header);
  WriteAt(headers.data(), headers.size(), 0);
}

void BmpBandFile::Put(int32_t top, int32_t count, const uint8_t* rows) {
  // BMP rows run bottom-up. With height 10, top 2 and count 3, rows 2 to 4 are stored rows 5 to 7,
  // so the band's bytes start at stride × 5, bottom row first.
  WriteAt(rows, stride_ * size_t(count), pixelOffset_ + stride_ * size_t(height_ - top - count));
}

void BmpBandFile::WriteAt(const uint8_t* bytes, size_t size, size_t offset) {
  while (size > 0) {
    const ssize_t written = pwrite(fd_, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as a full disk.
    if (written <= 0) FailWriting(written < 0 ? errno : ENOSPC);
    bytes += written, size -= size_t(written), offset += size_t(written);
  }
}

void BmpBandFile::Commit() {
  const int fd = fd_;
  // Cleared before closing so the destructor never closes it a second time; on any failure here
  // temporary_ stays set and the destructor deletes the file.
  fd_ = -1;
  if (close(fd) != 0) FailWriting(errno);
  if (rename(temporary_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
  temporary_.clear();
}

void BmpBandFile::WriteWhole(const imaging::Bitmap& picture) {
  Start(picture.Width(), picture.Height());
  Put(0, picture.Height(), picture.Bits());
  Commit();
}

}  // namespace converter
