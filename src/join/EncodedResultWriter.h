#pragma once
// A result written by one of the encoders (PNG, JPEG, WebP, TIFF), handed its rows band by band as
// they are drawn: PNG and TIFF keep a 1, 4 or 8-bit result indexed with its table.

#include <memory>
#include <string>
#include <vector>

#include "BandEncoder.h"
#include "ResultWriter.h"

namespace join {

class EncodedResultWriter : public ResultWriter {
 public:
  // Raises with the reason when the file cannot be opened.
  EncodedResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form);
  ~EncodedResultWriter() override;

  bool Indexed() const override { return bits_ <= 8; }
  uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride) override;
  void Flush() override;
  bool Finish() override;

 private:
  std::unique_ptr<converter::BandEncoder> encoder_;
  int32_t width_;
  int bits_;
  std::vector<uint8_t> rows_;    // the band: blue, green, red, or one position per pixel
  std::vector<uint8_t> packed_;  // positions packed as the depth stores them
  size_t packedStride_ = 0;
  int32_t count_ = 0;
};

}  // namespace join
