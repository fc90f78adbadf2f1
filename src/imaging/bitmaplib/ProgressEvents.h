#pragma once
// The progress events of the imaging classes, delivered synchronously to a listener if one is set.

#include <cstdint>

namespace imaging {

class ProgressEvents {
 public:
  virtual ~ProgressEvents() = default;
  virtual void InitProgress(int32_t Max) = 0;
  virtual void Progress(int32_t lPosition) = 0;
  virtual void Complete(int32_t lTimeMs) = 0;
};

}  // namespace imaging
