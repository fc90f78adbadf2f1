/*
 * Streams a result to a band encoder as it is drawn. The constructor opens the encoder with the
 * form's size, format, quality, depth, table and profile. For each band, Rows hands out a buffer
 * of blue-green-red triples or one palette position per pixel, Flush packs positions into the
 * depth's row layout (triples pass straight through) and writes them, and Finish closes the
 * encoder. Flush relies on the count the last Rows call recorded, so the two alternate.
 */
#include "EncodedResultWriter.h"

#include <cerrno>

#include "RowPacking.h"
#include "RuntimeError.h"

namespace join {

EncodedResultWriter::EncodedResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form)
    : width_(width), bits_(form.bitsPerPixel) {
  converter::EncodeSettings settings;
  settings.width = width;
  settings.height = height;
  settings.format = form.format;
  settings.quality = form.quality;
  settings.bitsPerPixel = form.bitsPerPixel;
  settings.palette = form.table;
  settings.profile.assign(form.profile.begin(), form.profile.end());
  encoder_ = converter::OpenEncoder(path, settings);
  // An encoder that failed without setting errno is reported as EINVAL, so the raise always
  // carries a reason.
  if (!encoder_) imaging::RaiseForErrno(errno ? errno : EINVAL);
  packedStride_ = static_cast<size_t>(*imaging::Bitmap::RowBytes(width, bits_));
}

EncodedResultWriter::~EncodedResultWriter() = default;

uint8_t* EncodedResultWriter::Rows(int32_t, int32_t count, ptrdiff_t& stride) {
  count_ = count;
  // Indexed depths take one byte per pixel, 24 bits three: a width of 100 gives a stride of 100 or
  // 300.
  stride = static_cast<ptrdiff_t>(bits_ <= 8 ? size_t(width_) : 3 * size_t(width_));
  rows_.resize(static_cast<size_t>(stride) * static_cast<size_t>(count));
  return rows_.data();
}

void EncodedResultWriter::Flush() {
  // Deep results go to the encoder exactly as drawn, with no packing.
  if (bits_ > 8) return encoder_->WriteRows(rows_.data(), static_cast<ptrdiff_t>(3 * size_t(width_)), count_);
  packed_.resize(packedStride_ * static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i) {
    // Row i of the band starts width_ bytes after row i-1, matching the stride Rows gave.
    PackPositions(rows_.data() + size_t(width_) * static_cast<size_t>(i), width_, bits_, packed_.data() + packedStride_ * static_cast<size_t>(i));
  }
  encoder_->WriteRows(packed_.data(), static_cast<ptrdiff_t>(packedStride_), count_);
}

bool EncodedResultWriter::Finish() {
  errno = 0;
  return encoder_->Finish();
}

}  // namespace join
