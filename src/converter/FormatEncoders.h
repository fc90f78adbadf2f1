#pragma once
// The encoders behind OpenEncoder, one per format, and what they share. The settings they get have
// been checked: a positive size, a depth of 24 or 1 to 8 bits with a table that fits it.

#include <memory>
#include <string>
#include <vector>

#include "BandEncoder.h"

namespace converter {

std::unique_ptr<BandEncoder> OpenPngEncoder(const std::string& path, const EncodeSettings& settings);
std::unique_ptr<BandEncoder> OpenJpegEncoder(const std::string& path, const EncodeSettings& settings);
std::unique_ptr<BandEncoder> OpenTiffEncoder(const std::string& path, const EncodeSettings& settings);
std::unique_ptr<BandEncoder> OpenWebpEncoder(const std::string& path, const EncodeSettings& settings);

// Rows of the picture as blue, green, red: 24-bit rows as they come, indexed ones through the table.
class ColourRows {
 public:
  explicit ColourRows(const EncodeSettings& settings);
  // The row as triples; valid until the next call.
  const uint8_t* Of(const uint8_t* row);

 private:
  int32_t width_;
  int bits_;
  std::vector<imaging::RgbQuad> palette_;
  std::vector<uint8_t> bgr_;
};

// Counts the rows an encoder is given: how many of `count` more still fit in the height. A call
// with more marks the encoder as failed.
class RowCount {
 public:
  explicit RowCount(int32_t height) : height_(height) {}
  int32_t Take(int32_t count);
  int32_t Next() const { return next_; }
  // Every row came, and no more.
  bool Complete() const { return next_ == height_ && !overrun_; }

 private:
  int32_t height_;
  int32_t next_ = 0;
  bool overrun_ = false;
};

}  // namespace converter
