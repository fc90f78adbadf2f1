#include "JoinJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "CellSource.h"
#include "FileHelpers.h"
#include "FixedTables.h"
#include "HeaderProbe.h"
#include "JoinInputs.h"
#include "KeptProfile.h"
#include "PartComposer.h"
#include "PictureSource.h"
#include "ResultFile.h"
#include "ResultPalette.h"
#include "ResultSeries.h"
#include "ResultWriter.h"
#include "RuntimeError.h"
#include "WorkFolder.h"

namespace join {

namespace {

// Pictures held in memory (decoded or scaled whole) beyond this go to the job's folder while
// their part waits for its other pictures.
constexpr size_t kHeldBudget = size_t{24} << 20;
// Rows past BMPs to look for the next picture to convert ahead.
constexpr int32_t kLookAhead = 8;

// The part being drawn: its plan, the drawing and, once opened, the file it goes to.
struct OpenPart {
  PlannedPart part;
  std::unique_ptr<PartComposer> composer;
  std::unique_ptr<PendingResult> pending;
  std::unique_ptr<ResultWriter> writer;
};

class JoinJob {
 public:
  JoinJob(const JoinRequest& request, JoinServices& services)
      : r_(request), s_(services), trap_(services.reports, "modJoinImages", "JoinImages") {
    limits_.maxPixels = request.maxPixels;
    rules_ = RulesOf(request);
  }

  JoinResult Run() {
    trap_.Run([&] { job_.emplace(); });
    ProbeAll();
    if (job_) {
      series_.emplace(r_.output, *job_);
      source_.emplace(*job_, PictureSource::Settings{r_.maxPixels, r_.background, keptProfilePath_}, s_.pump);
    }
    Replan();
    const int32_t rows = static_cast<int32_t>(rows_.size()) - 1;
    for (int32_t row = 1; row <= rows && !result_.stopped && !failed_; ++row) {
      result_.stopped = s_.options.StopRequested();
      if (!result_.stopped) JoinRow(row);
    }
    if (!result_.stopped && !failed_) FinishPart(true);
    open_.reset();
    sources_.clear();
    if (!result_.stopped && !failed_) PutSeriesInPlace();
    series_.reset();  // what was not put in place goes: a stopped or failed join replaces nothing
    source_.reset();
    job_.reset();  // the job's folder goes, with everything in it
    result_.failed = failed_;
    trap_.Run([&] { s_.progress.Placing(0); });
    return result_;
  }

