/*
 * Finds whether the result, or any existing numbered part of it, is the same file as a picture in
 * the list. The output path is split into its folder, a prefix for rebuilding full paths, and the
 * result's name. The folder's entries that belong to the name's series are stat-ed and keyed by
 * device and inode. Each row's file is then looked up by that same key, so another spelling of the
 * path or a link still matches.
 */
#include "OutputCheck.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <utility>

namespace join {

namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// Whether `name` is `resultName` or one of its numbered parts: the stem (before the last dot of the
// name, unless that dot begins it), "-", digits, and the same extension.
bool InSeries(const std::string& name, const std::string& resultName) {
  if (name == resultName) return true;
  const auto dot = resultName.rfind('.');
  const bool dotted = dot != std::string::npos && dot > 0;
  const std::string stem = dotted ? resultName.substr(0, dot) : resultName;
  const std::string extension = dotted ? resultName.substr(dot) : std::string{};
  // At least one digit is required. For "out.bmp" the stem is "out" and the extension ".bmp":
  // "out-12.bmp" passes, while "out-.bmp" fails because its 8 characters are not more than 3 + 1 +
  // 4. A result such as ".bmp", whose only dot comes first, is all stem with no extension.
  if (name.size() <= stem.size() + 1 + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
      name[stem.size()] != '-' || name.compare(name.size() - extension.size(), extension.size(), extension) != 0) {
    return false;
  }
  const auto digits = name.begin() + static_cast<std::ptrdiff_t>(stem.size() + 1);
  const auto end = name.end() - static_cast<std::ptrdiff_t>(extension.size());
  return std::all_of(digits, end, [](char c) { return c >= '0' && c <= '9'; });
}

// The existing files of the result's series, by identity.
std::map<FileIdentity, std::string> SeriesFiles(const std::string& output) {
  const auto slash = output.rfind('/');
  // For "/out.bmp" the slash is at 0, so the folder read is "/" rather than an empty string.
  const std::string folder = slash == std::string::npos ? "." : output.substr(0, std::max<size_t>(slash, 1));
  const std::string prefix = slash == std::string::npos ? "" : output.substr(0, slash + 1);
  const std::string resultName = output.substr(slash == std::string::npos ? 0 : slash + 1);
  std::map<FileIdentity, std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened gives no series, so no problem is reported.
  if (!dir) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (InSeries(name, resultName) && ::stat((prefix + name).c_str(), &info) == 0) {
      files.emplace(FileIdentity{info.st_dev, info.st_ino}, prefix + name);
    }
  }
  ::closedir(dir);
  return files;
}

}  // namespace

std::string ResultOverInputProblem(const std::string& output, const app::ImageList& list) {
  const auto series = SeriesFiles(output);
  if (series.empty()) return {};
  for (int32_t row = 1; row <= list.Count(); ++row) {
    const std::string input = list.RowText(row);
    struct stat info {};
    // A row whose file cannot be stat-ed cannot be the result, so it is skipped; the first match
    // ends the check.
    if (::stat(input.c_str(), &info) != 0) continue;
    const auto same = series.find({info.st_dev, info.st_ino});
    if (same != series.end()) {
      return "The result " + same->second + " would replace the picture " + input +
             ". Please select another folder or name.";
    }
  }
  return {};
}

}  // namespace join
