#pragma once
// An uncompressed BMP read a band of rows at a time, in any order, each band with one read of its
// stored rows: a join draws many pictures into one result row by row and holds only a band of each,
// in memory the caller lends. The file is open only while it is read, so a join of thousands of
// pictures never holds thousands of descriptors; it must stay the file it was (same file, same
// size), else reading raises.
// Rows come as 24-bit pixels (blue, green, red), or for pictures of 1, 2, 4 and 8 bits as one
// colour-table position per pixel, which a result with a colour table maps once per position
// rather than once per pixel.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "BmpLayout.h"
#include "BmpReader.h"
#include "FileDescriptor.h"

namespace imaging {

class BmpBandReader {
 public:
  // Whether a picture with these headers is stored row by row, as viewers show it (no run
  // lengths, codes, embedded pictures or 64-bit samples): only those are read in bands.
  static bool CanReadInBands(const BmpInfo& info);
  // Raises as LoadBmpFile does (53, 481 ...), and 481 for a picture that cannot be read in bands.
  static std::unique_ptr<BmpBandReader> Open(const std::string& path, const BmpReadLimits& limits = {});

  int32_t Width() const { return layout_.info.width; }
  int32_t Height() const { return layout_.info.height; }
  // The colour table of 1, 2, 4 and 8-bit pictures, filled up with black to 2^bits entries (as the
  // reader shows positions past the file's table); empty for others.
  const std::vector<RgbQuad>& Table() const { return table_; }

  // Rows [first, first + count) counted from the top, where 0 <= first, count >= 1 and first +
  // count <= Height(), read into `scratch` (resized as needed): the address of row `first`, each
  // next row `stride` bytes on (negative for files stored bottom-up). Raises 481 when the data
  // cannot be read or the file is no longer the one opened.
  const uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride, std::vector<uint8_t>& scratch) const;

  // Where a 24-bit picture's rows lie as a result stores them (bottom-up, no padding): the offset of
  // its bottom row in the file (-1 for any other picture), and the file opened for reading them.
  int64_t CopyableFrom() const;
  FileDescriptor OpenAgain() const;

 private:
  BmpBandReader(std::string path, const FileDescriptor& file, BmpLayout layout);

  std::string path_;
  uint64_t device_ = 0, inode_ = 0;
  int64_t size_ = 0;
  BmpLayout layout_;
  std::vector<RgbQuad> table_;
  size_t storedStride_ = 0;
};

}  // namespace imaging
