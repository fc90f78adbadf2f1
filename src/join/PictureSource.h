#pragma once
// Where the pictures of a list come from: what their headers say, and the BMP that shows each as
// viewers do. That is the file itself when our reader shows it as stored (no staging, no child
// process), else the converter's BMP, made in the job's folder from a staged copy. A few pictures
// to come are converted ahead, while the one in hand is placed; what they leave is removed.

#include <cstdint>
#include <deque>
#include <string>

#include "Codecs.h"
#include "Colour.h"
#include "ConverterRun.h"
#include "EventPump.h"
#include "WorkFolder.h"

namespace join {

// Checks that the path is a regular file and reads its headers (a HEIF or JPEG XL past `maxPixels`
// is refused there); raises naming what is wrong.
converter::PictureHead ProbeSource(const std::string& path, int64_t maxPixels);

class PictureSource {
 public:
  struct Settings {
    int64_t maxPixels = 0;
    imaging::Colour background = imaging::kDefaultBackground;
    std::string keptProfile;  // a file of the profile whose numbers pictures keep; empty: sRGB
  };
  PictureSource(JobFolder& job, Settings settings, app::EventPump& pump);
  ~PictureSource();  // conversions under way end, and what they made goes
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  // The BMP that shows the picture at `path`, row `row` of the list, whose probe said `head`.
  // `converted` tells whether it is the converter's (the caller removes it when done with it).
  // Raises with the converter's reason when the picture cannot be converted.
  std::string Take(int32_t row, const std::string& path, const converter::PictureHead& head, bool& converted);

  // Starts converting a row to come; it is taken up by that row's Take. A failure to start is left
  // for the row's own turn. At most kAhead rows convert at once.
  void Prepare(int32_t row, const std::string& path, const converter::PictureHead& head);
  bool HasRoom() const { return ahead_.size() < kAhead; }
  // The last row being converted ahead, or 0.
  int32_t LastPrepared() const { return ahead_.empty() ? 0 : ahead_.back().row; }
  // Conversions started for rows that are not taken up after all: they end, and their files go.
  void DropPrepared();

  static constexpr size_t kAhead = 2;

 private:
  ConverterRun Start(int32_t row, const std::string& path);
  const std::string& ConverterPath();
  void Remove(const ConverterRun& run, bool withResult);

  JobFolder& job_;
  Settings settings_;
  app::EventPump& pump_;
  std::string converterPath_;
  bool converterTried_ = false;
  struct Ahead {
    int32_t row;
    std::string path;
    ConverterRun run;
  };
  std::deque<Ahead> ahead_;  // in row order
};

}  // namespace join
