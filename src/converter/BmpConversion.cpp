/*
 * Converts one picture file to a 24-bit BMP.
 */
#include "BmpConversion.h"

#include "BmpBandFile.h"
#include "Codecs.h"
#include "PictureBands.h"

namespace converter {

ConvertRoute ConvertToBmp(const std::string& path, const std::string& bmpPath, const DecodeOptions& options) {
  constexpr size_t kSignatureBytes = 4;
  BmpBandFile bmp(bmpPath);
  // Four bytes are enough to sniff; anything but a JPEG is decoded whole.
  if (Sniff(ReadWholeFile(path, kSignatureBytes), path) != Format::Jpeg) {
    bmp.WriteWhole(*DecodePictureFile(path, options));
    return ConvertRoute::Whole;
  }
  const std::vector<uint8_t> file = ReadWholeFile(path);
  // When banded decoding declines, the bytes already read are decoded whole instead.
  if (DecodeJpegInBands(file, options, bmp)) {
    bmp.Commit();
    return ConvertRoute::Bands;
  }
  bmp.WriteWhole(*DecodeJpeg(file, options));
  return ConvertRoute::Whole;
}

}  // namespace converter
