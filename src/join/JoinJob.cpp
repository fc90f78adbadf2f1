#include "JoinJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "Arrangement.h"
#include "BmpReader.h"
#include "Canvas.h"
#include "Codecs.h"
#include "ConverterRun.h"
#include "ConverterStaging.h"
#include "FileHelpers.h"
#include "HeaderProbe.h"
#include "InputStaging.h"
#include "KeptProfile.h"
#include "ProcessRunner.h"
#include "ReducedSize.h"
#include "ResultFile.h"
#include "ResultPalette.h"
#include "RuntimeError.h"
#include "StackedCopy.h"
#include "WorkFolder.h"

namespace join {

namespace {

using imaging::Bitmap;

// Runs a step about one picture: whatever it raises names the picture ("Forest.jpg: damaged JPEG
// data"), so the user knows which file to remove.
void AboutPicture(const std::string& source, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const imaging::RuntimeError error = app::AsRuntimeError(std::current_exception());
    if (source.empty()) throw error;  // a row without text: reported as any missing file
    throw imaging::RuntimeError(error.Number(), error.Source(), app::FileNameOf(source) + ": " + error.Description());
  }
}

// Whether a row whose probe succeeded (null: it failed) is read straight from its file.
bool InPlace(const converter::PictureHead* head) { return head && ReadsInPlace(*head); }

class JoinJob {
 public:
  JoinJob(const JoinRequest& request, JoinServices& services)
      : outputFile_(request.output),
        vertical_(request.vertical),
        grid_(request.columns > 0),
        packVertical_(request.vertical || grid_),
        r_(request),
        s_(services),
        trap_(services.reports, "modJoinImages", "JoinImages") {
    limits_.maxPixels = request.maxPixels;
  }

  JoinResult Run() {
    trap_.Run([&] { job_.emplace(); });
    trap_.Run([&] { SplitOutputName(); });
    trap_.Run([&] { ClearCanvas(); });
    ChooseDepth();
    bool streamed = false;
    trap_.Run([&] { streamed = StreamStacked(); });
    const int32_t rows = streamed ? 0 : s_.images.Count();
    for (int32_t row = 1; row <= rows && !result_.stopped; ++row) {
      result_.stopped = s_.options.StopRequested();
      if (!result_.stopped) JoinRow(row, rows);
    }
    FinishAhead();
    if (result_.stopped) {  // nothing of it stays: parts written so far go too
      for (const std::string& part : result_.written) ::unlink(part.c_str());
      result_.written.clear();
    }
    if (!result_.stopped && !streamed) trap_.Run([&] { WriteResult(); });
    trap_.Run([&] { ClearCanvas(); });
    job_.reset();  // the job's folder goes, with everything in it
    return result_;
  }

 private:
  void SplitOutputName() {
    const auto dot = outputFile_.rfind('.');
    outputBase_ = dot == std::string::npos ? outputFile_ : outputFile_.substr(0, dot);
    outputExtension_ = dot == std::string::npos ? "" : outputFile_.substr(dot + 1);
  }

  // The deepest input decides: 1, 4 and 8 bits keep theirs, anything else gives 24. A picture that
  // cannot be read here is reported now and not tried again later. The profiles decide the colours.
  void ChooseDepth() {
    int largest = 1;
    converter::CommonProfile profiles;
    const int32_t rows = s_.images.Count();
    heads_.assign(static_cast<size_t>(rows) + 1, std::nullopt);
    for (int32_t row = 1; row <= rows; ++row) {
      std::string source;
      trap_.Run([&] { source = s_.images.RowText(row); });
      const bool probed = trap_.Run([&] {
        AboutPicture(source, [&] {
          CheckPictureFile(source);
          converter::PictureHead head = ProbeHead(source);
          profiles.Add(std::exchange(head.icc, {}));
          largest = std::max<int>(largest, head.bitsPerPixel);
          heads_[static_cast<size_t>(row)] = Head{source, head};
        });
      });
      if (!probed) refused_.insert({row, source});
    }
    depth_ = static_cast<imaging::eOutputColourDepth>(DepthCodeOf(largest));
    if (r_.fit != Fit::None) FindFitAcross();
    trap_.Run([&] { KeepCommonProfile(profiles); });
  }

