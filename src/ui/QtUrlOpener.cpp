// Opening an address with the desktop's program for it. Qt hands it to xdg-open and counts the start
// of xdg-open as success, so an address no program takes goes unnoticed; here xdg-open is watched
// through its first moments, where it gives up when it finds nothing.
#include <spawn.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <thread>

#include "QtDesktop.h"

extern char** environ;

namespace {

// How long xdg-open is watched. It ends at once on desktops it knows (it hands the address over)
// and when it finds no program; on others it runs the program itself and stays.
constexpr auto kWatch = std::chrono::seconds(2);

// Runs the opener on the address; -1 when it cannot be started.
pid_t StartOpener(const QString& opener, const std::string& address) {
  const QByteArray program = QFile::encodeName(opener);
  char* const arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>(address.c_str()), nullptr};
  pid_t child = -1;
  return ::posix_spawn(&child, program.constData(), nullptr, nullptr, arguments, environ) == 0 ? child : -1;
}

// Whether the opener failed within the watch; the window keeps painting meanwhile. An opener still
// running then has started a program, and is left to it: a thread of its own collects its end.
bool FailedAtOnce(pid_t child) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    if (ended < 0 && errno != EINTR) return false;  // not ours to watch
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(20);
  }
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return false;
}

}  // namespace

bool QtUrlOpener::Open(const std::string& address) {
  const QString opener = QStandardPaths::findExecutable("xdg-open");
  if (opener.isEmpty()) return QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  const pid_t child = StartOpener(opener, address);
  return child > 0 && !FailedAtOnce(child);
}
