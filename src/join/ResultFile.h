#pragma once
// A result file is whole or absent: written under a temporary name in its own folder and renamed
// over the final name only when complete. While it is written, the job's folder records the
// temporary name, so a job killed meanwhile has it removed by the next job.

#include <functional>
#include <string>

#include "WorkFolder.h"

namespace join {

// Raises the error of errno `reason` (its number), described as "what: the system's reason".
[[noreturn]] void RaiseAbout(const std::string& what, int reason);

// A result file under its temporary name until Commit puts it in place; dropped (removed) unless
// committed. Making it raises with the folder named when the temporary file cannot be made.
class PendingResult {
 public:
  PendingResult(const std::string& path, JobFolder& job);
  ~PendingResult();
  PendingResult(const PendingResult&) = delete;
  PendingResult& operator=(const PendingResult&) = delete;

  const std::string& Temporary() const { return temporary_; }
  const std::string& Path() const { return path_; }
  // The name it is to be put in place under, when another than the one it was made for (in the
  // same folder).
  void RenameTo(const std::string& path) { path_ = path; }
  // `written`: whether the whole file was written (false: errno tells why, 0 when the picture
  // itself could not be made). Raises with the reason, after removing the file, unless written.
  void Check(bool written);
  // Check, then the rename into place: raises with the reason, after removing the file, unless it
  // is in place.
  void Commit(bool written);
  // Put in place by someone else (a series): no longer removed, nor recorded as pending.
  void Placed();

 private:
  [[noreturn]] void GiveUp(int reason);

  std::string path_, temporary_;
  JobFolder& job_;
  bool done_ = false;
};

// `write(temporaryPath)` writes the whole file and returns false (errno set) when it could not.
// Raises with the folder named when the temporary file cannot be made, and with the reason when
// the write or the rename fails; nothing is left behind then.
void WriteWholeFile(const std::string& path, JobFolder& job, const std::function<bool(const std::string&)>& write);

}  // namespace join
