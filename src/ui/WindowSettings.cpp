/*
 * Carries the window's choices between the settings store and the window as text. Load reads every
 * key in its own step of an ErrorTrap, so a stored text that fails to parse is reported, that
 * field keeps its WindowChoices default, and the keys after it still load. Each Save method writes
 * its keys at once. Numbers are written in decimal, booleans through app::BooleanText, colours as
 * "#rrggbb" and formats as their lowercase kFormatNames entry, so Load reads back exactly what the
 * saves write. MaxPixels, the window position and the folder keys are read or written apart from
 * Load.
 */
#include "WindowSettings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "StartupServices.h"

namespace {

namespace key {
// These strings are the names already held in stored settings. If one changes, Load finds the old
// value absent and silently falls back to the default.
constexpr const char* kSideBySide = "Option1";
constexpr const char* kStacked = "Option2";
constexpr const char* kFullSize = "Option6";
constexpr const char* kReducedSize = "Option7";
constexpr const char* kPercent = "Slider2";
constexpr const char* kOutputFolder = "Text1";
constexpr const char* kAlign = "Align";
constexpr const char* kGap = "Gap";
constexpr const char* kColumns = "Columns";
constexpr const char* kBackground = "Background";
constexpr const char* kSameSize = "SameSize";
constexpr const char* kFormat = "SaveAs";
constexpr const char* kMargin = "Margin";
constexpr const char* kPreview = "Preview";
constexpr const char* kPreviewZoom = "PreviewZoom";
constexpr const char* kMaxPixels = "MaxPixels";
constexpr const char* kWindowLeft = "WindowLeft";
constexpr const char* kWindowTop = "WindowTop";
constexpr const char* kSampleList = "Snapshot";
constexpr const char* kLastImportFolder = "LastFolder";
constexpr const char* kBrowsedFolder = "LastFolderDot";
}  // namespace key

// Only stored Align numbers 0 to 2 are accepted, and they are checked before the cast to
// join::Align, so Load never casts a number outside that range.
constexpr WholeRange kAlignRange{0, 2};

// Being noreturn lets FormatNamed end with this call and no return statement.
[[noreturn]] void RaiseInvalid() { imaging::Raise(imaging::ErrInvalidPropertyValue); }

// Parsing errors from app::WholeNumberFromText pass through unchanged. Only the inclusive range
// check raises 380: with kPercentRange {1, 100}, "100" passes and "101" raises.
int32_t WholeNumberWithin(const std::string& text, WholeRange range) {
  const int32_t value = app::WholeNumberFromText(text);
  if (value < range.least || value > range.most) RaiseInvalid();
  return value;
}

// Compares the whole text without regard to case. "webp" matches "WebP". "png " fails because the
// name ends at 3 while the text has 4 characters. "PN" fails because the text runs out before the
// name does.
bool SameLetters(const std::string& text, const char* name) {
  size_t i = 0;
  for (; name[i] != '\0'; ++i) {
    if (i == text.size() || std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(name[i])) return false;
  }
  return i == text.size();
}

// One of kFormatNames in any case; 380 for anything else ("jpg" too: the window never wrote it).
converter::OutputFormat FormatNamed(const std::string& text) {
  // The index becomes the format, which relies on kFormatNames being in the order of
  // converter::OutputFormat.
  for (size_t i = 0; i < kFormatNames.size(); ++i) {
    if (SameLetters(text, kFormatNames[i])) return static_cast<converter::OutputFormat>(i);
  }
  RaiseInvalid();
}

// Lowercasing makes Jpeg save as "jpeg", which FormatNamed reads back through its case-blind
// match.
std::string FormatText(converter::OutputFormat format) {
  std::string name = kFormatNames[static_cast<size_t>(format)];
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// Any text that imaging::ColourNamed does not accept becomes 380 here.
imaging::Colour ColourFrom(const std::string& text) {
  const auto colour = imaging::ColourNamed(text);
  if (!colour) RaiseInvalid();
  return *colour;
}

std::string ColourText(imaging::Colour colour) {
  char text[8];
  // For example, {16, 32, 48} is written as "#102030". The 8-byte buffer holds those 7 characters
  // and the terminator.
  std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return text;
}

}  // namespace

// Today's order of reading, one step per key. The arrangement's keys count an empty text as absent;
// the options, the percent and the same size do not (an empty text is Type mismatch).
WindowChoices WindowSettings::Load(app::ErrorTrap& trap) const {
  WindowChoices c;
  auto stored = [this](const char* name) { return store_.Get(name); };
  // An empty text becomes absent here, so the field keeps its default and nothing is reported.
  auto given = [this](const char* name) {
    auto text = store_.Get(name);
    return text && !text->empty() ? text : std::nullopt;
  };
  // Each key gets its own trap.Run. A throw inside one step is reported and leaves only that field
  // at its default, and the following steps still run.
  trap.Run([&] { if (auto t = stored(key::kSideBySide)) c.sideBySide = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = stored(key::kStacked)) c.stacked = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = stored(key::kFullSize)) c.fullSize = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = stored(key::kReducedSize)) c.reducedSize = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = stored(key::kPercent)) c.percent = WholeNumberWithin(*t, kPercentRange); });
  trap.Run([&] {
    const auto t = stored(key::kOutputFolder);
    // An empty stored Text1 is kept as an empty folder, since it is read with stored rather than
    // given. If GetDesktopFolder throws, outputFolder stays empty.
    c.outputFolder = t ? *t : app::GetDesktopFolder();
  });
  // The stored number is range-checked before the cast, so only 0, 1 or 2 become a join::Align.
  trap.Run([&] { if (auto t = given(key::kAlign)) c.align = static_cast<join::Align>(WholeNumberWithin(*t, kAlignRange)); });
  trap.Run([&] { if (auto t = given(key::kGap)) c.gap = WholeNumberWithin(*t, kGapRange); });
  trap.Run([&] { if (auto t = given(key::kColumns)) c.columns = WholeNumberWithin(*t, kColumnsRange); });
  trap.Run([&] { if (auto t = given(key::kBackground)) c.background = ColourFrom(*t); });
  trap.Run([&] { if (auto t = stored(key::kSameSize)) c.sameSize = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = given(key::kFormat)) c.format = FormatNamed(*t); });
  trap.Run([&] { if (auto t = given(key::kMargin)) c.margin = WholeNumberWithin(*t, kMarginRange); });
  trap.Run([&] { if (auto t = given(key::kPreview)) c.preview = app::BooleanFromText(*t); });
  trap.Run([&] { if (auto t = given(key::kPreviewZoom)) c.previewZoom = WholeNumberWithin(*t, kPreviewZoomRange); });
  return c;
}