  // When every picture carries the same profile worth keeping and the result's format can carry
  // it (a BMP's header names none), the pictures keep their numbers and the result embeds the
  // profile; otherwise they are turned into sRGB. The converters read it from the job's folder.
  void KeepCommonProfile(const converter::CommonProfile& profiles) {
    if (r_.format == converter::OutputFormat::Bmp || !job_) return;
    std::vector<uint8_t> icc = profiles.ToKeep();
    if (icc.empty()) return;
    const std::string path = job_->Path() + "/kept.icc";
    imaging::FileDescriptor file(imaging::FileDescriptor::CreateForWriting(path, O_EXCL));
    if (!file.IsValid() || !file.WriteAll(icc.data(), icc.size()) || !file.Close()) return;  // then sRGB
    keptProfilePath_ = path;
    keptProfile_ = std::move(icc);
  }

  // The common size across the direction that --fit scales to, from the pictures' headers.
  void FindFitAcross() {
    for (const auto& head : heads_) {
      if (!head || head->head.width <= 0 || head->head.height <= 0) continue;
      const int64_t across = vertical_ ? head->head.width : head->head.height;
      const bool better = r_.fit == Fit::Largest ? across > fitAcross_ : across < fitAcross_;
      if (fitAcross_ == 0 || better) fitAcross_ = across;
    }
  }

  // The size a picture of width x height is placed at: fitted first, then reduced.
  std::pair<int64_t, int64_t> PlacedSize(int64_t width, int64_t height, bool reduced, float ratio) const {
    if (fitAcross_ > 0) std::tie(width, height) = FittedSize(width, height, fitAcross_, vertical_);
    return reduced ? ReducedSize(width, height, ratio) : std::pair{width, height};
  }

  // What the probe found of the row, while the row still names the same file.
  const converter::PictureHead* HeadOf(int32_t row, const std::string& source) const {
    if (row < 1 || static_cast<size_t>(row) >= heads_.size() || !heads_[static_cast<size_t>(row)]) return nullptr;
    const Head& head = *heads_[static_cast<size_t>(row)];
    return head.source == source ? &head.head : nullptr;
  }

  // Makes room on the empty canvas for the part that starts at `first`, as large as the headers of
  // its rows say it will be; when any of them is not known, the canvas grows as pictures come. The
  // part ends where Place would end it: where one BMP holds no more, or side by side (or a grid's
  // cells, following the pictures before) past the width limit.
  void ReserveFrom(int32_t first) {
    std::vector<PlacedPicture> cells;
    int64_t width = 0, height = 0;
    const int32_t rows = static_cast<int32_t>(heads_.size()) - 1;
    const bool reduced = s_.options.Reduced();
    const float ratio = static_cast<float>(s_.options.Percent() / 100.0);
    for (int32_t row = first; row <= rows; ++row) {
      const auto& head = heads_[static_cast<size_t>(row)];
      if (!head) continue;  // refused: places nothing
      if (head->head.width <= 0 || head->head.height <= 0) return;
      auto [w, h] = PlacedSize(head->head.width, head->head.height, reduced, ratio);
      if (w > INT32_MAX || h > INT32_MAX) break;  // placing it raises
      if (EndsPart(width, height, cells, static_cast<int32_t>(w), static_cast<int32_t>(h))) break;
      width = packVertical_ ? std::max(width, w) : width + w;
      height = packVertical_ ? height + h : std::max(height, h);
      cells.push_back({0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)});
    }
    canvas_.Reserve(width, height);
  }

