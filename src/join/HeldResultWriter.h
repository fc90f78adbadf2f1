#pragma once
// Results that are made whole before they are written: the encoders' (which take the picture at
// once), and any result whose colours are reduced with error diffusion, which carries each
// pixel's error on to pixels of other rows.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DibSectionSave.h"
#include "ResultWriter.h"

namespace join {

class HeldResultWriter : public ResultWriter {
 public:
  // A picture of the form's depth and table, written by the form's encoder (or as a BMP) at Finish.
  // With `reduction`, the rows are drawn in 24 bits and reduced to the depth by that method first.
  HeldResultWriter(const std::string& path, int32_t width, int32_t height, const ResultForm& form,
                   std::optional<imaging::eColourReductionMethod> reduction);
  ~HeldResultWriter() override;

  bool Indexed() const override { return picture_->IsIndexed(); }
  uint8_t* Rows(int32_t first, int32_t count, ptrdiff_t& stride) override;
  void Flush() override;
  bool Finish() override;

 private:
  std::string path_;
  ResultForm form_;
  std::optional<imaging::eColourReductionMethod> reduction_;
  std::unique_ptr<imaging::Bitmap> picture_;
  std::vector<uint8_t> positions_;  // 1 and 4 bits: one position per pixel, before packing
  int32_t first_ = 0, count_ = 0;
};

}  // namespace join