// Both options are written as given, without forcing exactly one to be true. Load shows them the
// same way.
void WindowSettings::SaveDirection(bool sideBySide, bool stacked) {
  store_.Set(key::kSideBySide, app::BooleanText(sideBySide));
  store_.Set(key::kStacked, app::BooleanText(stacked));
}

void WindowSettings::SaveSize(bool fullSize, bool reducedSize) {
  store_.Set(key::kFullSize, app::BooleanText(fullSize));
  store_.Set(key::kReducedSize, app::BooleanText(reducedSize));
}

void WindowSettings::SavePercent(int32_t percent) { store_.Set(key::kPercent, std::to_string(percent)); }
void WindowSettings::SaveOutputFolder(const std::string& folder) { store_.Set(key::kOutputFolder, folder); }
void WindowSettings::SaveAlign(join::Align align) { store_.Set(key::kAlign, std::to_string(static_cast<int>(align))); }
void WindowSettings::SaveGap(int32_t gap) { store_.Set(key::kGap, std::to_string(gap)); }
void WindowSettings::SaveColumns(int32_t columns) { store_.Set(key::kColumns, std::to_string(columns)); }
void WindowSettings::SaveBackground(imaging::Colour colour) { store_.Set(key::kBackground, ColourText(colour)); }
void WindowSettings::SaveSameSize(bool sameSize) { store_.Set(key::kSameSize, app::BooleanText(sameSize)); }
void WindowSettings::SaveFormat(converter::OutputFormat format) { store_.Set(key::kFormat, FormatText(format)); }
void WindowSettings::SaveMargin(int32_t margin) { store_.Set(key::kMargin, std::to_string(margin)); }
void WindowSettings::SavePreview(bool shown) { store_.Set(key::kPreview, app::BooleanText(shown)); }
void WindowSettings::SavePreviewZoom(int32_t percent) { store_.Set(key::kPreviewZoom, std::to_string(percent)); }

// Read as ever: leading blanks and a sign allowed, nothing after the digits, a value past the
// range of 64 bits taken as the largest.
int64_t WindowSettings::MaxPixels() const {
  // Both an absent key and an empty text give the default limit.
  const std::string text = store_.Get(key::kMaxPixels, "");
  if (text.empty()) return imaging::kDefaultMaxPixels;
  char* end = nullptr;
  // strtoll skips leading blanks and accepts a sign. A value past 64 bits comes back as LLONG_MAX,
  // so "99999999999999999999" reads as the largest value.
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // A nonzero *end means characters followed the digits: "12x" raises 380, and so does an
  // all-blank text, since nothing is parsed. Zero and negative values raise 380 as well.
  if (*end != '\0' || value < 1) RaiseInvalid();
  return value;
}

std::optional<QPoint> WindowSettings::WindowPosition() const {
  try {
    // Both keys are required, and an empty text counts as missing.
    const std::string left = store_.Get(key::kWindowLeft, ""), top = store_.Get(key::kWindowTop, "");
    if (left.empty() || top.empty()) return std::nullopt;
    // WholeNumberFromText may throw imaging::RuntimeError. The catch below turns that into no
    // position.
    return QPoint(app::WholeNumberFromText(left), app::WholeNumberFromText(top));
  } catch (const imaging::RuntimeError&) {
    return std::nullopt;  // a position is only a convenience: a bad one is not worth a report
  }
}

void WindowSettings::SaveWindowPosition(QPoint topLeft) {
  store_.Set(key::kWindowLeft, std::to_string(topLeft.x()));
  store_.Set(key::kWindowTop, std::to_string(topLeft.y()));
}

// True only when "Snapshot" holds some text. Its content is never examined.
bool WindowSettings::HasSampleList() const { return !store_.Get(key::kSampleList, "").empty(); }
std::string WindowSettings::LastImportFolder() const { return store_.Get(key::kLastImportFolder, ""); }
void WindowSettings::SaveBrowsedFolder(const std::string& folder) { store_.Set(key::kBrowsedFolder, folder); }
