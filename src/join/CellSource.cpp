/*
 * Picks how a picture's pixels reach its cell. A BMP stored at the cell's size that can be read in
 * bands is read from its file, band by band. Any other picture is loaded whole, scaled to the cell
 * when its size differs, and held in memory. A held picture can later be written to a file and
 * read back in bands.
 */
#include "CellSource.h"

#include <unistd.h>

#include <cerrno>

#include "BmpFileWriter.h"
#include "ReducedSize.h"
#include "RuntimeError.h"

namespace join {

FileCellSource::~FileCellSource() {
  if (!removeWhenDone_.empty()) ::unlink(removeWhenDone_.c_str());
}

std::unique_ptr<CellSource> OpenCellSource(const std::string& bmp, const imaging::BmpInfo& info, bool made, int32_t w,
                                           int32_t h, const imaging::BmpReadLimits& limits) {
  const bool asStored = info.width == w && info.height == h;
  if (asStored && imaging::BmpBandReader::CanReadInBands(info)) {
    return std::make_unique<FileCellSource>(imaging::BmpBandReader::Open(bmp, limits), made ? bmp : std::string());
  }
  auto picture = imaging::LoadBmpFile(bmp, limits);
  if (made) ::unlink(bmp.c_str());  // what is needed of it is held now
  if (picture->Width() != w || picture->Height() != h) picture = Scaled(*picture, w, h);
  // A null result from Scaled is reported as a lack of memory.
  if (!picture) imaging::Raise(imaging::ErrOutOfMemory);
  return std::make_unique<HeldCellSource>(std::move(picture));
}

std::unique_ptr<CellSource> SpillToFile(const HeldCellSource& held, const std::string& path) {
  const imaging::Bitmap& picture = held.Picture();
  if (!imaging::WriteBmpFile(path, imaging::InfoHeaderOf(picture), {}, picture.Bits())) imaging::RaiseForErrno(errno);
  try {
    return std::make_unique<FileCellSource>(imaging::BmpBandReader::Open(path), path);
  } catch (...) {
    ::unlink(path.c_str());
    throw;
  }
}

}  // namespace join
