#pragma once
// A wide-gamut join: when every picture carries the same RGB profile, the result keeps the
// pictures' own numbers and embeds that profile instead of turning them into sRGB (the decoders
// are told which in DecodeOptions::keptProfile).

#include <cstdint>
#include <vector>

namespace converter {

// Whether a profile is worth keeping: an RGB profile LittleCMS can use and that is not sRGB in all
// but name (for those, sRGB numbers and no profile are the same picture).
bool WorthKeeping(const std::vector<uint8_t>& icc);

// The profile a join's pictures share, gathered one picture at a time so that their profiles are
// never all held at once.
class CommonProfile {
 public:
  // One picture's embedded profile (empty: it has none, so it is sRGB).
  void Add(std::vector<uint8_t> icc);
  // The profile when every picture added carries these very bytes and it is worth keeping; else
  // empty (the result is sRGB).
  std::vector<uint8_t> ToKeep() const;

 private:
  std::vector<uint8_t> first_;
  bool any_ = false, same_ = true;
};

}  // namespace converter
