// JPEG through libjpeg-turbo, turned upright by the EXIF orientation tag. RGB and grey pictures
// without a profile to convert are decoded straight into the bitmap; CMYK, YCCK and pictures with
// a profile unlike sRGB go through PictureRows. The converter writes upright JPEGs band by band
// instead (JpegBands.cpp), into the same bytes.

#include <turbojpeg.h>

#include <cstring>
#include <new>

#include "Codecs.h"
#include "JpegMarkers.h"
#include "JpegReader.h"
#include "PictureRows.h"

namespace converter {

namespace {

class Decompressor {
 public:
  Decompressor() : handle_(tjInitDecompress()) {
    if (!handle_) throw DecodeError("the JPEG decoder cannot start");
  }
  ~Decompressor() { tjDestroy(handle_); }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  tjhandle Get() const { return handle_; }

 private:
  tjhandle handle_;
};

// Applies an EXIF orientation: the stored picture (columns x, rows y from the top) is shown
// mirrored and/or turned so that it stands upright.
std::unique_ptr<imaging::Bitmap> Orient(const imaging::Bitmap& stored, int orientation, int64_t maxPixels) {
  const int32_t w = stored.Width(), h = stored.Height();
  const bool swaps = orientation >= 5;
  auto upright = NewPicture(swaps ? h : w, swaps ? w : h, maxPixels);
  const int32_t W = upright->Width(), H = upright->Height();
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* out = upright->TopDownRow(y);
    for (int32_t x = 0; x < W; ++x) {
      int32_t sx = x, sy = y;  // where upright (x, y) comes from in the stored picture
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x, sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = h - 1 - x; break;
        case 7: sx = w - 1 - y, sy = h - 1 - x; break;
        case 8: sx = w - 1 - y, sy = x; break;
        default: break;
      }
      std::memcpy(out + 3 * x, stored.TopDownRow(sy) + 3 * sx, 3);
    }
  }
  return upright;
}

// Fatal errors, and data that ends before the picture does (libjpeg only warns of it and fills the
// rest with grey). Other warnings, such as stray bytes before a marker, leave a whole picture.
bool IsDamage(tjhandle jpeg) {
  if (tjGetErrorCode(jpeg) == TJERR_FATAL) return true;
  const std::string message = tjGetErrorStr2(jpeg);
  return message.find("remature end") != std::string::npos;
}

// The number of progressive scans is limited, so a small file cannot keep the decoder busy for
// minutes.
void Decompress(const Decompressor& jpeg, std::span<const uint8_t> file, const JpegHeader& header, uint8_t* into,
                size_t stride, int pixelFormat, int flags) {
  if (tjDecompress2(jpeg.Get(), file.data(), static_cast<unsigned long>(file.size()), into, header.width,
                    static_cast<int>(stride), header.height, pixelFormat, flags | TJFLAG_LIMITSCANS) != 0 &&
      IsDamage(jpeg.Get())) {
    throw DecodeError(std::string("damaged JPEG data: ") + tjGetErrorStr2(jpeg.Get()));
  }
}

// Blue-green-red rows, bottom row first: the decoder writes the bitmap's own layout.
void DecompressStraight(const Decompressor& jpeg, std::span<const uint8_t> file, const JpegHeader& header,
                        imaging::Bitmap& picture) {
  Decompress(jpeg, file, header, picture.Bits(), picture.Stride(), TJPF_BGR, TJFLAG_BOTTOMUP);
}

// The whole picture in the decoder's samples (TurboJPEG has no row-by-row call), then row by row
// into `rows`. CMYK comes as stored: inverted in Adobe's files, as the layout says.
std::unique_ptr<imaging::Bitmap> DecompressThrough(const Decompressor& jpeg, std::span<const uint8_t> file,
                                                   const JpegHeader& header, PictureRows& rows, int pixelFormat) {
  const size_t rowBytes = rows.RowBytes();
  std::vector<uint8_t> samples;
  try {
    samples.resize(rowBytes * size_t(header.height));
  } catch (const std::bad_alloc&) {
    throw DecodeError("not enough memory for the picture");
  }
  Decompress(jpeg, file, header, samples.data(), rowBytes, pixelFormat, 0);
  for (int32_t y = 0; y < header.height; ++y) rows.Put(y, &samples[rowBytes * size_t(y)]);
  return rows.Take();
}

std::unique_ptr<imaging::Bitmap> DecodeStored(std::span<const uint8_t> file, const JpegMarkers& markers,
                                              const DecodeOptions& options) {
  const JpegHeader header = ReadJpegHeader(file);
  Decompressor jpeg;
  ColourSource source;
  source.icc = markers.icc;
  if (header.Inks()) {
    PictureRows rows(header.width, header.height, markers.adobe ? SampleLayout::InvertedCmyk : SampleLayout::Cmyk, 8,
                     options, source);
    return DecompressThrough(jpeg, file, header, rows, TJPF_CMYK);
  }
  if (source.SaysNothing()) {
    auto picture = NewPicture(header.width, header.height, options.maxPixels);
    DecompressStraight(jpeg, file, header, *picture);
    return picture;
  }
  if (header.Grey()) {
    PictureRows rows(header.width, header.height, SampleLayout::Gray, 8, options, source);
    return DecompressThrough(jpeg, file, header, rows, TJPF_GRAY);
  }
  // Decoded straight into the picture, then turned into sRGB there (when the profile is unlike it).
  PictureRows rows(header.width, header.height, SampleLayout::Bgr, 8, options, source);
  DecompressStraight(jpeg, file, header, rows.Direct());
  return rows.Take();
}

}  // namespace

int JpegOrientation(std::span<const uint8_t> file) { return ReadJpegMarkers(file).orientation; }

// The size as decoded: turned upright, so orientations 5 to 8 swap width and height.
PictureHead ProbeJpeg(std::span<const uint8_t> file) {
  JpegHeader header = ReadJpegHeader(file);
  if (JpegOrientation(file) >= 5) std::swap(header.width, header.height);
  return {Format::Jpeg, 24, header.width, header.height};
}

std::unique_ptr<imaging::Bitmap> DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options) {
  const JpegMarkers markers = ReadJpegMarkers(file);
  auto picture = DecodeStored(file, markers, options);
  return markers.orientation == 1 ? std::move(picture) : Orient(*picture, markers.orientation, options.maxPixels);
}

}  // namespace converter
