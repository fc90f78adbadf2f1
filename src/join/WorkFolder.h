#pragma once
// Where a join keeps its files. The user's private folder inside the temporary folder ($TEMP, else
// $TMPDIR, else /tmp): "pictoweave-<uid>", mode 0700, used only when it is a real folder (not a
// link) owned by this user with no access for anyone else; if that name is taken by something
// else, a fresh folder with a random name, which is its job's alone and goes when the job ends
// (or, when the job was killed, with the next job's sweep). Inside it, every job has a folder of
// its own.

#include <string>

#include "FileDescriptor.h"

namespace join {

std::string TemporaryFolder();

// The user's private folder, without a trailing "/". Raises Path/File access error (75), naming
// the folder and the reason, when no private folder can be had.
std::string PrivateWorkFolder();

// One job's folder: made fresh (mode 0700) inside the private folder and locked for as long as
// this object lives; removed with everything in it when it goes. Folders of jobs that ended
// without removing theirs (killed) are removed first: their lock is free. Two jobs never share a
// file, and a running job's folder is never touched by another.
class JobFolder {
 public:
  JobFolder();  // raises as PrivateWorkFolder does
  ~JobFolder();
  JobFolder(const JobFolder&) = delete;
  JobFolder& operator=(const JobFolder&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& UserFolder() const { return userFolder_; }

  // A file the job is writing outside its folder (a result under its temporary name): should the
  // job be killed, the next job removes it. Forget it once it has been renamed into place.
  void RecordPending(const std::string& path);
  void ForgetPending(const std::string& path);

 private:
  std::string userFolder_, path_;
  imaging::FileDescriptor lock_;  // the job folder itself, locked
  imaging::FileDescriptor fallbackLock_;  // the private folder, when it is a fallback of this job's
  int pendingCount_ = 0;
};

}  // namespace join
