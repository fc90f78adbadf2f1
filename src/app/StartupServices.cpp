#include "StartupServices.h"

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

std::string GetDesktopFolder() {
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  if (desktop.isEmpty()) imaging::Raise(imaging::ErrPathNotFound);
  std::string folder = desktop.toStdString();
  if (folder.back() != '/') folder += '/';
  return folder;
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
