#pragma once
// What the converter program does with one picture file: writes it as a plain 24-bit BMP.

#include <string>

#include "DecodeOptions.h"

namespace converter {

// How the picture went to its BMP: decoded whole, or band by band without the whole picture in
// memory (upright JPEGs). Both give the same bytes.
enum class ConvertRoute { Whole, Bands };

// Writes the picture file at `path` as a 24-bit BMP at `bmpPath`, under a temporary name that is
// renamed when complete: a failure leaves no file. Throws DecodeError with a one-line reason.
ConvertRoute ConvertToBmp(const std::string& path, const std::string& bmpPath, const DecodeOptions& options);

}  // namespace converter
