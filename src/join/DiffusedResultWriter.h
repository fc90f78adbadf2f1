#pragma once
// A result of 1, 4 or 8 bits whose colours are reduced with error diffusion (--reduction diffuse,
// or auto's dithered and optimal tables). Diffusion carries each pixel's error on to the pixels of
// other rows, so this writer draws the whole part in 24 bits first and reduces it at the end: the
// one writer that holds its picture.

#include <memory>
#include <string>

#include "Bitmap.h"
#include "ResultWriter.h"

namespace join {

class DiffusedResultWriter : public ResultWriter {
 public:
  DiffusedResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form);
  ~DiffusedResultWriter() override;

  bool Indexed() const override { return false; }
  uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride) override;
  void Flush() override {}
  bool Finish() override;

 private:
  // The part reduced to its colours as an indexed bitmap; null when it cannot be made.
  std::unique_ptr<imaging::Bitmap> Reduce();

  std::string path_;
  ResultForm form_;
  std::unique_ptr<imaging::Bitmap> picture_;
};

}  // namespace join
