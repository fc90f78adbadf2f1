#include "DiffusedResultWriter.h"

#include <cerrno>
#include <vector>

#include "BmpFileWriter.h"
#include "ErrorDiffusion.h"
#include "FixedTables.h"
#include "NearestColourMap.h"
#include "OctreePalette.h"
#include "PixelRows.h"
#include "ResultPalette.h"
#include "RuntimeError.h"

namespace join {

namespace {

// Auto's palette at 8 bits: 236 colours grown from the picture's rows, memory row 0 first.
std::vector<imaging::RgbQuad> OptimalColours(const imaging::Bitmap& picture) {
  imaging::OctreePalette tree;
  tree.Begin(236, 6);
  for (int32_t row = 0; row < picture.Height(); ++row) tree.AddPixels(picture.MemoryRow(row), picture.Width());
  return tree.Colours();
}

// The reduced 24-bit picture as an indexed bitmap of the table: each pixel the nearest entry.
std::unique_ptr<imaging::Bitmap> ToIndexed(const imaging::Bitmap& reduced, int bitsPerPixel, std::vector<imaging::RgbQuad> table) {
  auto indexed = imaging::Bitmap::Create(reduced.Width(), reduced.Height(), bitsPerPixel, std::move(table));
  if (!indexed) return nullptr;
  imaging::NearestColourMap nearest(indexed->ColourTable());
  for (int32_t row = 0; row < reduced.Height(); ++row) {
    imaging::PackRow(*indexed, row, 0, reduced.Width(), reduced.MemoryRow(row), &nearest);
  }
  return indexed;
}

}  // namespace

DiffusedResultWriter::DiffusedResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form)
    : path_(path), form_(form), picture_(imaging::Bitmap::Create(width, height, 24)) {
  if (!picture_) imaging::Raise(imaging::ErrOutOfMemory);
}

DiffusedResultWriter::~DiffusedResultWriter() = default;

uint8_t* DiffusedResultWriter::Rows(int32_t first, int32_t, ptrdiff_t& stride) {
  stride = -static_cast<ptrdiff_t>(picture_->Stride());  // memory row 0 is the bottom row
  return picture_->TopDownRow(first);
}

// Diffuse maps the picture to the depth's fixed table with error diffusion; Auto makes black and
// white with diffusion at 1 bit, the 16 colours with diffusion at 4 bits, and an optimal palette
// of 236 colours without diffusion at 8 bits.
std::unique_ptr<imaging::Bitmap> DiffusedResultWriter::Reduce() {
  const imaging::eOutputColourDepth depth = DepthOfBits(form_.bitsPerPixel);
  const bool auto8 = *form_.diffused == imaging::ReductionAuto && depth == imaging::Output256Colour;
  const bool blackAndWhite = *form_.diffused == imaging::ReductionAuto && depth == imaging::OutputMono;
  const std::vector<imaging::RgbQuad> table = auto8 ? OptimalColours(*picture_) : imaging::FixedTableOf(depth);
  if (table.empty()) return nullptr;

  auto reduced = imaging::Bitmap::Create(picture_->Width(), picture_->Height(), 24);
  if (!reduced) imaging::Raise(imaging::ErrOutOfMemory);
  const imaging::ByteGrid from(*picture_), to(*reduced);
  if (blackAndWhite) {
    imaging::GreyScale(from);
    imaging::DiffuseBlackAndWhite(from, to);
  } else {
    imaging::MapToTable(from, to, table, !auto8);
  }
  picture_.reset();
  return ToIndexed(*reduced, form_.bitsPerPixel, imaging::TableOf(table, size_t{1} << form_.bitsPerPixel));
}

bool DiffusedResultWriter::Finish() {
  errno = 0;
  const auto indexed = Reduce();
  if (!indexed) return false;
  if (form_.format == converter::OutputFormat::Bmp) {
    return imaging::WriteBmpFile(path_, imaging::InfoHeaderOf(*indexed), indexed->ColourTable(), indexed->Bits());
  }
  return converter::WritePicture(path_, *indexed, form_.format, form_.quality, form_.profile);
}

}  // namespace join
