#pragma once
// Copying a range of bytes from one file into another at given offsets: in the kernel where it
// can, through a buffer where it cannot (other file systems).

#include <cstdint>

namespace join {

// False unless all `size` bytes arrived, errno telling why.
bool CopyFileRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size);

// Writes all `size` bytes at the offset; false (errno set) when it could not.
bool WriteAllAt(int to, const uint8_t* bytes, uint64_t size, uint64_t offset);

}  // namespace join
