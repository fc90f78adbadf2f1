#include "StartupServices.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <filesystem>

#include "Contacts.h"
#include "RuntimeError.h"

namespace app {

std::string AppTitle() {
  std::string title = kProductTitle;
  while (title.size() > 40) {
    const auto space = title.rfind(' ');
    title = space == std::string::npos ? title.substr(0, 40) : title.substr(0, space);
  }
  return title;
}

// A folder that exists: the desktop where the system has one, else the Pictures folder, else home
// (the desktop location may name a folder that was never made, as on a fresh account).
std::string GetDesktopFolder() {
  for (const auto location : {QStandardPaths::DesktopLocation, QStandardPaths::PicturesLocation, QStandardPaths::HomeLocation}) {
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) continue;
    std::string path = folder.toStdString();
    if (path.back() != '/') path += '/';
    return path;
  }
  imaging::Raise(imaging::ErrPathNotFound);
}

void VisitSiteAtRandom(RandomDraw& random, UrlOpener& opener) {
  if (random.Draw1To100() == 7) opener.Open(kWebSite);
}

std::string ProgramFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : exe.parent_path().string();
}

std::string DataFolder() { return (std::filesystem::path(ProgramFolder()) / ".." / "share" / "pictoweave").lexically_normal().string(); }

}  // namespace app
