/*
 * Copies a byte range between open files at explicit offsets, never moving either descriptor's own
 * position. CopyFileRange asks the kernel first. When the kernel refuses the file pair, it falls
 * back to CopyThroughBuffer, which reads with pread and writes with WriteAllAt. Every loop retries
 * on EINTR and treats a zero-byte result as a failure with errno set.
 */
#include "FileCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace join {

namespace {

bool CopyThroughBuffer(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size) {
  // The buffer is capped at 4 MiB: a 1 KiB copy allocates only 1 KiB.
  std::vector<uint8_t> buffer(std::min<uint64_t>(size, 4u << 20));
  while (size > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    const ssize_t n = ::pread(from, buffer.data(), chunk, static_cast<off_t>(fromOffset));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // the file is shorter than it was
    if (n <= 0) return false;
    if (!WriteAllAt(to, buffer.data(), static_cast<uint64_t>(n), toOffset)) return false;
    fromOffset += static_cast<uint64_t>(n), toOffset += static_cast<uint64_t>(n), size -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool WriteAllAt(int to, const uint8_t* bytes, uint64_t size, uint64_t offset) {
  for (uint64_t done = 0; done < size;) {
    const ssize_t w = ::pwrite(to, bytes + done, static_cast<size_t>(size - done), static_cast<off_t>(offset + done));
    if (w < 0 && errno == EINTR) continue;
    // A pwrite that writes nothing without an error would loop forever, so it is reported as no
    // space.
    if (w == 0) errno = ENOSPC;
    if (w <= 0) return false;
    done += static_cast<uint64_t>(w);
  }
  return true;
}

bool CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size) {
  // copy_file_range advances these local offsets, not the descriptors' positions.
  auto in = static_cast<loff_t>(fromOffset), out = static_cast<loff_t>(toOffset);
  while (size > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these files. The buffer copy resumes from
    // the offsets and size already advanced, so bytes copied so far are not copied again.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
      return CopyThroughBuffer(from, static_cast<uint64_t>(in), to, static_cast<uint64_t>(out), size);
    }
    if (n == 0) errno = EIO;  // the file is shorter than it was
    if (n <= 0) return false;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace join
