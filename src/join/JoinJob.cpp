#include "JoinJob.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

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
    for (int32_t row = 1; row <= rows; ++row) JoinRow(row);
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
  void JoinRow(int32_t row) {
    std::string source, staged, converted;
    std::unique_ptr<Bitmap> picture;  // a row whose picture could not be had places nothing
    trap_.Run([&] { source = s_.images.RowText(row); });
    trap_.Run([&] {
      s_.progress.SetValue(static_cast<double>(row) / s_.images.Count() * 100);
      s_.progress.SetText("Processing: " + app::FileNameOf(source));
      s_.pump.ProcessEvents();
    });
    if (source.empty() || workFolder_.empty()) return;
    trap_.Run([&] {
      const std::string path = workFolder_ + "/" + app::FileNameOf(source);
      std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);
      staged = path;
    });
    if (staged.empty()) return;
    converted = converter::ConvertedPathOf(staged);
    trap_.Run([&] { ShellAndWait(ConverterCommandLine(converterPath_, staged), s_.pump, 0); });
    float ratio = 1;
    trap_.Run([&] { ratio = static_cast<float>(s_.options.Percent() / 100.0); });
    trap_.Run([&] { picture = s_.options.Reduced() ? Reduce(row, converted, ratio) : imaging::LoadBmpFile(converted); });
    trap_.Run([&] {
      if (picture) Place(*picture);
    });
    trap_.Run([&] { app::DeleteFileForced(converted, s_.pump); });
  }

  // The row's picture at the slider's size; the reduced copy also goes to "001.bmp" and on.
  std::unique_ptr<Bitmap> Reduce(int32_t row, const std::string& converted, float ratio) {
    const auto loaded = imaging::LoadBmpFile(converted);
    const auto [width, height] = ReducedSize(loaded->Width(), loaded->Height(), ratio);
    if (width > INT32_MAX || height > INT32_MAX) imaging::Raise(imaging::ErrOverflow);
    auto reduced = AreaAverage(*loaded, static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (!reduced) imaging::Raise(imaging::ErrInvalidPicture);  // nothing left of it at this size
    const std::string number = "00" + std::to_string(row);
    const std::string intermediate = workFolder_ + "/" + number.substr(number.size() - 3) + ".bmp";
    imaging::WriteBmpFile(intermediate, imaging::InfoHeaderOf(*reduced), {}, reduced->Bits());
    return reduced;
  }

  void Place(const Bitmap& picture) {
    const int32_t w = picture.Width(), h = picture.Height();
    if (vertical_) {
      canvas_.PlaceVertically(&picture, w, h);
      return;
    }
    // A part holds at most 16383 pixels in width; a picture wider than that alone is a part of its own.
    if (int64_t{canvas_.Width()} + w > kWidthLimit && !canvas_.IsEmpty()) {
      ++parts_;
      WriteCanvas(PartName(outputBase_));
    }
    canvas_.PlaceHorizontally(&picture, w, h);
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
};

}  // namespace

void JoinImages(const std::string& sOutputFile, bool bVertical, JoinServices& services) {
  JoinJob(sOutputFile, bVertical, services).Run();
}

}  // namespace join
