#include "DiffusedResultWriter.h"

#include <cerrno>

#include "DibSection.h"
#include "ResultPalette.h"
#include "RuntimeError.h"

namespace join {

DiffusedResultWriter::DiffusedResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form)
    : path_(path), form_(form), picture_(imaging::Bitmap::Create(width, height, 24)) {
  if (!picture_) imaging::Raise(imaging::ErrOutOfMemory);
}

DiffusedResultWriter::~DiffusedResultWriter() = default;

uint8_t* DiffusedResultWriter::Rows(int32_t first, int32_t, ptrdiff_t& stride) {
  stride = -static_cast<ptrdiff_t>(picture_->Stride());  // memory row 0 is the bottom row
  return picture_->TopDownRow(first);
}

bool DiffusedResultWriter::Finish() {
  errno = 0;
  const imaging::eOutputColourDepth depth = DepthOfBits(form_.bitsPerPixel);
  const imaging::eColourReductionMethod method = *form_.diffused;
  imaging::cDIBSection dib;
  dib.Adopt(std::move(picture_));
  std::shared_ptr<imaging::cPalette> palette;
  if (method == imaging::ReductionDiffuse) palette = FixedPaletteOf(depth);
  if (form_.format == converter::OutputFormat::Bmp) return imaging::cDIBSectionSave().Save(path_, dib, palette, depth, method);
  const auto indexed = imaging::cDIBSectionSave().Convert(dib, palette, depth, method);
  return indexed && converter::WritePicture(path_, *indexed, form_.format, form_.quality, form_.profile);
}

}  // namespace join
