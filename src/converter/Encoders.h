#pragma once
// Writing a result picture in another format than BMP, in-process: the pixels are our own, so no
// hostile input reaches these encoders.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Bitmap.h"

namespace converter {

enum class OutputFormat { Bmp, Png, Jpeg, Webp, Tiff };

// "bmp", "png", "jpeg"/"jpg", "webp", "tiff"/"tif" (any case); nothing for other names.
std::optional<OutputFormat> OutputFormatNamed(const std::string& name);
// The extension a result of the format gets: bmp, png, jpg, webp, tif.
const char* ExtensionOf(OutputFormat format);

// Writes the picture (1, 4 or 8 bits with its colour table, or 24 bits) to the path in the format:
// PNG and TIFF keep an indexed picture indexed with its table; JPEG and WebP (at `quality`, 1 to
// 100; WebP at 100 is lossless) write colour. A non-empty `profile` is embedded as the ICC profile
// the numbers are in (PNG iCCP, JPEG APP2, WebP ICCP, TIFF tag 34675). False when it could not be
// written, errno may tell why. BMP is not written here.
bool WritePicture(const std::string& path, const imaging::Bitmap& picture, OutputFormat format, int quality,
                  std::span<const uint8_t> profile = {});

}  // namespace converter
