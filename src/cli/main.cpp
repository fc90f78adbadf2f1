// pictoweave-cli: the join from a command line, for scripts and headless machines.

#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Contacts.h"
#include "ErrorReport.h"
#include "FileHelpers.h"
#include "FolderWalk.h"
#include "JoinJob.h"
#include "OutputCheck.h"
#include "StartupServices.h"

namespace {

// Rows are counted from 1, so row 1 is files[0]; a row outside the list throws std::out_of_range
// from at().
class ListOfFiles : public app::ImageList {
 public:
  std::vector<std::string> files;
  int32_t Count() const override { return static_cast<int32_t>(files.size()); }
  std::string RowText(int32_t row) const override { return files.at(static_cast<size_t>(row - 1)); }
};

// Holds the reduce settings copied from the request, so the join reads the same values the command
// line gave.
class FixedOptions : public join::JoinOptions {
 public:
  bool reduced = false;
  int32_t percent = 100;
  bool Reduced() const override { return reduced; }
  int32_t Percent() const override { return percent; }
};

class ProgressOnStderr : public join::ProgressDisplay {
 public:
  // Only the text is shown, one line each on stderr; the fraction done is dropped.
  void SetValue(double) override {}
  void SetText(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

class ReportsOnStderr : public app::ErrorReportSeam {
 public:
  int shown = 0;
  // Turns the report into LF-only lines before printing: "a\r\nb\rc" becomes "a\nb\nc". Each call
  // adds to shown, which makes the exit status 1.
  void ShowErrorReport(const std::string& text) override {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {  // CR LF and CR are line breaks
      if (text[i] == '\r') {
        lines += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        lines += text[i];
      }
    }
    std::fprintf(stderr, "Application Error: %s\n", lines.c_str());
    ++shown;
  }
};

// The files of the list's items, in order: folders walked, the samples listed.
std::vector<std::string> FilesOf(const cli::CommandLine& line, app::EventPump& pump, app::ErrorReportSeam& reports) {
  std::vector<std::string> files;
  for (const cli::ListItem& item : line.items) {
    if (item.kind == cli::ListItem::Kind::File) {
      files.push_back(item.text);
    } else if (item.kind == cli::ListItem::Kind::Folder) {
      // The pattern is "*." plus the extension, so a --folder with extension "*" takes "*.*".
      for (const std::string& row : intake::FilesOfTree(item.text, "*." + line.extension, pump, reports)) files.push_back(row);
    } else {
      const std::string samples = app::DataFolder() + "/Samples";
      // ListFiles gives bare names, so each one is joined onto the Samples folder path.
      for (const std::string& name : intake::ListFiles(samples, "*.*")) files.push_back(samples + "/" + name);
    }
  }
  return files;
}

// The first --folder that is not a folder; "" when every one is.
std::string MissingFolderIn(const cli::CommandLine& line) {
  for (const cli::ListItem& item : line.items) {
    // This check runs before any walk, so a mistyped folder stops the run with its own name
    // instead of ending as an empty list.
    if (item.kind == cli::ListItem::Kind::Folder && !app::FolderExists(item.text)) return item.text;
  }
  return {};
}

// For an empty list: the folders that were walked and what was looked for in them.
std::string WhereNothingWasFound(const cli::CommandLine& line) {
  std::string folders;
  for (const cli::ListItem& item : line.items) {
    if (item.kind == cli::ListItem::Kind::Folder) folders += (folders.empty() ? "" : ", ") + item.text;
  }
  // The leading space follows "No files added.": folders a and b with extension bmp give " No
  // *.bmp file in a, b.", and with no --folder the text is empty.
  return folders.empty() ? "" : " No *." + line.extension + " file in " + folders + ".";
}

}  // namespace

int main(int argc, char** argv) {
  const cli::CommandLine line = cli::ParseArguments(argc, argv);
  // Exit statuses are 0 for help, for version, or for a join with no reports and a written result;
  // 2 for a refused command line or a check that fails before joining; and 1 otherwise.
  switch (line.action) {
    case cli::CommandLine::Action::Help:
      std::fputs(cli::UsageText(), stdout);
      return 0;
    case cli::CommandLine::Action::Version:
      std::printf("pictoweave-cli %s\n", app::kVersion);
      return 0;
    case cli::CommandLine::Action::Refuse:
      std::fprintf(stderr, "pictoweave-cli: %s\n\n", line.problem.c_str());
      std::fputs(cli::UsageText(), stderr);
      return 2;
    case cli::CommandLine::Action::Join: break;
  }

  if (const std::string missing = MissingFolderIn(line); !missing.empty()) {
    std::fprintf(stderr, "Folder does not exist: %s\n", missing.c_str());
    return 2;
  }
  ReportsOnStderr reports;
  app::NoEventPump pump;
  ListOfFiles list;
  list.files = FilesOf(line, pump, reports);
  if (list.files.empty()) {
    std::fprintf(stderr, "No files added.%s\n", WhereNothingWasFound(line).c_str());
    return 2;
  }
  // The output folder is checked only once the list is known, so an empty list is reported first.
  if (!app::FolderExists(line.outputFolder)) {
    std::fprintf(stderr, "Folder does not exist. Please select another folder.\n");
    return 2;
  }
  // Any text from ResultOverInputProblem stops the run before the join starts.
  if (const std::string problem = join::ResultOverInputProblem(line.request.output, list); !problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  FixedOptions options;
  options.reduced = line.request.reduced;
  options.percent = line.request.percent;
  ProgressOnStderr progress;
  // The services are built from the locals above, which all outlive the JoinImages call.
  join::JoinServices services{list, options, progress, reports, pump};
  const join::JoinResult result = join::JoinImages(line.request, services);
  std::printf("%s\n", join::ClosingMessage(result).c_str());
  return reports.shown > 0 || result.written.empty() ? 1 : 0;
}

