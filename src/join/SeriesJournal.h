#pragma once
// The record of a result series being put in place: which temporary files become which result
// files, and which files of the earlier series go. It is written (and synced) into the job's folder
// before the first rename, so that a job killed midway is completed by the sweep of its folder:
// the result folder then holds one whole series, the new one, never a mix.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace join {

struct SeriesJournal {
  std::vector<std::pair<std::string, std::string>> renames;  // temporary file -> result file (absolute)
  std::vector<std::string> removals;                         // the earlier series' leftovers (absolute)
};

// Raises with the reason, naming the job's folder, when the journal cannot be written whole.
void WriteJournal(const std::string& jobFolder, const SeriesJournal& journal);

struct JournalFailure {
  std::string path;  // the result file that could not be put in place or removed
  int reason = 0;    // errno
};

// Carries out the job folder's journal, when it has one, and deletes it: every rename whose
// temporary file is still there, then every removal. Renames go on past a failure (each file of
// the new series that can be put in place is); the removals are skipped then, so that no file of
// the earlier series goes without its replacement. Returns the first failure.
std::optional<JournalFailure> CompleteJournal(const std::string& jobFolder);

}  // namespace join
