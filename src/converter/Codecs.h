#pragma once
// The converter's codec layer: reads a picture file of any format we know (BMP, JPEG, PNG, GIF,
// TIFF, WebP, PNM, TGA, ICO/CUR, HEIF/AVIF, JPEG XL) into a 24-bit bitmap in the colours viewers
// show (PictureRows: profiles to sRGB, transparency onto the canvas background), and tells a
// picture's size, bits per pixel and profile for the header probe. Every size is checked before
// memory is allocated. Failures throw DecodeError with a one-line reason. The pixel limit, the
// background and the kept profile are the caller's (DecodeOptions): the library keeps no settings.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bitmap.h"
#include "Colour.h"
#include "BmpReader.h"
#include "DecodeOptions.h"
#include "PixelLimit.h"
#include "RuntimeError.h"

namespace converter {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using imaging::Colour;
using imaging::kDefaultBackground;

enum class Format { Unknown, Bmp, Jpeg, Png, Gif, Tiff, Webp, Pnm, Tga, Ico, Heif, Jxl };

// By the file's first bytes; TGA, which has no signature, by the name's extension.
Format Sniff(std::span<const uint8_t> head, const std::string& path);

// The file's bytes, or its first `atMost` bytes.
std::vector<uint8_t> ReadWholeFile(const std::string& path, size_t atMost = SIZE_MAX);

// Where the converter writes its BMP: the path with the file name's extension replaced by "bmp"
// ("a.b.jpg" gives "a.b.bmp"; a name without an extension, or a dot-file, gets ".bmp" added).
std::string ConvertedPathOf(const std::string& path);

std::unique_ptr<imaging::Bitmap> DecodePictureFile(const std::string& path, const DecodeOptions& options);

// What a picture's headers say, without decoding it: its bits per pixel (1, 4 or 8 for palette
// pictures of up to 2, 16 or 256 colours; the BMP's own field for BMPs; 24 for everything else) and,
// where the format tells it cheaply, its size as it will be decoded (0 x 0 when not known).
struct PictureHead {
  Format format = Format::Unknown;
  int bitsPerPixel = 24;
  int64_t width = 0, height = 0;
  std::optional<imaging::BmpInfo> bmp = std::nullopt;  // a BMP's headers as its reader read them
  std::vector<uint8_t> icc = {};  // the embedded ICC profile (EmbeddedProfile.h); empty: none, so sRGB
};
// HEIF and JPEG XL pictures, whose decoders are asked for their sizes, are refused past `maxPixels`.
PictureHead ProbePicture(const std::string& path, int64_t maxPixels = imaging::kDefaultMaxPixels);

// Shared by the codecs. CheckClaimedSize throws unless a picture of that size may be made under the
// pixel limit; NewPicture checks the same and allocates it.
// What a failure of the BMP reader says as a decoder's failure.
DecodeError BmpProblem(const imaging::RuntimeError& error);
// The BMP reader's limits under the same pixel limit.
imaging::BmpReadLimits BmpLimits(int64_t maxPixels);
void CheckClaimedSize(int64_t width, int64_t height, int64_t maxPixels);
std::unique_ptr<imaging::Bitmap> NewPicture(int64_t width, int64_t height, int64_t maxPixels);
// A BMP as viewers show it: alpha, colour space and 64-bit samples honoured, an embedded JPEG or
// PNG decoded by its codec.
std::unique_ptr<imaging::Bitmap> DecodeBmp(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodeJpeg(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodePng(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodeGif(std::span<const uint8_t> file, const DecodeOptions& options);
// A TIFF is read a row (or a row of tiles) at a time; kinds that go through libtiff's RGBA reader
// (palette, YCbCr, separate planes ...) in bands of about `bandBytes` (tests ask for small ones).
std::unique_ptr<imaging::Bitmap> DecodeTiff(std::span<const uint8_t> file, const DecodeOptions& options,
                                            size_t bandBytes = size_t{8} << 20);
std::unique_ptr<imaging::Bitmap> DecodeWebp(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodePnm(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodeTga(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodeIco(std::span<const uint8_t> file, const DecodeOptions& options);
// HEIF/HEIC and AVIF (libheif) and JPEG XL (libjxl): the libraries are loaded when the first such
// picture comes; without them these throw DecodeError("... cannot be read here: ... is not installed").
std::unique_ptr<imaging::Bitmap> DecodeHeif(std::span<const uint8_t> file, const DecodeOptions& options);
std::unique_ptr<imaging::Bitmap> DecodeJxl(std::span<const uint8_t> file, const DecodeOptions& options);

PictureHead ProbePng(std::span<const uint8_t> file);
PictureHead ProbeGif(std::span<const uint8_t> file);
PictureHead ProbeTiff(std::span<const uint8_t> file);
PictureHead ProbeJpeg(std::span<const uint8_t> file);
PictureHead ProbeWebp(std::span<const uint8_t> file);
PictureHead ProbePnm(std::span<const uint8_t> file);
PictureHead ProbeTga(std::span<const uint8_t> file);
// The picture DecodeIco shows: its size and depth.
PictureHead ProbeIco(std::span<const uint8_t> file);
PictureHead ProbeHeif(std::span<const uint8_t> file, int64_t maxPixels);
PictureHead ProbeJxl(std::span<const uint8_t> file, int64_t maxPixels);
// The bits per pixel of a palette of that many colours: 1, 4, 8, or 24 past 256.
inline int DepthOfColours(int64_t colours) { return colours <= 2 ? 1 : colours <= 16 ? 4 : colours <= 256 ? 8 : 24; }

// EXIF orientation (1..8) of a JPEG, 1 when it has none.
int JpegOrientation(std::span<const uint8_t> file);

}  // namespace converter
