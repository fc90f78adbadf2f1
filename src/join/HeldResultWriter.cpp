/*
 * Keeps the whole result in one bitmap and writes it at Finish. With a reduction and a depth under
 * 24 bits, the bitmap is 24-bit and Finish reduces it through a DIB section. Otherwise it is built
 * at the form's depth and table and written unchanged. For 8 bits or more, Rows points straight
 * into the bitmap. At 1 and 4 bits it hands out a byte-per-pixel buffer, which Flush packs into
 * the rows that Rows last named.
 */
#include "HeldResultWriter.h"

#include <cerrno>

#include "DibSection.h"
#include "RowPacking.h"
#include "RuntimeError.h"

namespace join {

HeldResultWriter::HeldResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form,
                                   std::optional<imaging::eColourReductionMethod> reduction)
    : path_(path), form_(form), reduction_(reduction) {
  // A 24-bit form needs no reduction, so any given method is dropped below and Finish writes the
  // picture as it is.
  const bool reduced = reduction.has_value() && form.bitsPerPixel < 24;
  picture_ = reduced ? imaging::Bitmap::Create(width, height, 24) : imaging::Bitmap::Create(width, height, form.bitsPerPixel, form.table);
  if (!picture_) imaging::Raise(imaging::ErrOutOfMemory);
  if (!reduced) reduction_.reset();
}

HeldResultWriter::~HeldResultWriter() = default;

uint8_t* HeldResultWriter::Rows(int32_t first, int32_t count, ptrdiff_t& stride) {
  first_ = first, count_ = count;
  if (picture_->BitsPerPixel() >= 8) {
    // Memory rows run bottom-up, so a negative stride takes the caller from the named top-down row
    // to the next row below.
    stride = -static_cast<ptrdiff_t>(picture_->Stride());
    return picture_->TopDownRow(first);
  }
  positions_.resize(size_t(picture_->Width()) * static_cast<size_t>(count));
  stride = picture_->Width();
  return positions_.data();
}

void HeldResultWriter::Flush() {
  if (picture_->BitsPerPixel() >= 8) return;
  for (int32_t i = 0; i < count_; ++i) {
    PackPositions(positions_.data() + size_t(picture_->Width()) * static_cast<size_t>(i), picture_->Width(),
                  picture_->BitsPerPixel(), picture_->TopDownRow(first_ + i));
  }
}

bool HeldResultWriter::Finish() {
  errno = 0;
  const bool bmp = form_.format == converter::OutputFormat::Bmp;
  if (!reduction_) return converter::WritePicture(path_, *picture_, form_.format, form_.quality, form_.profile);
  // Maps 1 bit to depth 0, 4 bits to 1, and any other depth to 2.
  const auto depth = static_cast<imaging::eOutputColourDepth>(form_.bitsPerPixel == 1 ? 0 : form_.bitsPerPixel == 4 ? 1 : 2);
  imaging::cDIBSection dib;
  dib.Adopt(std::move(picture_));
  std::shared_ptr<imaging::cPalette> palette;
  // Only Diffuse gets a fixed palette (mono, 16 colours or halftone). Other methods pass a null
  // palette to the saver.
  if (*reduction_ == imaging::ReductionDiffuse) {
    palette = std::make_shared<imaging::cPalette>();
    if (depth == imaging::OutputMono) palette->CreateMono();
    if (depth == imaging::Output16Colour) palette->Create16Colour();
    if (depth == imaging::Output256Colour) palette->CreateHalfTone();
  }
  // A BMP is saved by the DIB saver directly. Other formats get an indexed bitmap from Convert and
  // go through the encoder, and a null conversion returns false.
  if (bmp) return imaging::cDIBSectionSave().Save(path_, dib, palette, depth, *reduction_);
  const auto indexed = imaging::cDIBSectionSave().Convert(dib, palette, depth, *reduction_);
  return indexed && converter::WritePicture(path_, *indexed, form_.format, form_.quality, form_.profile);
}

}  // namespace join
