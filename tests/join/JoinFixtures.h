#pragma once
// Stand-ins for the window around the join, and picture files of every kind, made by the tests.

#include <cstdint>
#include <string>
#include <vector>

#include "ErrorReport.h"
#include "EventPump.h"
#include "JoinJob.h"
#include "TestSupport.h"

namespace join_testing {

using testing_support::Rgb;

class ListOfRows : public app::ImageList {
 public:
  std::vector<std::string> rows;
  int32_t Count() const override { return static_cast<int32_t>(rows.size()); }
  std::string RowText(int32_t row) const override { return rows.at(static_cast<size_t>(row - 1)); }
};

class Options : public join::JoinOptions {
 public:
  bool reduced = false;
  int32_t percent = 40;
  bool Reduced() const override { return reduced; }
  int32_t Percent() const override { return percent; }
};

class RecordingProgress : public join::ProgressDisplay {
 public:
  std::vector<double> values;
  std::vector<std::string> texts;
  void SetValue(double percent) override { values.push_back(percent); }
  void SetText(const std::string& text) override { texts.push_back(text); }
};

class RecordingReports : public app::ErrorReportSeam {
 public:
  std::vector<std::string> texts;
  void ShowErrorReport(const std::string& text) override { texts.push_back(text); }
};

class CountingPump : public app::EventPump {
 public:
  int rounds = 0;
  void ProcessEvents() override { ++rounds; }
};

// A join with recorders around it; Run joins the rows into `folder`/joined.bmp.
struct JoinHarness {
  ListOfRows list;
  Options options;
  RecordingProgress progress;
  RecordingReports reports;
  CountingPump pump;
  int64_t largestFile = INT32_MAX;
  int64_t maxPixels = imaging::kDefaultMaxPixels;
  std::optional<imaging::eColourReductionMethod> reduction;
  bool optionsFixed = false;
  int32_t margin = 0;
  join::JoinResult Run(const std::string& folder, bool vertical) {
    join::JoinRequest request;
    request.output = folder + "/joined.bmp";
    request.vertical = vertical;
    request.reduction = reduction;
    request.largestFile = largestFile;
    request.maxPixels = maxPixels;
    request.optionsFixed = optionsFixed;
    request.margin = margin;
    if (optionsFixed) request.reduced = options.reduced, request.percent = options.percent;
    join::JoinServices services{list, options, progress, reports, pump};
    return join::JoinImages(request, services);
  }
};

// A picture filled with one colour, or a pattern when `pattern` is set, written as a BMP of the depth
// (1, 4, 8, 24) through our writer, or 32 bits by hand.
void WriteBmp(const std::string& path, int width, int height, Rgb colour, int bits = 24);
// An indexed BMP (1, 4 or 8 bits) with its own colour table; `indices` row by row from the top.
void WriteIndexedBmp(const std::string& path, int width, int height, int bits, const std::vector<Rgb>& table,
                     const std::vector<int>& indices);
// Files of other formats: JPEG (with an EXIF orientation when not 1), PNG with an alpha channel,
// GIF, TIFF and WebP.
void WriteJpeg(const std::string& path, int width, int height, Rgb colour, int orientation = 1,
               Rgb corner = {0, 0, 0});
void WritePngWithAlpha(const std::string& path, int width, int height, Rgb colour, int alpha);
// A GIF with a global map of two colours; with `localColours`, its frame has a map of its own.
void WriteGif(const std::string& path, int width, int height, Rgb colour, int localColours = 0);
void WriteWithQt(const std::string& path, const char* format, int width, int height, Rgb colour);

// A program run as a user runs it, through the shell for its redirections (the test quotes the
// arguments): its exit status and what it printed.
struct Outcome {
  int status;
  std::string out, err;
};
Outcome RunProgram(const std::string& command, const testing_support::TempDir& dir);
std::string Quoted(const std::string& path);

// Colour of pixel (x, y) from the top left of a BMP file, read by Qt.
Rgb PixelInFile(const std::string& path, int x, int y);
int BitsPerPixelOf(const std::string& path);

}  // namespace join_testing
