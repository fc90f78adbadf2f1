/*
 * Writes and replays a series journal. WriteJournal encodes renames and removals as NUL-ended
 * fields, writes them under a ".new" name, syncs it, renames it over the journal and syncs the
 * folder, so a journal exists whole or not at all. CompleteJournal reads and decodes it, replays
 * each rename whose temporary file remains, then the removals unless a rename failed, and deletes
 * it.
 */
#include "SeriesJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileDescriptor.h"
#include "RuntimeError.h"

namespace join {

namespace {

constexpr const char* kJournalName = "/series-journal";

// Records: "R" temporary result, or "D" path, each field ended by a NUL (no path holds one).
std::string Encode(const SeriesJournal& journal) {
  std::string text;
  const auto field = [&](const std::string& value) { text.append(value).push_back('\0'); };
  // A rename becomes three fields, "R", the temporary path and the result path, each followed by a
  // NUL.
  for (const auto& [from, to] : journal.renames) field("R"), field(from), field(to);
  for (const std::string& path : journal.removals) field("D"), field(path);
  return text;
}

std::optional<SeriesJournal> Decode(const std::string& text) {
  std::vector<std::string> fields;
  // A last field without its NUL means the text was cut short, and the whole journal is rejected;
  // empty text decodes to an empty journal.
  for (size_t start = 0, end; start < text.size(); start = end + 1) {
    end = text.find('\0', start);
    if (end == std::string::npos) return std::nullopt;
    fields.push_back(text.substr(start, end - start));
  }
  SeriesJournal journal;
  for (size_t i = 0; i < fields.size();) {
    // An "R" needs two more fields and a "D" one; any other field rejects the journal.
    if (fields[i] == "R" && i + 2 < fields.size()) {
      journal.renames.emplace_back(fields[i + 1], fields[i + 2]);
      i += 3;
    } else if (fields[i] == "D" && i + 1 < fields.size()) {
      journal.removals.push_back(fields[i + 1]);
      i += 2;
    } else {
      return std::nullopt;
    }
  }
  return journal;
}

bool SyncFolder(const std::string& folder) {
  imaging::FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.IsValid() && ::fsync(dir.Get()) == 0;
}

std::optional<std::string> ReadJournal(const std::string& path) {
  imaging::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.IsValid()) return std::nullopt;
  std::string text;
  char block[4096];
  ssize_t got;
  while ((got = ::read(file.Get(), block, sizeof block)) > 0) text.append(block, static_cast<size_t>(got));
  // A read error counts as no journal, so CompleteJournal then leaves the file where it is.
  if (got < 0) return std::nullopt;
  return text;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void WriteJournal(const std::string& jobFolder, const SeriesJournal& journal) {
  const std::string path = jobFolder + kJournalName, next = path + ".new";
  const std::string text = Encode(journal);
  imaging::FileDescriptor file(imaging::FileDescriptor::CreateForWriting(next, O_EXCL));
  const bool written = file.IsValid() && file.WriteAll(text.data(), text.size()) &&
                       ::fsync(file.Get()) == 0 && file.Close() && ::rename(next.c_str(), path.c_str()) == 0 &&
                       SyncFolder(jobFolder);
  if (written) return;
  // errno is kept before the unlinks can change it; both names are removed so that no partial or
  // older journal is replayed later.
  const int reason = errno;
  ::unlink(next.c_str());
  ::unlink(path.c_str());
  throw imaging::RuntimeError(imaging::ErrPathFileAccess, {}, jobFolder + ": " + imaging::SystemMessageText(reason));
}

std::optional<JournalFailure> CompleteJournal(const std::string& jobFolder) {
  const std::string path = jobFolder + kJournalName;
  const std::optional<std::string> text = ReadJournal(path);
  if (!text) return std::nullopt;
  const std::optional<SeriesJournal> journal = Decode(*text);
  std::optional<JournalFailure> failure;
  const auto fail = [&](const std::string& file, int reason) {
    if (!failure) failure = JournalFailure{file, reason};
  };
  // A journal that does not decode is not replayed, yet it is still deleted below and no failure
  // is returned.
  if (journal) {
    for (const auto& [from, to] : journal->renames) {
      if (!IsRegularFile(from)) continue;  // put in place before the job died
      if (IsFolder(to)) {
        fail(to, EISDIR);
      } else if (::rename(from.c_str(), to.c_str()) != 0) {
        fail(to, errno);
      }
    }
    for (const std::string& leftover : journal->removals) {
      if (failure) break;
      // Folders are never removed, and a file already gone (ENOENT) counts as removed, so
      // replaying the same removals twice succeeds.
      if (!IsFolder(leftover) && ::unlink(leftover.c_str()) != 0 && errno != ENOENT) fail(leftover, errno);
    }
  }
  ::unlink(path.c_str());
  return failure;
}

}  // namespace join
