#include "ResultFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "FileDescriptor.h"
#include "FileHelpers.h"
#include "RuntimeError.h"

namespace join {

namespace {

[[noreturn]] void RaiseAbout(const std::string& what, int reason) {
  try {
    imaging::RaiseForErrno(reason);
  } catch (const imaging::RuntimeError& error) {
    throw imaging::RuntimeError(error.Number(), {}, what + ": " + imaging::SystemMessageText(reason));
  }
}

// The mode any new file of this user gets.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

void WriteWholeFile(const std::string& path, JobFolder& job, const std::function<bool(const std::string&)>& write) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::string folder = absolute.parent_path().string();
  std::string temporary = folder + "/." + absolute.filename().string() + ".XXXXXX";
  imaging::FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.IsValid()) RaiseAbout(folder, errno);
  ::fchmod(file.Get(), NewFileMode());
  file.Close();
  try {
    job.RecordPending(temporary);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  auto giveUp = [&](int reason) {
    ::unlink(temporary.c_str());
    job.ForgetPending(temporary);
    RaiseAbout(path, reason);
  };
  bool written = false;
  errno = 0;
  try {
    written = write(temporary);
  } catch (...) {
    ::unlink(temporary.c_str());
    job.ForgetPending(temporary);
    throw;
  }
  if (!written && errno == 0) {  // no system error: the picture itself could not be made
    ::unlink(temporary.c_str());
    job.ForgetPending(temporary);
    throw imaging::RuntimeError(imaging::ErrOutOfMemory, {},
                                path + ": the picture could not be made at its colour depth");
  }
  if (!written) giveUp(errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0) giveUp(errno);
  job.ForgetPending(temporary);
}

}  // namespace join
