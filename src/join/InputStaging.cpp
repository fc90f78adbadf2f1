/*
 * Places a user's input in the job's folder under a name built from its row. CheckPictureFile
 * refuses anything but an existing regular file, and StagedNameOf builds the name. StageInput
 * first tries a hard link and copies only when linking fails. Failures raise the error the errno
 * names, and a partly written copy is unlinked before the raise.
 */
#include "InputStaging.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "FileDescriptor.h"
#include "FileHelpers.h"
#include "RuntimeError.h"

namespace join {

namespace {

[[noreturn]] void RaiseNotAPicture() { throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, "not a picture file"); }

void CopyAsNewFile(const std::string& source, const std::string& staged) {
  const imaging::FileDescriptor in = imaging::FileDescriptor::OpenForReading(source);  // regular files only
  if (!in.IsValid()) {
    // EISDIR or EINVAL from the regular-files-only open is reported as "not a picture file" rather
    // than as a system error.
    if (errno == EISDIR || errno == EINVAL) RaiseNotAPicture();
    imaging::RaiseForErrno(errno);
  }
  // With O_EXCL and O_NOFOLLOW, an existing name, including a link, makes the open fail instead of
  // being written through.
  imaging::FileDescriptor out(::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.IsValid()) imaging::RaiseForErrno(errno);
  for (;;) {
    // A null offset makes sendfile read from the input's own position and advance it, so each call
    // continues where the last ended. A result of 0 means end of file.
    const ssize_t n = ::sendfile(out.Get(), in.Get(), nullptr, 1 << 30);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int failure = errno;
      ::unlink(staged.c_str());
      imaging::RaiseForErrno(failure);
    }
  }
  if (!out.Close()) {
    const int failure = errno;
    ::unlink(staged.c_str());
    imaging::RaiseForErrno(failure);
  }
}

}  // namespace

void CheckPictureFile(const std::string& path) {
  struct stat info {};
  // An empty path is reported as ENOENT without calling stat. stat follows links, so a link to a
  // regular file passes.
  if (path.empty() || ::stat(path.c_str(), &info) != 0) {
    imaging::RaiseForErrno(path.empty() ? ENOENT : errno);
  }
  if (!S_ISREG(info.st_mode)) RaiseNotAPicture();
}

std::string StagedNameOf(int32_t row, const std::string& source) {
  const std::string name = app::FileNameOf(source);
  const std::string extension = app::ExtensionOf(name);
  std::string kept;
  // Only an extension of 1 to 10 characters, all letters or digits, is kept. For example,
  // "x.tar-gz" at row 7 gives just "7", because "-" is neither.
  if (extension != name && !extension.empty() && extension.size() <= 10) {
    for (const char c : extension) {
      if (!std::isalnum(static_cast<unsigned char>(c))) return std::to_string(row);
      kept += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return std::to_string(row) + (kept.empty() ? "" : "." + kept);
}

void StageInput(const std::string& source, const std::string& staged) {
  CheckPictureFile(source);
  // A second name for the file itself (through any symbolic link). Should the path have changed
  // into something else meanwhile, the readers refuse it: they open only regular files.
  if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) == 0) return;
  // Any link failure, such as one across file systems, falls back to a copy, which raises if it
  // fails too.
  CopyAsNewFile(source, staged);
}

}  // namespace join
