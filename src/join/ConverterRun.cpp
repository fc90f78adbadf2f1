#include "ConverterRun.h"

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
std::string ReasonIn(const ConverterRun& run) {
  std::vector<uint8_t> bytes;
  imaging::ReadFileBytes(run.log, bytes, 4096);
  std::string line(bytes.begin(), bytes.end());
  line = line.substr(0, line.find('\n'));
  const std::string prefix = run.staged + ": ";
  if (line.rfind(prefix, 0) == 0) line.erase(0, prefix.size());
  return line;
}

}  // namespace

ConverterRun StartConverter(const std::string& converterPath, const std::string& staged, int64_t maxPixels,
                            converter::Colour background, const std::string& keptProfile) {
  ConverterRun run{staged, staged + ".log", -1};
  ::unlink(run.log.c_str());  // ours, in the job's folder: left by an earlier try of the same row
  std::vector<std::string> arguments = {converterPath, "-max-pixels", std::to_string(maxPixels)};
  if (background != converter::kDefaultBackground) {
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
  std::string reason = ReasonIn(run);
  if (status > 128) reason = "the converter stopped with signal " + std::to_string(status - 128);
  if (reason.empty()) reason = "the converter failed with exit status " + std::to_string(status);
  throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, reason);
}

}  // namespace join
