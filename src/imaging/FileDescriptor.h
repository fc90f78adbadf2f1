#pragma once
// A POSIX file descriptor that closes itself, with whole-block reads and writes that go on
// after short transfers and interruptions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imaging {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  // Opens a regular file for reading, never blocking on a FIFO or device; the descriptor is invalid
  // on failure, with errno set (EISDIR for a folder, EINVAL for anything else that is no file).
  static FileDescriptor OpenForReading(const std::string& path);
  // Creates or empties a file for writing (`flags` adds open flags, such as O_NOFOLLOW); invalid on
  // failure, with errno set.
  static FileDescriptor CreateForWriting(const std::string& path, int flags = 0);

  bool IsValid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now; false when the close reports an error (a write that failed late).
  bool Close();

  // Bytes read at the offset, fewer only at the end of the file; -1 on error.
  int64_t ReadAt(uint64_t offset, void* buffer, size_t size) const;
  // True when every byte was written at the current position.
  bool WriteAll(const void* buffer, size_t size) const;
  // The file's size, or -1.
  int64_t Size() const;

 private:
  int fd_ = -1;
};

// The file's bytes, or its first `atMost` bytes. False, with errno telling why, when it cannot be
// opened or read in full.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes, size_t atMost = SIZE_MAX);

}  // namespace imaging
