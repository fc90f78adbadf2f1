// PNG through libpng's simplified reader, composed onto the background and written bottom-up.

#include <png.h>

#include <cstring>

#include "Codecs.h"

namespace converter {

namespace {
class PngImage {
 public:
  explicit PngImage(std::span<const uint8_t> file) {
    std::memset(&image_, 0, sizeof image_);
    image_.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image_, file.data(), file.size())) {
      throw DecodeError(std::string("not a readable PNG: ") + image_.message);
    }
  }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image& Get() { return image_; }

 private:
  png_image image_;
};
}  // namespace

std::unique_ptr<imaging::Bitmap> DecodePng(std::span<const uint8_t> file) {
  PngImage png(file);
  png_image& image = png.Get();
  auto picture = NewPicture(image.width, image.height);
  image.format = PNG_FORMAT_BGR;  // no alpha: transparent pixels are composed onto the background
  const Colour under = Background();
  png_color background{under.red, under.green, under.blue};
  // A negative row stride writes the last row first: the bitmap's bottom-up layout.
  const auto stride = -static_cast<png_int_32>(picture->Stride());
  if (!png_image_finish_read(&image, &background, picture->Bits(), stride, nullptr)) {
    throw DecodeError(std::string("a damaged PNG: ") + image.message);
  }
  return picture;
}

PictureHead ProbePng(std::span<const uint8_t> file) {
  PngImage png(file);
  const png_image& image = png.Get();
  const int bits = image.format & PNG_FORMAT_FLAG_COLORMAP ? DepthOfColours(image.colormap_entries) : 24;
  return {Format::Png, bits, image.width, image.height};
}

}  // namespace converter
