#pragma once
// What the join reads from and shows on its surroundings: the window implements these with its
// controls, the command line and the tests with plain objects.

#include <cstdint>
#include <string>

#include "ImageList.h"

namespace join {

// The image list lives in app, below the intake and the join, which both read it.
using app::ImageList;

// The size options, read again for every row.
class JoinOptions {
 public:
  virtual ~JoinOptions() = default;
  virtual bool Reduced() const = 0;  // "Reduced-size (height and width):" is selected
  virtual int32_t Percent() const = 0;  // the slider, 1..100
  // Asked before every picture: true stops the join there, and nothing is written.
  virtual bool StopRequested() const { return false; }
};

class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  virtual void SetValue(double percent) = 0;
  virtual void SetText(const std::string& text) = 0;
  // The row whose picture is being placed now; 0 when the join is over.
  virtual void Placing(int32_t /*row*/) {}
};

}  // namespace join
