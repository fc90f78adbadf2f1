#include "PictureSource.h"

#include "ConverterStaging.h"
#include "FileHelpers.h"
#include "HeaderProbe.h"
#include "InputStaging.h"
#include "ProcessRunner.h"

namespace join {

converter::PictureHead ProbeSource(const std::string& path, int64_t maxPixels) {
  CheckPictureFile(path);
  return ProbeHead(path, maxPixels);
}

PictureSource::PictureSource(JobFolder& job, Settings settings, app::EventPump& pump)
    : job_(job), settings_(std::move(settings)), pump_(pump) {}

PictureSource::~PictureSource() { DropPrepared(); }

void PictureSource::Remove(const ConverterRun& run, bool withResult) {
  const std::string converted = converter::ConvertedPathOf(run.staged);
  if (withResult) app::DeleteFileForced(converted, pump_);
  for (const std::string& file : {run.staged, run.log}) {
    if (file != converted) app::DeleteFileForced(file, pump_);  // a staged BMP is replaced by its conversion
  }
}

// The converter is put in place when a picture first needs it: a join of BMPs alone never pays for
// checking its bytes. A failure is reported once; the rows that need it then fail to start it.
const std::string& PictureSource::ConverterPath() {
  if (!converterTried_) {
    converterTried_ = true;
    converterPath_ = ExtractConverter(job_.UserFolder(), pump_);
  }
  return converterPath_;
}

ConverterRun PictureSource::Start(int32_t row, const std::string& path) {
  const std::string staged = job_.Path() + "/" + StagedNameOf(row, path);
  StageInput(path, staged);
  return StartConverter(ConverterPath(), staged, settings_.maxPixels, settings_.background, settings_.keptProfile);
}

std::string PictureSource::Take(int32_t row, const std::string& path, const converter::PictureHead& head, bool& converted) {
  converted = false;
  if (ReadsInPlace(head)) return path;
  ConverterRun run;
  if (!ahead_.empty() && ahead_.front().row == row && ahead_.front().path == path) {
    run = ahead_.front().run;  // staged and converting while the rows before were placed
    ahead_.pop_front();
  } else {
    DropPrepared();
    run = Start(row, path);
  }
  try {
    FinishConverter(run, pump_);
  } catch (...) {
    Remove(run, true);
    throw;
  }
  Remove(run, false);
  converted = true;
  return converter::ConvertedPathOf(run.staged);
}

void PictureSource::Prepare(int32_t row, const std::string& path, const converter::PictureHead& head) {
  if (!HasRoom() || path.empty() || ReadsInPlace(head)) return;
  try {
    ConverterRun run = Start(row, path);
    if (run.process < 0) return Remove(run, false);
    ahead_.push_back(Ahead{row, path, run});
  } catch (...) {
  }
}

void PictureSource::DropPrepared() {
  for (const Ahead& a : ahead_) {
    WaitForProcess(a.run.process, pump_);
    Remove(a.run, true);
  }
  ahead_.clear();
}

}  // namespace join
