/*
 * Writes a bitmap as a BMP file. InfoHeaderOf fills the info header from a Bitmap, Serialise lays
 * its fields out little-endian, and BmpHeaderBytes adds the file header in front and the colour
 * table behind. WriteBmpFile writes those headers and then the pixels; on failure it removes a
 * regular file it created and keeps the errno of that failure.
 */
#include "BmpFileWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "FileDescriptor.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

template <typename T>
void PutLittleEndian(uint8_t* out, T value) {
  // Going through the unsigned type keeps the shifts defined for negative values: an int32 of -1
  // becomes FF FF FF FF.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (size_t i = 0; i < sizeof(T); ++i, bits >>= 8) out[i] = static_cast<uint8_t>(bits & 0xFF);
}

}  // namespace

BitmapInfoHeader InfoHeaderOf(const Bitmap& bitmap) {
  BitmapInfoHeader header;
  header.size = kInfoHeaderSize;
  header.width = bitmap.Width();
  header.height = bitmap.Height();
  header.planes = 1;
  header.bitCount = static_cast<uint16_t>(bitmap.BitsPerPixel());
  // The pixel size is the stride times the height, as the rows are stored.
  header.sizeImage = static_cast<uint32_t>(bitmap.ImageSize());
  return header;
}

std::array<uint8_t, kInfoHeaderSize> Serialise(const BitmapInfoHeader& h) {
  std::array<uint8_t, kInfoHeaderSize> out{};
  PutLittleEndian(&out[0], h.size);
  PutLittleEndian(&out[4], h.width);
  PutLittleEndian(&out[8], h.height);
  PutLittleEndian(&out[12], h.planes);
  PutLittleEndian(&out[14], h.bitCount);
  PutLittleEndian(&out[16], h.compression);
  PutLittleEndian(&out[20], h.sizeImage);
  PutLittleEndian(&out[24], h.xPelsPerMeter);
  PutLittleEndian(&out[28], h.yPelsPerMeter);
  PutLittleEndian(&out[32], h.clrUsed);
  PutLittleEndian(&out[36], h.clrImportant);
  return out;
}

std::vector<uint8_t> BmpHeaderBytes(const BitmapInfoHeader& header, std::span<const RgbQuad> colourTable) {
  // Worked example: the pixels follow both headers and 4 bytes per table entry, so a 256-entry
  // table adds 1024 bytes.
  const size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colourTable.size();
  std::vector<uint8_t> bytes(pixelOffset);
  bytes[0] = 'B', bytes[1] = 'M';
  // The file size goes at offset 2 and the pixel offset at 10; the bytes between stay zero from
  // the vector's fill.
  PutLittleEndian(&bytes[2], static_cast<uint32_t>(pixelOffset + header.sizeImage));
  PutLittleEndian(&bytes[10], static_cast<uint32_t>(pixelOffset));
  const auto info = Serialise(header);
  std::copy(info.begin(), info.end(), bytes.begin() + kFileHeaderSize);
  for (size_t i = 0; i < colourTable.size(); ++i) {
    uint8_t* entry = &bytes[kFileHeaderSize + kInfoHeaderSize + 4 * i];
    // Entries go out as blue, green, red, and a zero reserved byte whatever the table holds.
    entry[0] = colourTable[i].blue, entry[1] = colourTable[i].green, entry[2] = colourTable[i].red, entry[3] = 0;
  }
  return bytes;
}

bool WriteBmpFile(const std::string& path, const BitmapInfoHeader& header, std::span<const RgbQuad> colourTable,
                  const uint8_t* pixels) {
  const uint64_t imageSize = header.sizeImage;
  const uint64_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * colourTable.size();
  // Checked in 64 bits before the file is created, so a picture too large for the format leaves
  // nothing behind.
  if (pixelOffset + imageSize > INT32_MAX) Raise(ErrOverflow);

  FileDescriptor file = FileDescriptor::CreateForWriting(path);
  if (!file.IsValid()) {
    // errno is copied before building the message can change it.
    const int failure = errno;
    throw RuntimeError(ErrFileCreate, ProgramName() + ".cDIBSection256", SystemMessageText(failure));
  }

  const std::vector<uint8_t> headers = BmpHeaderBytes(header, colourTable);
  struct stat status {};
  // Whether the target is a regular file is known before writing, so cleanup removes only a
  // regular file.
  const bool regular = ::fstat(file.Get(), &status) == 0 && S_ISREG(status.st_mode);
  const bool written = file.WriteAll(headers.data(), headers.size()) &&
                       (imageSize == 0 || (pixels != nullptr && file.WriteAll(pixels, imageSize)));
  const bool closed = file.Close();
  if (written && closed) return true;
  // unlink may change errno, so the write or close failure's errno is saved and restored for the
  // caller.
  const int failure = errno;
  if (regular) ::unlink(path.c_str());  // never a device or pipe the user named
  errno = failure;
  return false;
}

}  // namespace imaging
