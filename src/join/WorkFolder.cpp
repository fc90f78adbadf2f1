#include "WorkFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "RuntimeError.h"

namespace join {

namespace {

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

}  // namespace

std::string TemporaryFolder() {
  for (const char* name : {"TEMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      std::string folder = value;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      return folder;
    }
  }
  return "/tmp";
}

std::string PrivateWorkFolder() {
  const std::string base = TemporaryFolder();
  const std::string folder = base + "/pictoweave-" + std::to_string(::geteuid());
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(folder)) return folder;
  }
  // The name is taken by something that is not ours alone: a folder of our own, by random name.
  std::string fresh = folder + "-XXXXXX";
  if (::mkdtemp(fresh.data()) != nullptr && IsPrivateFolder(fresh)) return fresh;
  imaging::Raise(imaging::ErrPathFileAccess);
}

}  // namespace join
