#pragma once
// The image list as the intake sees it: it reads the rows and appends at the end.

#include <string>

#include "JoinSeams.h"

namespace intake {

class Rows : public join::ImageList {
 public:
  virtual void Append(const std::string& path) = 0;
};

}  // namespace intake
