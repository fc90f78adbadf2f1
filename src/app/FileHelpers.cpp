#include "FileHelpers.h"

#include <sys/stat.h>
#include <unistd.h>

namespace app {

bool FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

bool FolderExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void DeleteFileForced(const std::string& path, EventPump& pump) {
  pump.ProcessEvents();
  // Here a file's own permissions do not keep it from being deleted; only its folder's would.
  if (!path.empty()) ::unlink(path.c_str());
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos || dot < 1) return path;
  return path.substr(dot + 1);
}

}  // namespace app