  // Whether a picture of w x h starts a new part after `placed`, packed into width x height. A part
  // holds what one BMP file can, and side by side (a grid: its cells) at most 16383 pixels in width;
  // a picture larger than that alone is a part of its own. Pictures of no pixels still take their
  // width.
  bool EndsPart(int64_t width, int64_t height, const std::vector<PlacedPicture>& placed, int32_t w, int32_t h) const {
    const bool placedBefore = packVertical_ && !grid_ ? height > 0 : width > 0;
    if (!placedBefore) return false;
    const int64_t nextWidth = packVertical_ ? std::max<int64_t>(width, w) : width + w;
    const int64_t nextHeight = packVertical_ ? height + h : std::max<int64_t>(height, h);
    if (!canvas_.FitsInABmp(nextWidth, nextHeight)) return true;
    if (grid_) return arrangement_.GridWidthWith(placed, w) > kWidthLimit;
    return !packVertical_ && nextWidth + Spacing(PicturesWithPixels(placed) + (w > 0 && h > 0)) > kWidthLimit;
  }

  // Each step that needs what an earlier step of the row failed to make is left out, so every
  // failure is reported once and nothing runs on a path that was never made.
  void JoinRow(int32_t row, int32_t rows) {
    std::string source;
    trap_.Run([&] { source = s_.images.RowText(row); });
    ShowProgress(row, source);
    if (!job_ || refused_.count({row, source})) return FinishAhead();
    currentRow_ = row;
    if (canvas_.IsUntouched()) trap_.Run([&] { ReserveFrom(row); });
    const converter::PictureHead* head = HeadOf(row, source);
    if (InPlace(head)) {
      // Our own reader takes BMPs straight from the file: no staging, no child process.
      StartAhead(row, rows);
      PlaceRow(source, source);
      return;
    }
    std::optional<ConverterRun> run;
    if (!ahead_.empty() && ahead_.front().row == row && ahead_.front().source == source) {
      run = ahead_.front().run;  // staged and converting while the rows before were placed
      ahead_.pop_front();
    } else {
      FinishAhead();
      trap_.Run([&] { AboutPicture(source, [&] { run = StageAndConvert(row, source); }); });
      if (!run) return;
    }
    const bool converted = trap_.Run([&] { AboutPicture(source, [&] { FinishConverter(*run, s_.pump); }); });
    StartAhead(row, rows);
    const std::string picture = converter::ConvertedPathOf(run->staged);
    if (converted) PlaceRow(source, picture);
    for (const std::string& file : {picture, run->staged, run->log}) app::DeleteFileForced(file, s_.pump);
  }

  // Places the BMP of a row, at full size or at the slider's.
  void PlaceRow(const std::string& source, const std::string& bmp) {
    float ratio = 1;
    trap_.Run([&] { ratio = static_cast<float>(s_.options.Percent() / 100.0); });
    trap_.Run([&] {
      AboutPicture(source, [&] {
        const bool reduced = s_.options.Reduced();
        reduced || fitAcross_ > 0 ? PlaceResized(bmp, reduced, ratio) : PlaceFile(bmp);
      });
    });
  }

  void ShowProgress(int32_t row, const std::string& source) {
    trap_.Run([&] {
      s_.progress.SetValue(static_cast<double>(row) / s_.images.Count() * 100);
      s_.progress.SetText("Processing: " + app::FileNameOf(source));
      s_.pump.ProcessEvents();
    });
  }

