#pragma once
// The window's part of the settings group: every key it reads or writes, its type, its default and
// the rules for a stored text that is not a value of its type. The keys and texts are those users
// have in their settings files (Marnwick.ini, group "Pictoweave"): never rename them. The folder
// import's own keys (LastFileFolder, Extension, and writing LastFolder and Snapshot) belong to the
// intake.

#include <QPoint>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Colour.h"
#include "ErrorReport.h"
#include "JoinRequest.h"
#include "SettingsStore.h"

// The values the window shows, with the design's defaults. A stored file may hold both options of
// a frame, or neither: the window shows them so.
struct WindowChoices {
  bool sideBySide = true, stacked = false;  // Option1, Option2
  bool fullSize = true, reducedSize = false;  // Option6, Option7
  int32_t percent = 40;  // Slider2: of the reduced size
  std::string outputFolder;  // Text1; absent: the desktop folder (app::GetDesktopFolder)
  join::Align align = join::Align::Start;  // Align: 0, 1, 2
  int32_t gap = 0;  // Gap, in pixels
  int32_t columns = 1;  // Columns: 1 is no grid
  imaging::Colour background = imaging::kDefaultBackground;  // Background: "#rrggbb" or a colour's name
  bool sameSize = false;  // SameSize
  converter::OutputFormat format = converter::OutputFormat::Bmp;  // SaveAs: "bmp", "png", "jpeg", "webp", "tiff"
  int32_t margin = 0;  // Margin, in pixels: around the whole result
  bool preview = false;  // Preview: the panel shows
  int32_t previewZoom = 100;  // PreviewZoom: in percent of the size that shows the whole result

  friend bool operator==(const WindowChoices&, const WindowChoices&) = default;
};

struct WholeRange {
  int32_t least, most;
};
inline constexpr WholeRange kPercentRange{1, 100}, kGapRange{0, 16383}, kColumnsRange{1, 999};
inline constexpr WholeRange kMarginRange{0, 16383}, kPreviewZoomRange{25, 6400};
// The formats offered, in the order of converter::OutputFormat, as the window names them.
inline constexpr std::array<const char*, 5> kFormatNames{"BMP", "PNG", "JPEG", "WebP", "TIFF"};

class WindowSettings {
 public:
  explicit WindowSettings(app::SettingsStore& store) : store_(store) {}

  // Every value the window shows, each in a step of `trap`: a stored text that is not a value of
  // its key is reported there (Type mismatch 13, Overflow 6, Invalid property value 380, or Path
  // not found 76 when there is no desktop folder to default to) and the default kept.
  WindowChoices Load(app::ErrorTrap& trap) const;

  // Each change is written at once.
  void SaveDirection(bool sideBySide, bool stacked);
  void SaveSize(bool fullSize, bool reducedSize);
  void SavePercent(int32_t percent);
  void SaveOutputFolder(const std::string& folder);
  void SaveAlign(join::Align align);
  void SaveGap(int32_t gap);
  void SaveColumns(int32_t columns);
  void SaveBackground(imaging::Colour colour);
  void SaveSameSize(bool sameSize);
  void SaveFormat(converter::OutputFormat format);
  void SaveMargin(int32_t margin);
  void SavePreview(bool shown);
  void SavePreviewZoom(int32_t percent);

  // "MaxPixels", written by hand only, read at each join so an edit counts at once: the most pixels
  // an input may claim. Absent or empty: the default; not a positive whole number: 380.
  int64_t MaxPixels() const;

  // Where the window was ("WindowLeft", "WindowTop"); nothing when either is absent or not a number.
  std::optional<QPoint> WindowPosition() const;
  void SaveWindowPosition(QPoint topLeft);

  // Whether the sample list was recorded ("Snapshot" not empty).
  bool HasSampleList() const;
  // Where browsing for the output folder starts: the folder import's last folder ("LastFolder").
  std::string LastImportFolder() const;
  // The folder the output browse chose, as the dialog gave it ("LastFolderDot").
  void SaveBrowsedFolder(const std::string& folder);

 private:
  app::SettingsStore& store_;
};
