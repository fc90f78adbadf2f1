#include "WorkFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "RuntimeError.h"
#include "SeriesJournal.h"

namespace join {

namespace {

constexpr const char* kJobPrefix = "job-";
constexpr const char* kPendingPrefix = "pending-";

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
         (info.st_mode & 077) == 0;
}

[[noreturn]] void RaiseFolderProblem(const std::string& folder, int reason) {
  throw imaging::RuntimeError(imaging::ErrPathFileAccess, {},
                              "The temporary folder cannot be used: " + folder + ": " +
                                  imaging::SystemMessageText(reason));
}

// Held while a job folder is made and locked, and while dead jobs' folders are swept, so that a
// sweep never takes a folder that is made but not yet locked.
imaging::FileDescriptor LockUserFolder(const std::string& userFolder) {
  const std::string path = userFolder + "/sweep.lock";
  imaging::FileDescriptor lock(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock.IsValid()) RaiseFolderProblem(userFolder, errno);
  while (::flock(lock.Get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  return lock;
}

std::vector<std::string> NamesIn(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// Completes the series a killed job was putting in place, removes the half-written results it
// left, then its folder.
void RemoveJobFolder(const std::string& folder) {
  CompleteJournal(folder);
  for (const std::string& name : NamesIn(folder, kPendingPrefix)) {
    std::error_code ignored;
    const auto target = std::filesystem::read_symlink(folder + "/" + name, ignored);
    struct stat info {};
    if (!ignored && ::lstat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) ::unlink(target.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The folders of jobs that are gone: nobody holds their lock.
void SweepDeadJobs(const std::string& userFolder) {
  for (const std::string& name : NamesIn(userFolder, kJobPrefix)) {
    const std::string folder = userFolder + "/" + name;
    imaging::FileDescriptor lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (lock.IsValid() && ::flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) RemoveJobFolder(folder);
  }
}

std::string UsualPrivateFolder(const std::string& base) { return base + "/pictoweave-" + std::to_string(::geteuid()); }

// Locks a fallback private folder for as long as its job lives; invalid when the folder is not
// (or no longer) the one at `path`, or another job holds it.
imaging::FileDescriptor LockFallback(const std::string& path) {
  imaging::FileDescriptor lock(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat held {}, named {};
  if (!lock.IsValid() || ::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0 || ::fstat(lock.Get(), &held) != 0 ||
      ::lstat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
    return imaging::FileDescriptor(-1);
  }
  return lock;
}

// The fallback private folders of jobs that are gone (nobody holds their lock): their dead jobs
// are completed, then the folder goes with the converter copy in it.
void SweepDeadFallbacks(const std::string& base) {
  const std::string prefix = "pictoweave-" + std::to_string(::geteuid()) + "-";
  for (const std::string& name : NamesIn(base, prefix)) {
    const std::string folder = base + "/" + name;
    if (!IsPrivateFolder(folder)) continue;
    const imaging::FileDescriptor lock = LockFallback(folder);
    if (!lock.IsValid()) continue;
    SweepDeadJobs(folder);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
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
  const std::string folder = UsualPrivateFolder(base);
  if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsPrivateFolder(folder)) return folder;
  }
  // The name is taken by something that is not ours alone: a folder of our own, by random name.
  std::string fresh = folder + "-XXXXXX";
  if (::mkdtemp(fresh.data()) != nullptr && IsPrivateFolder(fresh)) return fresh;
  RaiseFolderProblem(base, errno);
}

JobFolder::JobFolder() {
  const std::string base = TemporaryFolder();
  SweepDeadFallbacks(base);
  for (int tries = 0; userFolder_.empty(); ++tries) {
    userFolder_ = PrivateWorkFolder();
    if (userFolder_ == UsualPrivateFolder(base)) break;
    // A fallback is this job's alone: locked while the job lives, removed when it ends.
    fallbackLock_ = LockFallback(userFolder_);
    if (fallbackLock_.IsValid()) break;
    if (tries == 3) RaiseFolderProblem(userFolder_, EBUSY);
    userFolder_.clear();  // swept by another job before it was locked: another one
  }
  const imaging::FileDescriptor sweeping = LockUserFolder(userFolder_);
  SweepDeadJobs(userFolder_);
  std::string made = userFolder_ + "/" + kJobPrefix + "XXXXXX";
  if (::mkdtemp(made.data()) == nullptr) RaiseFolderProblem(userFolder_, errno);
  lock_ = imaging::FileDescriptor(::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!lock_.IsValid() || ::flock(lock_.Get(), LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::rmdir(made.c_str());
    RaiseFolderProblem(userFolder_, reason);
  }
  path_ = made;
}

JobFolder::~JobFolder() {
  RemoveJobFolder(path_);
  if (!fallbackLock_.IsValid()) return;
  std::error_code ignored;
  std::filesystem::remove_all(userFolder_, ignored);
}

void JobFolder::RecordPending(const std::string& path) {
  const std::string record = path_ + "/" + kPendingPrefix + std::to_string(++pendingCount_);
  if (::symlink(path.c_str(), record.c_str()) != 0) imaging::RaiseForErrno(errno);
}

void JobFolder::ForgetPending(const std::string& path) {
  for (const std::string& name : NamesIn(path_, kPendingPrefix)) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(path_ + "/" + name, ignored) == path) ::unlink((path_ + "/" + name).c_str());
  }
}

}  // namespace join