  // Stacked 24-bit BMPs of one width into a 24-bit BMP with nothing else asked, when the options
  // stay as they are: the kernel copies their pixel data into the result, which is byte for byte
  // what the canvas would write. Likewise 8-bit BMPs into an 8-bit BMP whose table is the half-tone
  // one: without a colour rule, when every colour of their tables is in it (as the result's palette
  // then is); with none, whatever their colours. False (nothing done) when that cannot be, or a
  // file changed meanwhile: the join then goes the usual way. True when done or stopped.
  bool StreamStacked() {
    if (!r_.optionsFixed || !vertical_ || grid_ || Arranged() || fitAcross_ > 0 || s_.options.Reduced() || !job_ ||
        r_.format != converter::OutputFormat::Bmp || !refused_.empty()) {
      return false;
    }
    const bool indexed = depth_ == imaging::Output256Colour && r_.reduction.value_or(imaging::ReductionNone) == imaging::ReductionNone;
    if (depth_ != imaging::OutputTrueColour && !indexed) return false;
    const std::vector<imaging::RgbQuad> resultTable = indexed ? imaging::TableOf(*FixedPaletteOf(depth_), 256) : std::vector<imaging::RgbQuad>{};
    std::vector<StackedPicture> pictures;
    std::vector<std::string> sources;
    for (int32_t row = 1; row <= s_.images.Count(); ++row) {
      const std::string source = s_.images.RowText(row);
      const converter::PictureHead* head = HeadOf(row, source);
      if (!InPlace(head)) return false;
      const imaging::BmpInfo& info = *head->bmp;  // as the probe read it
      if (info.bitsPerPixel != (indexed ? 8 : 24) || info.compression != 0 || info.topDown) return false;
      if (imaging::ExceedsPixelLimit(info.width, info.height, r_.maxPixels)) return false;  // refused, with a report
      StackedPicture picture{source, info.pixelOffset, info.width, info.height};
      if (indexed && !PositionsInResult(source, resultTable, !r_.reduction, picture.positions)) return false;
      pictures.push_back(picture);
      sources.push_back(source);
    }
    if (!CanCopyStacked(pictures, indexed ? 8 : 24, r_.largestFile)) return false;
    struct FallBack {};
    try {
      WriteWholeFile(outputFile_, *job_, [&](const std::string& temporary) {
        const bool copied = CopyStacked(pictures, resultTable, temporary, [&](size_t i) {
          ShowProgress(static_cast<int32_t>(i) + 1, sources[i]);
          result_.stopped = s_.options.StopRequested();
          return !result_.stopped;
        });
        if (!copied) throw FallBack{};
        return true;
      });
    } catch (const FallBack&) {
      return result_.stopped;
    }
    result_.written.push_back(outputFile_);
    return true;
  }

  ConverterRun StageAndConvert(int32_t row, const std::string& source) {
    const std::string staged = job_->Path() + "/" + StagedNameOf(row, source);
    StageInput(source, staged);
    return StartConverter(ConverterPath(), staged, r_.maxPixels, r_.background, keptProfilePath_);
  }

  // The converter is put in place when a picture first needs it: a join of BMPs alone never pays
  // for checking its bytes. A failure is reported once; the rows that need it then fail to start it.
  const std::string& ConverterPath() {
    if (!converterTried_) {
      converterTried_ = true;
      trap_.Run([&] { converterPath_ = ExtractConverter(job_->UserFolder(), s_.pump); });
    }
    return converterPath_;
  }

  // Keeps up to kConversionsAhead conversions of the rows after this one under way, so that they
  // run while this row is placed (BMPs need none).
  void StartAhead(int32_t row, int32_t rows) {
    for (int32_t next = ahead_.empty() ? row + 1 : ahead_.back().row + 1;
         next <= rows && ahead_.size() < kConversionsAhead && next <= row + kLookAhead; ++next) {
      ConvertAhead(next);
    }
  }

  // Stages a row to come and starts its converter. Any failure is left for the row's own turn,
  // which then stages it again and reports what goes wrong there.
  void ConvertAhead(int32_t row) {
    try {
      const std::string source = s_.images.RowText(row);
      if (source.empty() || refused_.count({row, source})) return;
      const converter::PictureHead* head = HeadOf(row, source);
      if (InPlace(head)) return;  // read in place when its turn comes
      ConverterRun run = StageAndConvert(row, source);
      if (run.process < 0) {
        for (const std::string& file : {run.staged, run.log}) app::DeleteFileForced(file, s_.pump);
        return;
      }
      ahead_.push_back(Ahead{row, source, run});
    } catch (...) {
    }
  }

  // Conversions started ahead for rows that are not taken up after all: let them end, and remove
  // what they made.
  void FinishAhead() {
    for (const Ahead& a : ahead_) {
      WaitForProcess(a.run.process, s_.pump);
      for (const std::string& file : {converter::ConvertedPathOf(a.run.staged), a.run.staged, a.run.log}) {
        app::DeleteFileForced(file, s_.pump);
      }
    }
    ahead_.clear();
  }

