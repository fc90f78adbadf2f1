/*
 * Reads only a picture's headers and classifies them: whether the BMP reader can serve the picture
 * directly, and which depth code its bits per pixel map to.
 */
#include "HeaderProbe.h"

#include <cerrno>

#include "BmpReader.h"
#include "Codecs.h"
#include "FileHelpers.h"
#include "RuntimeError.h"

namespace join {

converter::PictureHead ProbeHead(const std::string& path, int64_t maxPixels) {
  // Checking first makes a missing path raise File not found rather than a decoder error.
  if (!app::FileExists(path)) imaging::Raise(imaging::ErrFileNotFound);
  try {
    return converter::ProbePicture(path, maxPixels);
  } catch (const converter::DecodeError& error) {
    throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, error.what());
  }
}

bool ReadsInPlace(const converter::PictureHead& head) {
  return head.format == converter::Format::Bmp && head.bmp && imaging::ShowsAsStored(*head.bmp);
}

int16_t DepthCodeOf(int largestBitsPerPixel) {
  switch (largestBitsPerPixel) {
    case 1: return 0;
    case 4: return 1;
    case 8: return 2;
    default: return 3;
  }
}

}  // namespace join
