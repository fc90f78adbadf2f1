/*
 * Builds a BMP of pictures stacked top to bottom by copying their stored pixel rows straight into
 * the result file, without decoding. CanCopyStacked decides whether the pictures allow this, and
 * PositionsInResult maps an 8-bit picture's table positions to the result table's. CopyStacked
 * writes the headers, then each picture's rows at the offset a bottom-up BMP keeps them. It copies
 * through copy_file_range, or through a buffer for indexed rows or when the kernel cannot copy.
 */
#include "StackedCopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <vector>

#include "BmpFileWriter.h"
#include "BmpReader.h"
#include "Canvas.h"
#include "FileDescriptor.h"
#include "NearestColourMap.h"

namespace join {

namespace {

// Copies through a buffer: where the kernel cannot copy between the two files (other file systems),
// or to turn 8-bit positions into the result's on the way.
bool CopyThroughBuffer(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size,
                       const std::array<uint8_t, 256>* positions = nullptr) {
  std::vector<uint8_t> buffer(std::min<uint64_t>(size, 4u << 20));
  while (size > 0) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(size, buffer.size()));
    const ssize_t n = ::pread(from, buffer.data(), chunk, static_cast<off_t>(fromOffset));
    // EINTR retries the same read; a zero read before every byte arrives means the source is
    // short, and the copy fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (positions) {
      // Each byte is an 8-bit table position and is replaced by the result table's position for
      // its colour.
      for (uint8_t& b : std::span(buffer.data(), static_cast<size_t>(n))) b = (*positions)[b];
    }
    for (size_t done = 0; done < static_cast<size_t>(n);) {
      const ssize_t w = ::pwrite(to, buffer.data() + done, static_cast<size_t>(n) - done, static_cast<off_t>(toOffset + done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += static_cast<size_t>(w);
    }
    fromOffset += static_cast<uint64_t>(n), toOffset += static_cast<uint64_t>(n), size -= static_cast<uint64_t>(n);
  }
  return true;
}

// Copies `size` bytes between the files at the offsets, in the kernel where it can; false unless
// all arrived.
bool CopyRange(int from, uint64_t fromOffset, int to, uint64_t toOffset, uint64_t size) {
  // copy_file_range advances in and out itself, so after a fallback the buffer copy starts exactly
  // where the kernel stopped.
  auto in = static_cast<loff_t>(fromOffset), out = static_cast<loff_t>(toOffset);
  while (size > 0) {
    const ssize_t n = ::copy_file_range(from, &in, to, &out, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // These errors mean the kernel cannot copy between these two files (EXDEV: different file
    // systems), so the remaining bytes go through the buffer.
    if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS)) {
      return CopyThroughBuffer(from, static_cast<uint64_t>(in), to, static_cast<uint64_t>(out), size);
    }
    if (n <= 0) return false;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

bool PositionsInResult(const std::string& path, const std::vector<imaging::RgbQuad>& resultTable,
                       bool onlyTableColours, std::array<uint8_t, 256>& positions) {
  std::vector<imaging::RgbQuad> table;
  try {
    table = imaging::ReadBmpColourTable(path);
  } catch (...) {
    return false;
  }
  auto inResult = [&](const imaging::RgbQuad& c) {
    return std::any_of(resultTable.begin(), resultTable.end(), [&](const imaging::RgbQuad& e) {
      return e.red == c.red && e.green == c.green && e.blue == c.blue;
    });
  };
  // With onlyTableColours, a picture using any colour absent from the result table is refused, so
  // no pixel changes colour.
  if (onlyTableColours && !std::all_of(table.begin(), table.end(), inResult)) return false;
  std::array<uint8_t, 3 * 256> colours{};  // blue, green, red; black past the table
  for (size_t i = 0; i < table.size() && i < 256; ++i) {
    colours[3 * i] = table[i].blue, colours[3 * i + 1] = table[i].green, colours[3 * i + 2] = table[i].red;
  }
  // All 256 positions are mapped, so positions past a short table also get an entry, the one
  // nearest black.
  imaging::NearestColourMap(resultTable).MapPixels(colours.data(), 256, positions.data());
  return true;
}

bool CanCopyStacked(const std::vector<StackedPicture>& pictures, int bitsPerPixel, int64_t largestFile) {
  if (pictures.empty()) return false;
  const int32_t width = pictures.front().width;
  int64_t height = 0;
  for (const StackedPicture& p : pictures) {
    if (p.width != width || p.height <= 0) return false;
    height += p.height;
  }
  // The canvas splits a join into parts by the size of its 24-bit picture, whatever the depth.
  return width > 0 && (bitsPerPixel / 8 * int64_t{width}) % 4 == 0 && FitsInOneBmp(width, height, largestFile);
}

bool CopyStacked(const std::vector<StackedPicture>& pictures, const std::vector<imaging::RgbQuad>& colourTable,
                 const std::string& path, const std::function<bool(size_t)>& before) {
  const bool indexed = !colourTable.empty();
  const uint64_t stride = (indexed ? 1 : 3) * static_cast<uint64_t>(pictures.front().width);
  int64_t height = 0;
  for (const StackedPicture& p : pictures) height += p.height;
  imaging::BitmapInfoHeader header;
  header.size = imaging::kInfoHeaderSize;
  header.width = pictures.front().width;
  header.height = static_cast<int32_t>(height);
  header.planes = 1;
  header.bitCount = indexed ? 8 : 24;
  header.sizeImage = static_cast<uint32_t>(stride * static_cast<uint64_t>(height));
  imaging::FileDescriptor out = imaging::FileDescriptor::CreateForWriting(path, O_NOFOLLOW);
  const std::vector<uint8_t> headers = imaging::BmpHeaderBytes(header, colourTable);
  if (!out.IsValid() || !out.WriteAll(headers.data(), headers.size())) return false;
  // Picture i's rows lie after those of every picture below it.
  uint64_t below = headers.size() + header.sizeImage;
  for (size_t i = 0; i < pictures.size(); ++i) {
    // before(i) may stop the copy ahead of picture i, and the caller then gets false.
    if (!before(i)) return false;
    const StackedPicture& p = pictures[i];
    const uint64_t size = stride * static_cast<uint64_t>(p.height);
    below -= size;
    const imaging::FileDescriptor in = imaging::FileDescriptor::OpenForReading(p.path);
    // A file shorter than its pixel offset plus its rows is refused before anything is copied from
    // it.
    if (!in.IsValid() || in.Size() < static_cast<int64_t>(p.pixelOffset + size)) return false;
    const bool copied = indexed ? CopyThroughBuffer(in.Get(), p.pixelOffset, out.Get(), below, size, &p.positions)
                                : CopyRange(in.Get(), p.pixelOffset, out.Get(), below, size);
    if (!copied) return false;
  }
  return out.Close();
}

}  // namespace join
