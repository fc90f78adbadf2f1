// The names of the result formats, and a whole picture written through the band encoders
// (BandEncoder.h), which do the work for every format.

#include "Encoders.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "BandEncoder.h"
#include "PixelRows.h"

namespace converter {

namespace {

// Rows of depths the encoders do not take (32 bits) as 24-bit colour, a band at a time.
bool WriteAsColour(BandEncoder& encoder, const imaging::Bitmap& picture) {
  constexpr int32_t kBandRows = 64;
  const size_t rowBytes = 3 * static_cast<size_t>(picture.Width());
  std::vector<uint8_t> band(rowBytes * kBandRows);
  for (int32_t top = 0; top < picture.Height(); top += kBandRows) {
    const int32_t count = std::min(kBandRows, picture.Height() - top);
    for (int32_t i = 0; i < count; ++i) {
      imaging::UnpackRow(picture, picture.Height() - 1 - (top + i), 0, picture.Width(), &band[rowBytes * size_t(i)]);
    }
    encoder.WriteRows(band.data(), static_cast<ptrdiff_t>(rowBytes), count);
  }
  return encoder.Finish();
}

}  // namespace

std::optional<OutputFormat> OutputFormatNamed(const std::string& name) {
  std::string lower;
  for (const char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "bmp" || lower == "dib") return OutputFormat::Bmp;
  if (lower == "png") return OutputFormat::Png;
  if (lower == "jpeg" || lower == "jpg" || lower == "jpe") return OutputFormat::Jpeg;
  if (lower == "webp") return OutputFormat::Webp;
  if (lower == "tiff" || lower == "tif") return OutputFormat::Tiff;
  return std::nullopt;
}

const char* ExtensionOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Png: return "png";
    case OutputFormat::Jpeg: return "jpg";
    case OutputFormat::Webp: return "webp";
    case OutputFormat::Tiff: return "tif";
    default: return "bmp";
  }
}

bool WritePicture(const std::string& path, const imaging::Bitmap& picture, OutputFormat format, int quality,
                  std::span<const uint8_t> profile) {
  const int bits = picture.BitsPerPixel();
  const bool asIs = bits == 24 || picture.IsIndexed();
  EncodeSettings settings{picture.Width(), picture.Height(), format, quality, asIs ? bits : 24,
                  picture.IsIndexed() ? picture.ColourTable() : std::vector<imaging::RgbQuad>{},
                  std::vector<uint8_t>(profile.begin(), profile.end())};
  const std::unique_ptr<BandEncoder> encoder = OpenEncoder(path, settings);
  if (!encoder) return false;
  if (!asIs) return WriteAsColour(*encoder, picture);
  // Memory rows run bottom-up: the top row is the last, and each next row lies a stride before.
  encoder->WriteRows(picture.TopDownRow(0), -static_cast<ptrdiff_t>(picture.Stride()), picture.Height());
  return encoder->Finish();
}

}  // namespace converter
