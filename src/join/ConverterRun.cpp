#include "ConverterRun.h"

#include <algorithm>

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "FileDescriptor.h"
#include "ProcessRunner.h"
#include "RuntimeError.h"

namespace join {

namespace {

constexpr int64_t kStartErrorOffset = static_cast<int32_t>(0x80040000u);

// The first line of the converter's error output, without the staged path it names.
// The converter's own line ("STAGED: reason"); codec libraries may print lines of their own before
// it (libjxl's debugging builds do), so failing that, the last line.
std::string ReasonIn(const ConverterRun& run) {
  std::vector<uint8_t> bytes;
  imaging::ReadFileBytes(run.log, bytes, 16384);
  const std::string log(bytes.begin(), bytes.end());
  const std::string prefix = run.staged + ": ";
  std::string last;
  for (size_t at = 0; at < log.size();) {
    const size_t end = std::min(log.find('\n', at), log.size());
    const std::string line = log.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    if (!line.empty()) last = line;
    at = end + 1;
  }
  return last;
}

}  // namespace

ConverterRun StartConverter(const std::string& converterPath, const std::string& staged, int64_t maxPixels,
                            imaging::Colour background, const std::string& keptProfile) {
  ConverterRun run{staged, staged + ".log", -1};
  ::unlink(run.log.c_str());  // ours, in the job's folder: left by an earlier try of the same row
  std::vector<std::string> arguments = {converterPath, "-max-pixels", std::to_string(maxPixels)};
  if (background != imaging::kDefaultBackground) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", background.red, background.green, background.blue);
    arguments.insert(arguments.end(), {"-background", colour});
  }
  if (!keptProfile.empty()) arguments.insert(arguments.end(), {"-keep-profile", keptProfile});
  arguments.insert(arguments.end(), {"-out", "bmp", staged});
  run.process = StartProgram(arguments, run.log);
  return run;
}

void FinishConverter(const ConverterRun& run, app::EventPump& pump) {
  const int32_t status = WaitForProcess(run.process, pump);
  if (run.process < 0) {
    throw imaging::RuntimeError(imaging::ErrPathFileAccess, {},
                                "the converter could not be started: " +
                                    imaging::SystemMessageText(static_cast<int32_t>(run.process - kStartErrorOffset)));
  }
  if (status == 0) return;
  if (status < 0) {
    throw imaging::RuntimeError(imaging::ErrPathFileAccess, {},
                                "the converter could not be waited for: " +
                                    imaging::SystemMessageText(static_cast<int32_t>(status - kStartErrorOffset)));
  }
  std::string reason = ReasonIn(run);
  if (status > 128) reason = "the converter stopped with signal " + std::to_string(status - 128);
  if (reason.empty()) reason = "the converter failed with exit status " + std::to_string(status);
  // Status 3: the job's folder had no room for the converted picture.
  throw imaging::RuntimeError(status == 3 ? imaging::ErrDiskFull : imaging::ErrInvalidPicture, {}, reason);
}

}  // namespace join
