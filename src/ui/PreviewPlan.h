#pragma once
// What the preview shows: the plan the join would follow for the list and the options of now, made
// from the pictures' headers, with the result's depth, its files' names and an estimate of their
// size. Headers are read once per file and kept while the file stays as it was (its size and
// modification time), so a change of an option plans again without touching the disk but for a
// stat per picture.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "JoinPlan.h"
#include "JoinRequest.h"

namespace preview {

// The headers of the list's pictures, as far as the plan needs them.
class PictureSizes {
 public:
  struct Size {
    int64_t width = 0, height = 0;
    int bitsPerPixel = 24;
    bool readable = false;  // false: the join would report the file and go on without it
  };
  // Read when the file is new or changed; a missing or unreadable file is not readable.
  Size Of(const std::string& path, int64_t maxPixels);
  size_t Held() const { return known_.size(); }
  // Forgets the files not among `paths` (rows taken off the list).
  void KeepOnly(const std::vector<std::string>& paths);

 private:
  struct Known {
    int64_t bytes = 0, modified = 0;  // the file as it was read (modified: nanoseconds)
    uint64_t device = 0, inode = 0;
    int64_t maxPixels = 0;
    Size size;
  };
  std::unordered_map<std::string, Known> known_;
};

struct Plan {
  join::JoinPlan plan;
  bool vertical = false;               // the parts follow one another down, else across
  int bitsPerPixel = 24;               // of the result as written
  std::vector<std::string> partNames;  // the file name of each part, as the join names them
  std::vector<int32_t> unreadable;     // rows whose pictures the join could not read
  int64_t bytes = 0;                   // the result's size: exact for BMP, an estimate for the others
};

// `paths[i]` is row i + 1 of the list. The request's reduced and percent apply to every row.
Plan MakePlan(const std::vector<std::string>& paths, const join::JoinRequest& request, PictureSizes& sizes);

// The size of a result of these parts: a BMP's exactly; PNG, JPEG, WebP and TIFF from the ratios
// their encoders reach on photographs (an estimate: pictures with large plain areas come out smaller).
int64_t ResultBytes(const join::JoinPlan& plan, int bitsPerPixel, converter::OutputFormat format);

}  // namespace preview