  // The converted BMP is read straight onto the canvas, row by row.
  void PlaceFile(const std::string& converted) {
    const auto file = imaging::BmpFile::Open(converted, limits_);
    const auto [left, top] = Place(nullptr, file->Width(), file->Height());
    try {
      file->ReadRows([&, left = left, top = top](int32_t y) { return canvas_.PixelAddress(left, top + y); });
    } catch (...) {
      canvas_.FillBackground(left, top, file->Width(), file->Height());  // not a picture's part: the background
      throw;
    }
    CountColours(left, top, file->Width(), file->Height(), file->UsedColours());
  }

  // The colours of a picture just placed, for the palette of a result below 24 bits: those its
  // colour table gives its pixels when it has one, else those of its pixels on the canvas.
  void CountColours(int32_t left, int32_t top, int32_t w, int32_t h,
                    const std::optional<std::vector<imaging::RgbQuad>>& known = std::nullopt) {
    if (depth_ == imaging::OutputTrueColour || r_.reduction) return;
    if (known) return census_.Add(*known);
    for (int32_t y = 0; y < h && !census_.Overflowed(); ++y) census_.Add(canvas_.PixelAddress(left, top + y), w);
  }

  // Places the picture fitted to the common size and/or at the slider's size, scaled from the
  // picture itself in one step. A side that rounds to no pixels at all leaves a picture of nothing:
  // its other side still counts.
  void PlaceResized(const std::string& converted, bool reduced, float ratio) {
    const auto loaded = imaging::LoadBmpFile(converted, limits_);
    const auto [width, height] = PlacedSize(loaded->Width(), loaded->Height(), reduced, ratio);
    if (imaging::ExceedsPixelLimit(width, height, r_.maxPixels)) {
      throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, imaging::TooLargeDescription(width, height, r_.maxPixels));
    }
    if (width > INT32_MAX || height > INT32_MAX) imaging::Raise(imaging::ErrOverflow);
    const auto scaled = Scaled(*loaded, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const auto [left, top] = Place(scaled.get(), static_cast<int32_t>(width), static_cast<int32_t>(height));
    CountColours(left, top, static_cast<int32_t>(width), static_cast<int32_t>(height));
  }

  // Places a picture of w x h (drawn now when given, else left to the caller) and returns where
  // its top-left corner went.
  std::pair<int32_t, int32_t> Place(const Bitmap* picture, int32_t w, int32_t h) {
    if (EndsPart(canvas_.Width(), canvas_.Height(), placed_, w, h)) {
      WritePart();
      ReserveFrom(currentRow_);
    }
    int32_t left = 0, top = 0;
    if (packVertical_) {
      top = canvas_.Height();
      canvas_.PlaceVertically(picture, w, h);
    } else {
      left = canvas_.Width();
      canvas_.PlaceHorizontally(picture, w, h);
    }
    placed_.push_back({left, top, w, h});
    return {left, top};
  }

  int64_t Spacing(int32_t pictures) const { return arrangement_.Spacing(pictures); }
  bool Arranged() const { return arrangement_.IsOn(); }

  std::string PartName(const std::string& base) const {
    return base + "-" + std::to_string(parts_) + (outputExtension_.empty() ? "" : "." + outputExtension_);
  }

  // The canvas so far as the next numbered part; a canvas of no pixels is dropped, not counted.
  void WritePart() {
    if (canvas_.IsEmpty()) return ClearCanvas();
    ++parts_;
    WriteCanvas(PartName(outputBase_));
  }

  void WriteResult() {
    if (parts_ == 0) return WriteCanvas(outputFile_);
    WritePart();
  }

