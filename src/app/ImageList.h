#pragma once
// The image list as the layers above read it: the window's list widget, the command line's files,
// a test's vector of strings.

#include <cstdint>
#include <string>

namespace app {

// One full path per row, rows numbered from 1.
class ImageList {
 public:
  virtual ~ImageList() = default;
  virtual int32_t Count() const = 0;
  virtual std::string RowText(int32_t row) const = 0;
};

}  // namespace app
