#include "JoinJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "BmpFileWriter.h"
#include "BmpReader.h"
#include "Canvas.h"
#include "Codecs.h"
#include "ConverterStaging.h"
#include "FileHelpers.h"
#include "HeaderProbe.h"
#include "ProcessRunner.h"
#include "ReducedSize.h"
#include "RuntimeError.h"
#include "WorkFolder.h"

namespace join {

namespace {

using imaging::Bitmap;

class JoinJob {
 public:
  JoinJob(const std::string& outputFile, bool vertical, JoinServices& services)
      : outputFile_(outputFile), vertical_(vertical), s_(services), trap_(services.reports, "modJoinImages", "JoinImages") {}

  void Run() {
    trap_.Run([&] {
      workFolder_ = PrivateWorkFolder();
      converterPath_ = ExtractConverter(workFolder_, s_.pump);
    });
    trap_.Run([&] { app::DeleteFileForced(outputFile_, s_.pump); });
    trap_.Run([&] { SplitOutputName(); });
    trap_.Run([&] { canvas_.Clear(); });
    ChooseDepth();
    const int32_t rows = s_.images.Count();
    for (int32_t row = 1; row <= rows; ++row) JoinRow(row, rows);
    FinishAhead();
    trap_.Run([&] { WriteResult(); });
    trap_.Run([&] { canvas_.Clear(); });
    trap_.Run([&] { app::DeleteFileForced(converterPath_, s_.pump); });
  }

 private:
  void SplitOutputName() {
    const auto dot = outputFile_.rfind('.');
    outputBase_ = dot == std::string::npos ? outputFile_ : outputFile_.substr(0, dot);
    outputExtension_ = dot == std::string::npos ? "" : outputFile_.substr(dot + 1);
  }

  // The deepest input decides: 1, 4 and 8 bits keep theirs, anything else gives 24.
  void ChooseDepth() {
    int largest = 1;
    const int32_t rows = s_.images.Count();
    for (int32_t row = 1; row <= rows; ++row) {
      trap_.Run([&] { largest = std::max<int>(largest, GetBitDepth(s_.images.RowText(row))); });
    }
    depth_ = static_cast<imaging::eOutputColourDepth>(DepthCodeOf(largest));
  }

  // Each step that needs what an earlier step of the row failed to make is left out, so every
  // failure is reported once and nothing runs on a path that was never made.
  void JoinRow(int32_t row, int32_t rows) {
    std::string source, staged;
    trap_.Run([&] { source = s_.images.RowText(row); });
    trap_.Run([&] {
      s_.progress.SetValue(static_cast<double>(row) / s_.images.Count() * 100);
      s_.progress.SetText("Processing: " + app::FileNameOf(source));
      s_.pump.ProcessEvents();
    });
    if (source.empty() || workFolder_.empty()) return FinishAhead();
    if (!ahead_.empty() && ahead_.front().row == row && ahead_.front().source == source) {
      // Staged and converted while the rows before were placed.
      staged = ahead_.front().staged;
      WaitForProcess(ahead_.front().process, s_.pump);
      ahead_.pop_front();
    } else {
      FinishAhead();
      trap_.Run([&] { staged = Stage(source); });
      if (staged.empty()) return;
      trap_.Run([&] { ShellAndWait(ConverterCommandLine(converterPath_, staged), s_.pump, 0); });
    }
    const std::string converted = converter::ConvertedPathOf(staged);
    for (int32_t next = ahead_.empty() ? row + 1 : ahead_.back().row + 1; next <= std::min(rows, row + kRowsAhead); ++next) {
      if (!ConvertAhead(next, row, converted)) break;
    }

    float ratio = 1;
    trap_.Run([&] { ratio = static_cast<float>(s_.options.Percent() / 100.0); });
    trap_.Run([&] {
      if (s_.options.Reduced()) {
        Reduce(row, converted, ratio);
      } else {
        PlaceFile(converted);
      }
    });
    trap_.Run([&] { app::DeleteFileForced(converted, s_.pump); });
  }

  // A staged copy in the work folder: a second name for the file where the file system allows it
  // (nothing ever writes into a staged file: the converter replaces it, and the job only deletes
  // names), else a copy.
  std::string Stage(const std::string& source) {
    const std::string staged = workFolder_ + "/" + app::FileNameOf(source);
    ::unlink(staged.c_str());
    // A link to the file itself (through any symbolic link), and only to a regular file.
    if (!std::filesystem::is_regular_file(source) ||
        ::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, staged.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      std::filesystem::copy_file(source, staged, std::filesystem::copy_options::overwrite_existing);
    }
    return staged;
  }

  // Stages a row to come and starts its converter, so it runs while this row is loaded and placed.
  // Only when it cannot disturb the files of this row or of those already under way; any failure
  // is left for the row's own turn, which then stages and converts it the usual way and reports
  // what goes wrong there. False when the row was not started.
  bool ConvertAhead(int32_t row, int32_t current, const std::string& convertedNow) {
    try {
      const std::string source = s_.images.RowText(row);
      const std::string staged = workFolder_ + "/" + app::FileNameOf(source);
      const std::string converted = converter::ConvertedPathOf(staged);
      std::vector<std::string> inUse = {convertedNow, IntermediatePath(current)};
      for (const Ahead& a : ahead_) {
        inUse.insert(inUse.end(), {a.staged, converter::ConvertedPathOf(a.staged), IntermediatePath(a.row)});
      }
      for (const std::string& name : inUse) {
        if (name == staged || name == converted) return false;
      }
      if (source.empty() || !app::FileExists(source) || std::filesystem::is_directory(source)) return false;
      Stage(source);
      const int64_t process = StartProcess(ConverterCommandLine(converterPath_, staged));
      if (process < 0) return false;
      ahead_.push_back(Ahead{row, source, staged, process});
      return true;
    } catch (...) {
      return false;
    }
  }

