// WebP through libwebp.

#include <webp/decode.h>

#include "Codecs.h"

namespace converter {

std::unique_ptr<imaging::Bitmap> DecodeWebp(std::span<const uint8_t> file) {
  int width = 0, height = 0;
  if (!WebPGetInfo(file.data(), file.size(), &width, &height)) throw DecodeError("not a readable WebP");
  auto picture = NewPicture(width, height);
  std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
  if (!WebPDecodeBGRAInto(file.data(), file.size(), bgra.data(), bgra.size(), width * 4)) {
    throw DecodeError("a damaged WebP");
  }
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = picture->TopDownRow(y);
    const uint8_t* in = &bgra[size_t(y) * size_t(width) * 4];
    for (int32_t x = 0; x < width; ++x, in += 4) PutFlattened(row + 3 * x, in[2], in[1], in[0], in[3]);
  }
  return picture;
}

PictureHead ProbeWebp(std::span<const uint8_t> file) {
  int width = 0, height = 0;
  if (!WebPGetInfo(file.data(), file.size(), &width, &height)) throw DecodeError("not a readable WebP");
  return {Format::Webp, 24, width, height};
}

}  // namespace converter