  // Writes the canvas at the job's depth and starts a new, empty one. Nothing is written for a
  // canvas on which no picture was placed. The file appears whole or not at all; once the first
  // numbered part is in place, an earlier whole result of the output name goes.
  void WriteCanvas(const std::string& path) {
    auto image = canvas_.Take();
    if (!image || !job_) return ClearCanvas();
    if (Arranged()) image = arrangement_.Arrange(std::move(image), placed_, packVertical_, canvas_);
    int64_t placedArea = 0;  // where the result has more pixels than its pictures, the background shows
    for (const PlacedPicture& p : placed_) placedArea += int64_t{p.w} * p.h;
    const bool backgroundShows = int64_t{image->Width()} * image->Height() > placedArea;
    imaging::cDIBSection dib;
    dib.Adopt(std::move(image));
    std::shared_ptr<imaging::cPalette> palette;
    if (r_.reduction == imaging::ReductionDiffuse) palette = FixedPaletteOf(depth_);
    if (!r_.reduction && depth_ != imaging::OutputTrueColour) palette = ResultPalette(census_, backgroundShows, r_.background, depth_, dib);
    ClearCanvas();
    const auto method = r_.reduction.value_or(imaging::ReductionNone);
    WriteWholeFile(path, *job_, [&](const std::string& temporary) {
      if (r_.format == converter::OutputFormat::Bmp) return imaging::cDIBSectionSave().Save(temporary, dib, palette, depth_, method);
      const auto indexed = imaging::cDIBSectionSave().Convert(dib, palette, depth_, method);
      if (depth_ != imaging::OutputTrueColour && !indexed) return false;
      const imaging::Bitmap* picture = indexed ? indexed.get() : dib.hDib();
      return picture && converter::WritePicture(temporary, *picture, r_.format, r_.quality, keptProfile_);
    });
    result_.written.push_back(path);
    if (path != outputFile_ && result_.written.size() == 1) app::DeleteFileForced(outputFile_, s_.pump);
  }

  void ClearCanvas() {
    canvas_.Clear();
    census_.Clear();
    placed_.clear();
  }

  const std::string outputFile_;
  const bool vertical_;
  const bool grid_;          // --columns: pictures packed stacked, laid out in a grid when written
  const bool packVertical_;  // how pictures go onto the canvas: stacked for a grid too, so that its
                             // laying out can give back each picture's rows once they are copied
  const JoinRequest& r_;
  JoinServices& s_;
  app::ErrorTrap trap_;
  imaging::BmpReadLimits limits_;
  std::optional<JobFolder> job_;
  std::string converterPath_, outputBase_, outputExtension_;
  std::string keptProfilePath_;       // the pictures' common profile, when the result keeps it
  std::vector<uint8_t> keptProfile_;
  bool converterTried_ = false;
  imaging::eOutputColourDepth depth_ = imaging::OutputTrueColour;
  int32_t parts_ = 0;
  Canvas canvas_{r_.largestFile, r_.background};
  ColourCensus census_;     // the colours of the pictures on the canvas
  const Arrangement arrangement_{r_.align, r_.gap, r_.margin, r_.columns, r_.background};
  std::vector<PlacedPicture> placed_;  // where the canvas holds each picture of the part
  int64_t fitAcross_ = 0;              // with --fit: the size across the direction; else 0
  std::set<std::pair<int32_t, std::string>> refused_;  // rows the probe reported, with their text
  struct Head {
    std::string source;
    converter::PictureHead head;
  };
  std::vector<std::optional<Head>> heads_;  // by row: what the probe read of each picture
  int32_t currentRow_ = 0;
  struct Ahead {
    int32_t row;
    std::string source;
    ConverterRun run;
  };
  std::deque<Ahead> ahead_;  // rows staged and converting, in row order
  static constexpr size_t kConversionsAhead = 2;
  static constexpr int32_t kLookAhead = 8;  // rows: how far past BMPs to look for the next conversion
  JoinResult result_;
};

}  // namespace

std::string ClosingMessage(const JoinResult& result) {
  const auto& files = result.written;
  if (result.stopped) return "Joining was stopped: nothing was written.";
  if (files.empty()) return "No result was written: no picture could be joined.";
  if (files.size() == 1) return "Done.";
  return "Done. The result was written in " + std::to_string(files.size()) + " parts: " + app::FileNameOf(files.front()) +
         " to " + app::FileNameOf(files.back()) + ".";
}

JoinResult JoinImages(const JoinRequest& request, JoinServices& services) {
  return JoinJob(request, services).Run();
}

}  // namespace join
