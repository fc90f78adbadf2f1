#pragma once
// The image list as the intake sees it: it reads the rows and appends at the end.

#include <string>

#include "ImageList.h"

namespace intake {

class Rows : public app::ImageList {
 public:
  virtual void Append(const std::string& path) = 0;
};

}  // namespace intake
