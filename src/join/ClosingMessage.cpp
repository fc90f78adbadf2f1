/*
 * Builds the one-line message shown when a join ends: stopped, failed and nothing-written cases
 * first, then the files written and what they replaced.
 */
#include "FileHelpers.h"
#include "JoinJob.h"

namespace join {

namespace {

// "joined.bmp", or "joined-1.bmp to joined-3.bmp".
std::string NamesOf(const std::vector<std::string>& files) {
  // Callers pass only non-empty lists, since front and back need at least one entry.
  const std::string first = app::FileNameOf(files.front());
  return files.size() == 1 ? first : first + " to " + app::FileNameOf(files.back());
}

}  // namespace

std::string ClosingMessage(const JoinResult& result) {
  const auto& files = result.written;
  if (result.stopped) return "Joining was stopped: nothing was written.";
  if (result.failed) return "No result was written: the earlier result, if any, was kept.";
  if (files.empty()) return "No result was written: no picture could be joined.";
  const auto& earlierParts = result.replaced.parts;
  const std::string& earlierWhole = result.replaced.whole;
  // For example, one file written and no earlier parts gives just "Done."
  if (files.size() == 1 && earlierParts.empty()) return "Done.";
  if (files.size() == 1) return "Done. The result was written as " + NamesOf(files) + ", in place of " + NamesOf(earlierParts) + ".";
  std::string message = "Done. The result was written in " + std::to_string(files.size()) + " parts: " + NamesOf(files);
  // An earlier whole result is named on its own, and earlier parts follow with "was" or "were" by
  // their count.
  if (!earlierWhole.empty()) message += ", in place of " + app::FileNameOf(earlierWhole);
  if (!earlierParts.empty()) message += "; the earlier " + NamesOf(earlierParts) + (earlierParts.size() == 1 ? " was" : " were") + " removed";
  return message + ".";
}

}  // namespace join
