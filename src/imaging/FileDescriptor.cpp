#include "FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace imaging {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() { Close(); }

FileDescriptor FileDescriptor::OpenForReading(const std::string& path) {
  // Without blocking, so that a FIFO or a device can never hold us up; only regular files pass.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info {};
  if (file.IsValid() && (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))) {
    const int reason = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    file.Close();
    errno = reason;
  }
  return file;
}

FileDescriptor FileDescriptor::CreateForWriting(const std::string& path, int flags) {
  // An empty file is not truncated: ext4 pushes a file that open() truncated to disk as soon as it
  // is closed (its guard for programs that rewrite a file in place), so a fresh result would wait
  // for its whole write-back at close.
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666));
  if (file.IsValid() && file.Size() != 0 && ::ftruncate(file.Get(), 0) != 0) {
    const int reason = errno;
    file.Close();
    errno = reason;
  }
  return file;
}

bool FileDescriptor::Close() {
  if (fd_ < 0) return true;
  const int result = ::close(Release());
  return result == 0;
}

int64_t FileDescriptor::ReadAt(uint64_t offset, void* buffer, size_t size) const {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

bool FileDescriptor::WriteAll(const void* buffer, size_t size) const {
  const auto* in = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::write(fd_, in, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    in += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t FileDescriptor::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return -1;
  return info.st_size;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t atMost) {
  const FileDescriptor file = FileDescriptor::OpenForReading(path);
  if (!file.IsValid()) return false;
  const int64_t size = file.Size();
  if (size < 0) return false;
  bytes.resize(std::min(static_cast<size_t>(size), atMost));
  const int64_t n = file.ReadAt(0, bytes.data(), bytes.size());
  if (n == static_cast<int64_t>(bytes.size())) return true;
  if (n >= 0) errno = EIO;  // the file got shorter while it was read
  return false;
}

}  // namespace imaging
