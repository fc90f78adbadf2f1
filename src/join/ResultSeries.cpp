#include "ResultSeries.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "SeriesJournal.h"

namespace join {

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path the job's sweep can use whatever its working folder: the temporary file's folder (made
// absolute when the temporary was) and the file's own name.
std::string AbsoluteIn(const std::string& temporary, const std::string& path) {
  return std::filesystem::path(temporary).parent_path().string() + "/" + std::filesystem::path(path).filename().string();
}

}  // namespace

std::string PartPath(const std::string& output, int32_t number) {
  const size_t nameStart = output.rfind('/') == std::string::npos ? 0 : output.rfind('/') + 1;
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) dot = output.size();
  return output.substr(0, dot) + "-" + std::to_string(number) + output.substr(dot);
}

// The files of the earlier series that the new one does not replace by name: the parts past the
// new count, or the whole file when the new series has parts. An earlier series is numbered from 1
// without gaps, so the parts are looked for until one is missing.
EarlierFiles ResultSeries::EarlierLeftovers() const {
  EarlierFiles leftovers;
  const bool parts = files_.size() > 1 || files_.front()->Path() != output_;
  if (parts && Exists(output_) && !IsFolder(output_)) leftovers.whole = output_;
  for (int32_t part = parts ? static_cast<int32_t>(files_.size()) + 1 : 1;; ++part) {
    const std::string path = PartPath(output_, part);
    if (!Exists(path) || IsFolder(path)) break;
    leftovers.parts.push_back(path);
  }
  return leftovers;
}

SeriesOutcome ResultSeries::Commit() {
  SeriesOutcome outcome;
  if (files_.empty()) return outcome;
  SeriesJournal journal;
  for (const auto& file : files_) {
    if (IsFolder(file->Path())) RaiseAbout(file->Path(), EISDIR);
    journal.renames.emplace_back(file->Temporary(), AbsoluteIn(file->Temporary(), file->Path()));
    outcome.written.push_back(file->Path());
  }
  outcome.removed = EarlierLeftovers();
  const std::string& folderOf = files_.front()->Temporary();
  if (!outcome.removed.whole.empty()) journal.removals.push_back(AbsoluteIn(folderOf, outcome.removed.whole));
  for (const std::string& part : outcome.removed.parts) journal.removals.push_back(AbsoluteIn(folderOf, part));
  WriteJournal(job_.Path(), journal);
  const auto failure = CompleteJournal(job_.Path());
  for (const auto& file : files_) {
    if (!Exists(file->Temporary())) file->Placed();  // those still there are removed with the series
  }
  if (failure) RaiseAbout(failure->path, failure->reason);
  return outcome;
}

}  // namespace join
