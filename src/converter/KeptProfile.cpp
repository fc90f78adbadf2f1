#include "KeptProfile.h"

#include <string>
#include <utility>

#include "ColourSource.h"
#include "ColourTransform.h"

namespace converter {

bool WorthKeeping(const std::vector<uint8_t>& icc) {
  if (icc.empty()) return false;
  ColourSource source;
  source.icc = icc;
  std::string why;
  // A transform is made only for a usable RGB profile unlike sRGB.
  return ColourTransform::To(source, TransformInput{}, why) != nullptr;
}

void CommonProfile::Add(std::vector<uint8_t> icc) {
  if (!any_) {
    any_ = true;
    first_ = std::move(icc);
  } else if (same_ && icc != first_) {
    same_ = false;
    first_.clear();
  }
}

std::vector<uint8_t> CommonProfile::ToKeep() const {
  return same_ && WorthKeeping(first_) ? first_ : std::vector<uint8_t>{};
}

}  // namespace converter
