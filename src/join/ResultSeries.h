#pragma once
// A result is a series: "NAME.EXT" alone, or the parts "NAME-1.EXT" to "NAME-N.EXT". A new series
// replaces the earlier one whole: its files are written under temporary names, then all are put in
// place, then the earlier series' files it does not replace are removed. A join that fails or is
// stopped leaves the earlier series as it was; one killed midway is completed by the next job
// (the renames are journaled first, see SeriesJournal.h).

#include <memory>
#include <string>
#include <vector>

#include "ResultFile.h"
#include "WorkFolder.h"

namespace join {

// The path of part `number` of the output: numbered on the file name, before its extension (the
// last dot of the name, never of a folder above it; a name's leading dot starts no extension).
std::string PartPath(const std::string& output, int32_t number);

// The files of an earlier series that a new one removes (it has no file of their names).
struct EarlierFiles {
  std::string whole;               // "NAME.EXT", replaced by parts
  std::vector<std::string> parts;  // "NAME-N.EXT" past the new series' count, in order
};

struct SeriesOutcome {
  std::vector<std::string> written;  // the new series, in order, as named by the output
  EarlierFiles removed;
};

class ResultSeries {
 public:
  ResultSeries(std::string output, JobFolder& job) : output_(std::move(output)), job_(job) {}

  // A whole file of the series (checked), still under its temporary name; its name is Path().
  void Add(std::unique_ptr<PendingResult> file) { files_.push_back(std::move(file)); }
  bool Empty() const { return files_.empty(); }

  // Puts the series in place and removes the earlier one's leftovers. Raises, naming the file and
  // the reason, when a file cannot be put in place (then nothing is, when that is known before the
  // first rename). Files not committed are removed when the series goes.
  SeriesOutcome Commit();

 private:
  EarlierFiles EarlierLeftovers() const;

  std::string output_;
  JobFolder& job_;
  std::vector<std::unique_ptr<PendingResult>> files_;
};

}  // namespace join
