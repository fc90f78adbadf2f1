// Joins a folder of pictures the way the window does: the same JoinImages, with the size options
// read again for every row (JoinRequest::optionsFixed false), progress shown and events let run
// for every picture. No display: the window's controls are plain objects here, each call as cheap
// as the widget's. The rest of the command line is pictoweave-cli's, so both join the same files
// the same way and can be timed side by side.
//
//   window_join_bench FOLDER [pictoweave-cli options: --vertical, --gap N, --align, -o FILE, ...]
//
// Every regular file of FOLDER is a row, in name order (the benchmarks' pictures are 001.bmp,
// 002.bmp, ...). Prints the closing message and how often the options were read.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FolderFiles.h"
#include "CommandLine.h"
#include "ErrorReport.h"
#include "EventPump.h"
#include "JoinJob.h"

namespace {

class FolderList : public app::ImageList {
 public:
  std::vector<std::string> files;
  int32_t Count() const override { return static_cast<int32_t>(files.size()); }
  std::string RowText(int32_t row) const override { return files.at(static_cast<size_t>(row - 1)); }
};

// The window's "Reduced-size" option and slider, read by the join before every row.
class ControlsAsOptions : public join::JoinOptions {
 public:
  bool reduced = false;
  int32_t percent = 100;
  mutable int reads = 0;
  bool Reduced() const override { return ++reads, reduced; }
  int32_t Percent() const override { return percent; }
  bool StopRequested() const override { return false; }
};

// The progress bar: the value and the text kept, as the widget keeps them.
class ProgressBar : public join::ProgressDisplay {
 public:
  double value = 0;
  std::string text;
  void SetValue(double percent) override { value = percent; }
  void SetText(const std::string& shown) override { text = shown; }
};

class CountingPump : public app::EventPump {
 public:
  int calls = 0;
  void ProcessEvents() override { ++calls; }
};

class ReportsOnStderr : public app::ErrorReportSeam {
 public:
  int shown = 0;
  void ShowErrorReport(const std::string& text) override {
    std::fprintf(stderr, "Application Error: %s\n", text.c_str());
    ++shown;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_join_bench FOLDER [pictoweave-cli options]\n");
    return 2;
  }
  FolderList list;
  try {
    list.files = FilesOf(argv[1]);
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "window_join_bench: %s\n", error.what());
    return 2;
  }
  // The command line of pictoweave-cli with the folder's files as its list.
  std::vector<const char*> arguments{"window_join_bench"};
  for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
  for (const std::string& file : list.files) arguments.push_back(file.c_str());
  cli::CommandLine line = cli::ParseArguments(static_cast<int>(arguments.size()), arguments.data());
  if (line.action != cli::CommandLine::Action::Join || list.files.empty()) {
    std::fprintf(stderr, "window_join_bench: %s\n", list.files.empty() ? "the folder holds no files" : line.problem.c_str());
    return 2;
  }

  join::JoinRequest request = line.request;
  request.optionsFixed = false;  // the window's controls may change while it joins
  ControlsAsOptions options;
  options.reduced = request.reduced;
  options.percent = request.percent;
  ProgressBar progress;
  ReportsOnStderr reports;
  CountingPump pump;
  join::JoinServices services{list, options, progress, reports, pump};
  const join::JoinResult result = join::JoinImages(request, services);
  std::printf("%s\noptions read %d times, events let run %d times, for %zu rows\n", join::ClosingMessage(result).c_str(),
              options.reads, pump.calls, list.files.size());
  return reports.shown > 0 || result.written.empty() ? 1 : 0;
}
