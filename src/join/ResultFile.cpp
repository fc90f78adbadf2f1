/*
 * Makes a result file appear whole or not at all. PendingResult creates an empty temporary file
 * beside the final path and records it in the job folder. Commit renames it into place, while
 * GiveUp or the destructor unlinks it and forgets it. done_ keeps the destructor from undoing a
 * file already placed or given up.
 */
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

void RaiseAbout(const std::string& what, int reason) {
  try {
    imaging::RaiseForErrno(reason);
  } catch (const imaging::RuntimeError& error) {
    throw imaging::RuntimeError(error.Number(), {}, what + ": " + imaging::SystemMessageText(reason));
  }
}

namespace {

// The mode any new file of this user gets.
mode_t NewFileMode() {
  // umask can only be read by setting it, so the old mask is put back at once; a mask of 022 gives
  // 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

PendingResult::PendingResult(const std::string& path, JobFolder& job) : path_(path), job_(job) {
  std::error_code ignored;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  const std::string folder = absolute.parent_path().string();
  // The temporary lies in the result's own folder so the later rename stays on one file system;
  // mkostemp replaces the six X's in place.
  temporary_ = folder + "/." + absolute.filename().string() + ".XXXXXX";
  imaging::FileDescriptor file(::mkostemp(temporary_.data(), O_CLOEXEC));
  if (!file.IsValid()) RaiseAbout(folder, errno);
  ::fchmod(file.Get(), NewFileMode());
  file.Close();
  try {
    job.RecordPending(temporary_);
  } catch (...) {
    ::unlink(temporary_.c_str());
    throw;
  }
}

PendingResult::~PendingResult() {
  if (done_) return;
  ::unlink(temporary_.c_str());
  job_.ForgetPending(temporary_);
}

void PendingResult::GiveUp(int reason) {
  // Set first so the destructor, run as the exception unwinds, does not unlink and forget the file
  // a second time.
  done_ = true;
  ::unlink(temporary_.c_str());
  job_.ForgetPending(temporary_);
  if (reason == 0) {  // no system error: the picture itself could not be made
    throw imaging::RuntimeError(imaging::ErrOutOfMemory, {}, path_ + ": the picture could not be made at its colour depth");
  }
  RaiseAbout(path_, reason);
}

void PendingResult::Check(bool written) {
  if (!written) GiveUp(errno);
}

void PendingResult::Commit(bool written) {
  Check(written);
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) GiveUp(errno);
  Placed();
}

void PendingResult::Placed() {
  done_ = true;
  job_.ForgetPending(temporary_);
}

void WriteWholeFile(const std::string& path, JobFolder& job, const std::function<bool(const std::string&)>& write) {
  PendingResult result(path, job);
  // Cleared so a writer that fails without a system error leaves 0, which GiveUp reports as the
  // picture not being made.
  errno = 0;
  const bool written = write(result.Temporary());
  result.Commit(written);
}

}  // namespace join
