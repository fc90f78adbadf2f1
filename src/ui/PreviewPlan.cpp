/*
 * Builds the preview's plan from the list's paths and the join's request. PictureSizes caches each
 * file's probed width, height and depth; MakePlan asks it for every row, sets unreadable rows
 * aside, passes the rest to join::MakePlan with rules from the request, then names the parts and
 * estimates the bytes with ResultBytes. The window keeps one PictureSizes across plans and trims
 * it with KeepOnly.
 */
#include "PreviewPlan.h"

#include <sys/stat.h>

#include <algorithm>

#include "Bitmap.h"
#include "BmpFileWriter.h"
#include "FileHelpers.h"
#include "JoinInputs.h"
#include "PictureSource.h"
#include "ResultSeries.h"

namespace preview {

PictureSizes::Size PictureSizes::Of(const std::string& path, int64_t maxPixels) {
  struct stat info {};
  // A path that cannot be stat'ed loses its cached entry.
  if (::stat(path.c_str(), &info) != 0) {
    known_.erase(path);
    return {};
  }
  Known now;
  now.bytes = info.st_size;
  // In nanoseconds, so two changes within one second still differ.
  now.modified = static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  now.device = info.st_dev, now.inode = info.st_ino, now.maxPixels = maxPixels;
  const auto found = known_.find(path);
  if (found != known_.end()) {
    const Known& k = found->second;
    // Every field must match, so an edited or replaced file, or a new pixel limit, is probed
    // again.
    if (k.bytes == now.bytes && k.modified == now.modified && k.device == now.device && k.inode == now.inode &&
        k.maxPixels == maxPixels) {
      return k.size;
    }
  }
  try {
    const converter::PictureHead head = join::ProbeSource(path, maxPixels);
    now.size = {head.width, head.height, head.bitsPerPixel, true};
  } catch (...) {
    now.size = {};  // the join reports it by name when it runs
  }
  known_[path] = now;
  return now.size;
}

void PictureSizes::KeepOnly(const std::vector<std::string>& paths) {
  std::unordered_map<std::string, Known> kept;
  for (const std::string& path : paths) {
    if (auto found = known_.find(path); found != known_.end()) kept.insert(*found);
  }
  known_ = std::move(kept);
}

int64_t ResultBytes(const join::JoinPlan& plan, int bitsPerPixel, converter::OutputFormat format) {
  int64_t total = 0;
  for (const join::PlannedPart& part : plan.parts) {
    const int64_t pixels = int64_t{part.width} * part.height;
    switch (format) {
      case converter::OutputFormat::Bmp: {
        // 4 bytes per table entry: 8 bits gives 4 << 8 = 1024 bytes.
        const int64_t table = bitsPerPixel <= 8 ? (int64_t{4} << bitsPerPixel) : 0;
        const int64_t headers = static_cast<int64_t>(imaging::kFileHeaderSize + imaging::kInfoHeaderSize);
        total += headers + table + imaging::Bitmap::RowBytes(part.width, bitsPerPixel).value_or(0) * part.height;
        break;
      }
      // Estimates from the pixel count: a 1000 x 1000 JPEG counts 150,000 bytes, shown as "about
      // 146 KB".
      case converter::OutputFormat::Png: total += pixels * bitsPerPixel / 8 / 2; break;
      case converter::OutputFormat::Jpeg: total += pixels * 3 / 20; break;
      case converter::OutputFormat::Webp: total += pixels * 3 / 40; break;
      case converter::OutputFormat::Tiff: total += pixels * bitsPerPixel / 8 * 3 / 5; break;
    }
  }
  return total;
}

Plan MakePlan(const std::vector<std::string>& paths, const join::JoinRequest& request, PictureSizes& sizes) {
  Plan out;
  std::vector<join::PlanPicture> pictures;
  int deepest = 1;
  for (size_t i = 0; i < paths.size(); ++i) {
    const int32_t row = static_cast<int32_t>(i) + 1;
    const PictureSizes::Size size = sizes.Of(paths[i], request.maxPixels);
    // Rows keep their list numbers from 1 even when earlier rows are skipped.
    if (!size.readable) {
      out.unreadable.push_back(row);
      continue;
    }
    // Starts at 1, so with no readable picture the depth still has a floor.
    deepest = std::max(deepest, size.bitsPerPixel);
    pictures.push_back({row, size.width, size.height, request.reduced, request.percent});
  }
  join::PlanRules rules = join::RulesOf(request);
  rules.fitAcross = join::FitAcross(pictures, request.fit, request.vertical);
  out.plan = join::MakePlan(pictures, rules);
  out.vertical = request.vertical;
  // JPEG and WebP carry no colour table: an indexed result is written in full colour.
  const bool tables = request.format != converter::OutputFormat::Jpeg && request.format != converter::OutputFormat::Webp;
  out.bitsPerPixel = tables ? join::ResultBitsPerPixel(deepest) : 24;
  const size_t parts = out.plan.parts.size();
  for (size_t p = 0; p < parts; ++p) {
    out.partNames.push_back(
        app::FileNameOf(parts == 1 ? request.output : join::PartPath(request.output, static_cast<int32_t>(p) + 1)));
  }
  out.bytes = ResultBytes(out.plan, out.bitsPerPixel, request.format);
  return out;
}

}  // namespace preview