  // Conversions started ahead for rows that are not taken up after all: let them end.
  void FinishAhead() {
    for (const Ahead& a : ahead_) WaitForProcess(a.process, s_.pump);
    ahead_.clear();
  }

  // The converted BMP is read straight onto the canvas, row by row.
  void PlaceFile(const std::string& converted) {
    const auto file = imaging::BmpFile::Open(converted);
    const auto [left, top] = Place(nullptr, file->Width(), file->Height());
    file->ReadRows([&, left = left, top = top](int32_t y) { return canvas_.PixelAddress(left, top + y); });
  }

  // Places the row's picture at the slider's size; the reduced copy also goes to "001.bmp" and on.
  // A side that rounds to no pixels at all leaves a picture of nothing: its other side still counts.
  void Reduce(int32_t row, const std::string& converted, float ratio) {
    const auto loaded = imaging::LoadBmpFile(converted);
    const auto [width, height] = ReducedSize(loaded->Width(), loaded->Height(), ratio);
    if (width > INT32_MAX || height > INT32_MAX) imaging::Raise(imaging::ErrOverflow);
    const auto reduced = AreaAverage(*loaded, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (reduced) imaging::WriteBmpFile(IntermediatePath(row), imaging::InfoHeaderOf(*reduced), {}, reduced->Bits());
    Place(reduced.get(), static_cast<int32_t>(width), static_cast<int32_t>(height));
  }

  // "001.bmp" for row 1, "012.bmp" for row 12, "234.bmp" for row 1234.
  std::string IntermediatePath(int32_t row) const {
    const std::string number = "00" + std::to_string(row);
    return workFolder_ + "/" + number.substr(number.size() - 3) + ".bmp";
  }

  // Places a picture of w x h (drawn now when given, else left to the caller) and returns where
  // its top-left corner went.
  std::pair<int32_t, int32_t> Place(const Bitmap* picture, int32_t w, int32_t h) {
    if (vertical_) {
      const int32_t top = canvas_.Height();
      canvas_.PlaceVertically(picture, w, h);
      return {0, top};
    }
    // A part holds at most 16383 pixels in width; a picture wider than that alone is a part of its own.
    if (int64_t{canvas_.Width()} + w > kWidthLimit && !canvas_.IsEmpty()) {
      ++parts_;
      WriteCanvas(PartName(outputBase_));
    }
    const int32_t left = canvas_.Width();
    canvas_.PlaceHorizontally(picture, w, h);
    return {left, 0};
  }

  std::string PartName(const std::string& base) const {
    return base + "-" + std::to_string(parts_) + (outputExtension_.empty() ? "" : "." + outputExtension_);
  }

  void WriteResult() {
    if (parts_ == 0) {
      WriteCanvas(outputFile_);
      return;
    }
    if (canvas_.IsEmpty()) return;
    ++parts_;
    WriteCanvas(PartName(outputBase_));
  }

  // Writes the canvas at the job's depth and starts a new, empty one. Nothing is written for a
  // canvas on which no picture was placed.
  void WriteCanvas(const std::string& path) {
    auto image = canvas_.Take();
    if (!image) return;
    imaging::cDIBSection dib;
    dib.Adopt(std::move(image));
    std::shared_ptr<imaging::cPalette> palette;
    if (s_.reduction == imaging::ReductionDiffuse) palette = FixedPaletteOf(depth_);
    if (!imaging::cDIBSectionSave().Save(path, dib, palette, depth_, s_.reduction)) {
      imaging::RaiseForErrno(errno);  // a write that failed part way: the partial file is gone
    }
  }

  static std::shared_ptr<imaging::cPalette> FixedPaletteOf(imaging::eOutputColourDepth depth) {
    auto palette = std::make_shared<imaging::cPalette>();
    if (depth == imaging::OutputMono) palette->CreateMono();
    if (depth == imaging::Output16Colour) palette->Create16Colour();
    if (depth == imaging::Output256Colour) palette->CreateHalfTone();
    return palette;
  }

  const std::string outputFile_;
  const bool vertical_;
  JoinServices& s_;
  app::ErrorTrap trap_;
  std::string workFolder_, converterPath_, outputBase_, outputExtension_;
  imaging::eOutputColourDepth depth_ = imaging::OutputTrueColour;
  int32_t parts_ = 0;
  Canvas canvas_;
  struct Ahead {
    int32_t row;
    std::string source, staged;
    int64_t process;
  };
  std::deque<Ahead> ahead_;  // rows staged and converting, in row order
  static constexpr int32_t kRowsAhead = 1;
};

}  // namespace

void JoinImages(const std::string& sOutputFile, bool bVertical, JoinServices& services) {
  JoinJob(sOutputFile, bVertical, services).Run();
}

}  // namespace join
