#include "FolderWalk.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "FileHelpers.h"
#include "PathRules.h"
#include "RuntimeError.h"

namespace intake {

namespace {

constexpr size_t kLongestPath = PATH_MAX;  // a folder path this long or longer is not walked
constexpr size_t kLongestName = NAME_MAX;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using Directory = std::unique_ptr<DIR, DirCloser>;

// A directory entry's kind: from the listing when it says, else by asking.
bool IsRealFolder(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN) return false;
  struct stat info {};
  return ::lstat((folder + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsOpenable(const std::string& folder, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type == DT_DIR) return false;
  return IsOpenableFile(folder + entry.d_name);
}

// The subfolders of `folder` (ending with "/") that may be walked, in natural order. Raises the
// errors of the listing: 70 or 76 for a folder that cannot be read.
std::vector<std::string> SubfoldersOf(const std::string& folder, app::EventPump& pump) {
  Directory dir(::opendir(folder.c_str()));
  if (!dir) imaging::RaiseForErrno(errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || name.size() > kLongestName || HasUnsafeChars(name)) continue;
    if (IsRealFolder(folder, *entry)) names.push_back(name);
  }
  pump.ProcessEvents();
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

}  // namespace

void GetSubDirectories2016(FolderList& list, bool recurse, app::EventPump& pump, app::ErrorReportSeam& reports) {
  app::ErrorTrap trap(reports, "AddFolder", "GetSubDirectories2016", "DorvelTitle2021/08/31");
  FolderList found;
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string folder = list[i];
    if (!app::FolderExists(folder) || folder.size() >= kLongestPath) continue;
    pump.ProcessEvents();
    try {
      for (const std::string& name : SubfoldersOf(folder, pump)) found.push_back(folder + name + "/");
    } catch (const imaging::RuntimeError& error) {
      if (error.Number() == imaging::ErrPermissionDenied || error.Number() == imaging::ErrPathNotFound ||
          error.Number() == imaging::ErrFileNotFound) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));  // dropped, with all below it
        --i;
      }
    } catch (...) {
      trap.Run([] { throw; });  // anything else is reported, and the walk goes on
    }
  }
  if (recurse && !found.empty()) GetSubDirectories2016(found, true, pump, reports);
  for (const std::string& folder : found) {
    if (app::FolderExists(folder)) list.push_back(folder);
  }
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& pattern) {
  const std::string base = folder.empty() || folder.back() != '/' ? folder + "/" : folder;
  std::vector<std::string> names;
  Directory dir(::opendir(base.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !MatchesPattern(name, pattern)) continue;
    if (IsOpenable(base, *entry)) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

std::vector<std::string> FilesOfTree(const std::string& folder, const std::string& pattern, app::EventPump& pump,
                                     app::ErrorReportSeam& reports) {
  FolderList list = {folder + "/"};
  GetSubDirectories2016(list, true, pump, reports);
  std::vector<std::string> rows;
  for (const std::string& entry : list) {
    const std::string v = entry.substr(0, entry.size() - 1);
    for (const std::string& name : ListFiles(v, pattern)) {
      if (name[0] == '~') continue;
      const std::string path = v + "/" + name;
      // Only dot-files need their attributes: nothing else can be exactly hidden + archive.
      if (name[0] == '.' && AttributesOf(path) == 34) continue;
      rows.push_back(CollapseSeparators(path));
    }
  }
  return rows;
}

}  // namespace intake
