// WebP through libwebp (still pictures; libwebp's decoder refuses animations), with an extended
// file's ICC profile, through PictureRows.

#include <webp/decode.h>

#include <new>

#include "Codecs.h"
#include "EmbeddedProfile.h"
#include "PictureRows.h"

namespace converter {

// Reads the headers first for the size and whether there is alpha, sizes one buffer from
// PictureRows' row length, decodes the whole picture into it, then hands the rows to PictureRows
// top row first. Every failure, including a failed allocation, leaves as a DecodeError.
std::unique_ptr<imaging::Bitmap> DecodeWebp(std::span<const uint8_t> file, const DecodeOptions& options) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(file.data(), file.size(), &features) != VP8_STATUS_OK) throw DecodeError("not a readable WebP");
  ColourSource source;
  source.icc = FindEmbeddedProfile(Format::Webp, file).icc;
  const bool alpha = features.has_alpha != 0;
  // With alpha each pixel keeps four bytes, blue, green, red and alpha; without it three, so the
  // buffer and the decoder's stride follow this choice.
  PictureRows rows(features.width, features.height, alpha ? SampleLayout::Bgra : SampleLayout::Bgr, 8, options, source);
  const size_t rowBytes = rows.RowBytes();
  std::vector<uint8_t> samples;
  try {
    samples.resize(rowBytes * size_t(rows.Height()));
  } catch (const std::bad_alloc&) {
    throw DecodeError("not enough memory for the picture");
  }
  const int stride = static_cast<int>(rowBytes);
  // libwebp writes straight into the buffer at this stride and gives null when the data is damaged
  // or the buffer is too small for the picture.
  const uint8_t* decoded = alpha ? WebPDecodeBGRAInto(file.data(), file.size(), samples.data(), samples.size(), stride)
                                 : WebPDecodeBGRInto(file.data(), file.size(), samples.data(), samples.size(), stride);
  if (!decoded) throw DecodeError("a damaged WebP");
  for (int32_t y = 0; y < rows.Height(); ++y) rows.Put(y, &samples[rowBytes * size_t(y)]);
  return rows.Take();
}

PictureHead ProbeWebp(std::span<const uint8_t> file) {
  int width = 0, height = 0;
  if (!WebPGetInfo(file.data(), file.size(), &width, &height)) throw DecodeError("not a readable WebP");
  // Only the header's width and height are read, and the depth is reported as 24 even when the
  // picture has alpha.
  return {Format::Webp, 24, width, height};
}

}  // namespace converter
