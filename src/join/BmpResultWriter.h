#pragma once
// A result written as an uncompressed BMP of 24 bits, or of 1, 4 or 8 bits with its colour table.

#include <string>
#include <vector>

#include "FileDescriptor.h"
#include "ResultWriter.h"

namespace join {

class BmpResultWriter : public ResultWriter {
 public:
  // Raises with the reason when the file cannot be opened.
  BmpResultWriter(const std::string& path, int32_t width, int32_t height, int bitsPerPixel,
                  const std::vector<imaging::RgbQuad>& table);
  ~BmpResultWriter() override;

  bool Indexed() const override { return bits_ <= 8; }
  uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride) override;
  void Flush() override;
  bool CopyRows(int32_t first, int32_t count, int file, int64_t from) override;
  bool Finish() override;

 private:
  void Check(bool done);
  uint64_t OffsetOf(int32_t row) const;

  int32_t width_, height_;
  int bits_;
  size_t fileStride_ = 0;
  uint64_t pixelsAt_ = 0;
  imaging::FileDescriptor file_;
  std::vector<uint8_t> band_;       // the band's rows as the file holds them
  std::vector<uint8_t> positions_;  // 1 and 4 bits: one position per pixel, before packing
  int32_t first_ = 0, count_ = 0;
  int error_ = 0;  // the first write that failed
};

}  // namespace join