 private:
  // Every picture's headers, before anything else; the depth, the fit and how rows are drawn follow.
  void ProbeAll() {
    ListProbe probe = ProbeList(r_, s_, trap_);
    rows_ = std::move(probe.rows);
    pictures_ = std::move(probe.pictures);
    bitsPerPixel_ = probe.bitsPerPixel;
    rules_.fitAcross = FitAcross(pictures_, r_.fit, r_.vertical);
    streams_ = bitsPerPixel_ == 24 || r_.reduction.has_value();
    trap_.Run([&] { KeepCommonProfile(probe.profiles); });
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

  // The plan of the pictures from the current part on; the parts before are written.
  void Replan() {
    plan_ = MakePlan({pictures_.begin() + static_cast<ptrdiff_t>(planFrom_), pictures_.end()}, rules_);
  }

  PlanPicture* PictureOf(int32_t row) {
    for (size_t i = planFrom_; i < pictures_.size(); ++i) {
      if (pictures_[i].row == row) return &pictures_[i];
    }
    return nullptr;
  }

  // The size options as they are for this row: when the user changed them, this row and the ones
  // after it are planned anew.
  void ReadSizeOptions(int32_t row) {
    if (r_.optionsFixed) return;
    bool reduced = false;
    int32_t percent = 100;
    trap_.Run([&] { reduced = s_.options.Reduced(), percent = s_.options.Percent(); });
    const PlanPicture* picture = PictureOf(row);
    if (!picture || (picture->reduced == reduced && picture->percent == percent)) return;
    for (size_t i = static_cast<size_t>(picture - pictures_.data()); i < pictures_.size(); ++i) {
      pictures_[i].reduced = reduced, pictures_[i].percent = percent;
    }
    Replan();
  }

  // The row's picture no longer takes part (it could not be read): the rest is planned without it.
  void Drop(int32_t row) {
    const PlanPicture* picture = PictureOf(row);
    if (!picture) return;
    pictures_.erase(pictures_.begin() + (picture - pictures_.data()));
    Replan();
  }

  void ShowProgress(int32_t row, const std::string& source) {
    trap_.Run([&] {
      s_.progress.SetValue(static_cast<double>(row) / s_.images.Count() * 100);
      s_.progress.SetText("Processing: " + app::FileNameOf(source));
      s_.progress.Placing(row);
      s_.pump.ProcessEvents();
    });
  }

  void JoinRow(int32_t row) {
    const ListRow& r = rows_[static_cast<size_t>(row)];
    ShowProgress(row, r.source);
    if (!r.head || !job_ || !source_) return;
    ReadSizeOptions(row);
    if (ReportIfLeftOut(row)) return;
    std::string bmp;
    bool converted = false;
    const bool taken = PictureStep(r.source, [&] { bmp = source_->Take(row, r.source, *r.head, converted); });
    if (failed_) return;
    PrepareAhead(row);
    if (!taken) return Drop(row);
    const bool placed = PictureStep(r.source, [&] { Place(row, bmp, converted); });
    if (failed_) return;
    if (!placed) sources_.erase(row);
    if (converted && !sources_.count(row)) app::DeleteFileForced(bmp, s_.pump);  // else its source removes it
    if (!placed) {
      Drop(row);
      SyncOpenPart();
      return;
    }
    // What fails here is the result's (its file cannot be made or written), not the picture's: it
    // is reported once, and the join ends.
    if (streams_ && open_ && !ResultStep(OpenPartName(), [&] { DrawReady(); })) Fail();
  }

  // A step about one picture under the trap. Running out of memory or disk space is the machine's
  // failure, not the picture's: it is reported (naming the picture and the folder) and the join
  // ends, replacing nothing.
  bool PictureStep(const std::string& source, const std::function<void()>& step) {
    bool machine = false;
    const bool done = trap_.Run([&] {
      AboutPicture(source, [&] {
        try {
          step();
        } catch (...) {
          const int32_t number = app::AsRuntimeError(std::current_exception()).Number();
          machine = number == imaging::ErrOutOfMemory || number == imaging::ErrDiskFull;
          throw;
        }
      });
    });
    if (machine) Fail();
    return done;
  }

  // A step about the result's part `part`: an error that names nothing ("Out of memory") is said
  // of it; those that name their file or folder stay as they are.
  bool ResultStep(const std::string& part, const std::function<void()>& step) {
    return trap_.Run([&] {
      try {
        step();
      } catch (...) {
        const imaging::RuntimeError error = app::AsRuntimeError(std::current_exception());
        if (error.Description() != imaging::StandardDescription(error.Number())) throw error;
        throw imaging::RuntimeError(error.Number(), error.Source(), part + ": " + error.Description());
      }
    });
  }

  // The name of the part being drawn, as far as it is known: the first is the output's own name
  // until a second follows.
  std::string OpenPartName() const { return parts_ == 0 ? r_.output : PartPath(r_.output, parts_ + 1); }

  void Fail() {
    failed_ = true;
    open_.reset();
  }

  // A picture the plan cannot place is reported when its turn comes, and the join goes on.
  bool ReportIfLeftOut(int32_t row) {
    const auto left = std::find_if(plan_.leftOut.begin(), plan_.leftOut.end(), [&](const LeftOut& l) { return l.row == row; });
    if (left == plan_.leftOut.end()) return false;
    const std::string why = left->why;
    trap_.Run([&] {
      AboutPicture(rows_[static_cast<size_t>(row)].source, [&] { throw imaging::RuntimeError(imaging::ErrInvalidPicture, {}, why); });
    });
    return true;
  }

  // The row's picture into its cell. Its size is what its BMP says; when the headers told
  // otherwise (or nothing), the plan follows the picture.
  void Place(int32_t row, const std::string& bmp, bool converted) {
    PlanPicture* picture = PictureOf(row);
    if (!picture) return;
    const imaging::BmpInfo info = imaging::ReadBmpInfo(bmp);  // the size it is read at
    if (picture->width != info.width || picture->height != info.height) {
      picture->width = info.width, picture->height = info.height;
      Replan();
      if (ReportIfLeftOut(row)) return;
    }
    size_t part = 0, cell = 0;
    if (!Locate(row, part, cell)) return;
    for (; part > 0; --part) NextPart();
    SyncOpenPart();
    const PlacedCell& c = open_->part.cells[cell];
    std::unique_ptr<CellSource> source = OpenCellSource(bmp, info, converted, c.w, c.h, limits_);
    if (source->HeldBytes() > 0 && HeldBytes() + source->HeldBytes() > kHeldBudget) {
      source = SpillToFile(static_cast<const HeldCellSource&>(*source), job_->Path() + "/held-" + std::to_string(row) + ".bmp");
    }
    CellSource* pixels = source.get();
    sources_[row] = std::move(source);
    open_->composer->SetSource(cell, pixels);
  }

  bool Locate(int32_t row, size_t& part, size_t& cell) const {
    for (part = 0; part < plan_.parts.size(); ++part) {
      const auto& cells = plan_.parts[part].cells;
      for (cell = 0; cell < cells.size(); ++cell) {
        if (cells[cell].row == row) return true;
      }
    }
    return false;
  }

  size_t HeldBytes() const {
    size_t held = 0;
    for (const auto& [row, source] : sources_) held += source->HeldBytes();
    return held;
  }

  // Keeps up to PictureSource::kAhead conversions of the rows after this one under way, so that
  // they run while this row is placed (BMPs need none).
  void PrepareAhead(int32_t row) {
    const int32_t rows = static_cast<int32_t>(rows_.size()) - 1;
    for (int32_t next = std::max(row, source_->LastPrepared()) + 1; next <= rows && next <= row + kLookAhead && source_->HasRoom(); ++next) {
      const ListRow& r = rows_[static_cast<size_t>(next)];
      const bool leftOut = std::any_of(plan_.leftOut.begin(), plan_.leftOut.end(), [&](const LeftOut& l) { return l.row == next; });
      if (r.head && !leftOut) source_->Prepare(next, r.source, *r.head);
    }
  }

  // The open part follows the plan's first part. When the plan changed under rows already drawn
  // (the size options changed, or a picture failed), the part is drawn anew.
  void SyncOpenPart() {
    if (plan_.parts.empty()) return open_.reset();
    const PlannedPart& planned = plan_.parts.front();
    if (open_ && open_->part.cells == planned.cells && open_->part.width == planned.width && open_->part.height == planned.height) return;
    open_ = std::make_unique<OpenPart>();
    open_->part = planned;
    open_->composer = std::make_unique<PartComposer>(open_->part, r_.background);
    for (size_t i = 0; i < open_->part.cells.size(); ++i) {
      const auto found = sources_.find(open_->part.cells[i].row);
      if (found != sources_.end()) open_->composer->SetSource(i, found->second.get());
    }
  }

  // The file of the open part, once its colour table is known.
  void OpenWriter(OpenPart& open, const std::vector<imaging::RgbQuad>& table) {
    ResultForm form;
    form.format = r_.format;
    form.quality = r_.quality;
    form.bitsPerPixel = bitsPerPixel_;
    form.table = table;
    form.profile = keptProfile_;
    if (r_.reduction == imaging::ReductionDiffuse || r_.reduction == imaging::ReductionAuto) form.diffused = r_.reduction;
    open.pending = std::make_unique<PendingResult>(r_.output, *job_);
    open.writer = OpenResultWriter(open.pending->Temporary(), open.part.width, open.part.height, form);
  }

  // With the colours known from the start, rows are drawn as soon as their pictures are in.
  void DrawReady() {
    if (!open_->writer) {
      const std::vector<imaging::RgbQuad> table = TableKnownBeforehand();
      open_->composer->UseTable(table);
      OpenWriter(*open_, table);
    }
    open_->composer->DrawTo(open_->composer->ReadyUpTo(), *open_->writer);
  }

  std::vector<imaging::RgbQuad> TableKnownBeforehand() const {
    if (bitsPerPixel_ == 24 || r_.reduction != imaging::ReductionNone) return {};
    return imaging::TableOf(imaging::FixedTableOf(DepthOfBits(bitsPerPixel_)), size_t{1} << bitsPerPixel_);
  }

  // The first part of the plan is complete (a picture of the next has come): it is written, and the
  // plan goes on from the next.
  void NextPart() {
    FinishPart(false);
    planFrom_ = 0;
    const int32_t next = plan_.parts.size() > 1 ? plan_.parts[1].cells.front().row : 0;
    while (planFrom_ < pictures_.size() && pictures_[planFrom_].row != next) ++planFrom_;
    Replan();
  }

  // Draws what is left of the open part and adds it to the series: under the output's own name
  // when it is the only one, else as the next numbered part. A part that cannot be written ends
  // the join.
  void FinishPart(bool last) {
    SyncOpenPart();
    std::unique_ptr<OpenPart> open = std::move(open_);
    if (!open || !job_ || failed_) return;
    const std::string path = last && parts_ == 0 ? r_.output : PartPath(r_.output, ++parts_);
    const bool written = ResultStep(path, [&] {
      if (!open->writer) {
        std::vector<CellSource*> sources;
        for (const PlacedCell& c : open->part.cells) sources.push_back(sources_.at(c.row).get());
        const auto table = PartTable(bitsPerPixel_, r_.reduction, open->part, sources, *open->composer, r_.background);
        open->composer->UseTable(table);
        OpenWriter(*open, table);
      }
      open->composer->DrawTo(open->part.height, *open->writer);
      open->pending->RenameTo(path);
      errno = 0;
      open->pending->Check(open->writer->Finish());
      open->writer.reset();
      series_->Add(std::move(open->pending));
    });
    sources_.clear();
    if (!written) Fail();
  }

  // The whole series in place of the earlier one.
  void PutSeriesInPlace() {
    if (!series_ || series_->Empty()) return;
    SeriesOutcome outcome;
    if (!trap_.Run([&] { outcome = series_->Commit(); })) return Fail();
    result_.written = std::move(outcome.written);
    result_.replaced = std::move(outcome.removed);
  }

  const JoinRequest& r_;
  JoinServices& s_;
  app::ErrorTrap trap_;
  PlanRules rules_;
  imaging::BmpReadLimits limits_;
  std::optional<JobFolder> job_;
  std::optional<ResultSeries> series_;  // the parts written so far, under temporary names
  std::optional<PictureSource> source_;
  std::string keptProfilePath_;  // the pictures' common profile, when the result keeps it
  std::vector<uint8_t> keptProfile_;
  int bitsPerPixel_ = 24;
  bool streams_ = true;  // the colours are known before the pictures are read: rows go as they come
  bool failed_ = false;  // the result could not be written: the join ends
  std::vector<ListRow> rows_;  // by row, from 1
  std::vector<PlanPicture> pictures_;  // the rows that take part, in order
  size_t planFrom_ = 0;                // where in pictures_ the open part begins
  JoinPlan plan_;
  std::unique_ptr<OpenPart> open_;
  std::map<int32_t, std::unique_ptr<CellSource>> sources_;  // by row: the pictures of the open part
  int32_t parts_ = 0;
  JoinResult result_;
};

}  // namespace

JoinResult JoinImages(const JoinRequest& request, JoinServices& services) { return JoinJob(request, services).Run(); }

}  // namespace join
