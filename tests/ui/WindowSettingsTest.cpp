// The window's settings, key by key: what is written, what is read back, and what a stored text
// that is not a value gives. The fixture Marnwick.ini was written by the window before its settings
// had a class of their own, as users have it.

#include "WindowSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "StartupServices.h"
#include "TestSupport.h"

namespace {

// Collects each error report's text instead of showing it, so a test can count the reports and
// check how each one begins.
struct RecordedReports : app::ErrorReportSeam {
  std::vector<std::string> texts;
  void ShowErrorReport(const std::string& text) override { texts.push_back(text); }
};

struct Loaded {
  WindowChoices choices;
  std::vector<std::string> reports;
};

// Loads through a fresh trap named "Form1" and "Form_Load"; these names come back in every
// report's text as "Form1.Form_Load", which BadStoredValuesKeepTheDefault checks. The reports are
// copied out before `reports` goes out of scope.
Loaded LoadFrom(app::SettingsStore& store) {
  RecordedReports reports;
  app::ErrorTrap trap(reports, "Form1", "Form_Load");
  Loaded loaded{WindowSettings(store).Load(trap), {}};
  loaded.reports = reports.texts;
  return loaded;
}

// Every value away from its default, with a name that is not ASCII.
WindowChoices Changed() {
  // Starts from the defaults and changes every field the earlier window stored. The commas are
  // sequence operators, so each line is just a run of assignments.
  WindowChoices c;
  c.sideBySide = false, c.stacked = true, c.fullSize = false, c.reducedSize = true, c.percent = 73;
  c.outputFolder = "/home/zo\xc3\xab/Bilder/Ausgabe/";
  c.align = join::Align::Center, c.gap = 12, c.columns = 3, c.background = {16, 32, 48}, c.sameSize = true;
  c.format = converter::OutputFormat::Webp;
  return c;
}

// Calls each save once, covering only the keys the earlier window wrote. Margin, preview, zoom and
// position are saved separately by the tests that need them.
void SaveAll(WindowSettings& settings, const WindowChoices& c) {
  settings.SaveDirection(c.sideBySide, c.stacked);
  settings.SaveSize(c.fullSize, c.reducedSize);
  settings.SavePercent(c.percent);
  settings.SaveOutputFolder(c.outputFolder);
  settings.SaveAlign(c.align);
  settings.SaveGap(c.gap);
  settings.SaveColumns(c.columns);
  settings.SaveBackground(c.background);
  settings.SaveSameSize(c.sameSize);
  settings.SaveFormat(c.format);
}

TEST(WindowSettings, EveryKeyRoundTrips) {
  // Each output format gets a fresh store, so nothing written in one pass can be read back in the
  // next.
  for (const auto format : {converter::OutputFormat::Bmp, converter::OutputFormat::Png, converter::OutputFormat::Jpeg,
                            converter::OutputFormat::Webp, converter::OutputFormat::Tiff}) {
    app::MemorySettingsStore store;
    WindowSettings settings(store);
    WindowChoices c = Changed();
    c.format = format;
    // Folds the format's number into 0 to 2, the range Align accepts (3 and -1 are refused below),
    // so the passes cover more than one alignment.
    c.align = static_cast<join::Align>(static_cast<int>(format) % 3);
    // 16383 is one below the 16384 that the Margin case in BadStoredValuesKeepTheDefault refuses.
    c.margin = 16383, c.preview = true, c.previewZoom = 6400;  // keys the earlier window did not have
    SaveAll(settings, c);
    settings.SaveMargin(c.margin);
    settings.SavePreview(c.preview);
    settings.SavePreviewZoom(c.previewZoom);
    // A negative left is kept, as for a window placed partly off a screen.
    settings.SaveWindowPosition({-40, 1200});
    const Loaded loaded = LoadFrom(store);
    EXPECT_TRUE(loaded.reports.empty());
    // The format's extension is printed so a failure shows which pass broke.
    EXPECT_EQ(loaded.choices, c) << converter::ExtensionOf(format);
    EXPECT_EQ(settings.WindowPosition(), QPoint(-40, 1200));
  }
  app::MemorySettingsStore store;
  // 171, 205 and 239 are ab, cd and ef in hexadecimal, written lowercase after a '#'.
  WindowSettings(store).SaveBackground({171, 205, 239});
  EXPECT_EQ(store.Get("Background"), "#abcdef");  // as the colour chooser's names are written
}

TEST(WindowSettings, AnEmptyStoreGivesTheDesign) {
  app::MemorySettingsStore store;
  const Loaded loaded = LoadFrom(store);
  WindowChoices expected;
  // With no Text1 key, the output folder falls back to the desktop folder instead of an empty
  // text.
  expected.outputFolder = app::GetDesktopFolder();
  EXPECT_EQ(loaded.choices, expected);
  EXPECT_TRUE(loaded.reports.empty());
  WindowSettings settings(store);
  EXPECT_EQ(settings.MaxPixels(), imaging::kDefaultMaxPixels);
  // WindowPosition gives an optional, so EXPECT_FALSE here means no position at all.
  EXPECT_FALSE(settings.WindowPosition());
  EXPECT_FALSE(settings.HasSampleList());
  EXPECT_EQ(settings.LastImportFolder(), "");
}

// The file the window wrote before: read back the same, and the same texts written for the same values.
TEST(WindowSettings, ASettingsFileOfTheEarlierWindow) {
  // The fixture is copied into a temporary directory so that saving through the store cannot
  // change the checked-in file.
  const testing_support::TempDir dir;
  const std::filesystem::path config = dir.Path() / "config";
  std::filesystem::create_directories(config);
  std::filesystem::copy_file(PW_UI_FIXTURES "/Marnwick.ini", config / "Marnwick.ini");
  const testing_support::ScopedEnvironment home("XDG_CONFIG_HOME", config.string());  // before the store's first use
  app::QtSettingsStore file;
  // ASSERT stops the test if the store resolved to some other file, so the checks that follow
  // never run against the wrong settings.
  ASSERT_EQ(file.FileName(), (config / "Marnwick.ini").string());

  const Loaded loaded = LoadFrom(file);
  EXPECT_TRUE(loaded.reports.empty());
  // The old file must load to the same choices that Changed builds.
  EXPECT_EQ(loaded.choices, Changed());
  WindowSettings settings(file);
  EXPECT_EQ(settings.MaxPixels(), 1000000);
  EXPECT_EQ(settings.WindowPosition(), QPoint(123, 45));
  EXPECT_TRUE(settings.HasSampleList());
  EXPECT_EQ(settings.LastImportFolder(), "/home/zo\xc3\xab/Bilder");

  app::MemorySettingsStore written;
  WindowSettings now(written);
  SaveAll(now, Changed());
  now.SaveWindowPosition({123, 45});
  now.SaveBrowsedFolder("/home/zo\xc3\xab/Bilder/Ausgabe");
  // Every text written today for the same values must equal the text in the old file under the
  // same key.
  for (const auto& [key, text] : written.values) EXPECT_EQ(file.Get(key), text) << key;
  // The count makes sure no key is dropped from what is written without the test noticing.
  EXPECT_EQ(written.values.size(), 15u);
}

// A stored text that is not a value of its key is reported and the key's default kept.
TEST(WindowSettings, BadStoredValuesKeepTheDefault) {
  const struct Case {
    const char* key;
    const char* text;
    const char* error;
  } cases[] = {
      {"Option1", "maybe", "Type mismatch"}, {"Option2", "", "Type mismatch"},
      {"Option7", "yes", "Type mismatch"},   {"Slider2", "lots", "Type mismatch"},
      {"Slider2", "", "Type mismatch"},      {"Slider2", "0", "Invalid property value"},
      {"Slider2", "101", "Invalid property value"}, {"Slider2", "3000000000", "Overflow"},
      {"Align", "3", "Invalid property value"}, {"Align", "-1", "Invalid property value"},
      {"Gap", "-1", "Invalid property value"},  {"Gap", "16384", "Invalid property value"},
      {"Columns", "0", "Invalid property value"}, {"Columns", "x", "Type mismatch"},
      {"Background", "plaid", "Invalid property value"}, {"Background", "#12345", "Invalid property value"},
      {"SameSize", "", "Type mismatch"},     {"SaveAs", "gif", "Invalid property value"},
      {"SaveAs", "jpg", "Invalid property value"},
      {"Margin", "16384", "Invalid property value"}, {"Preview", "maybe", "Type mismatch"},
      {"PreviewZoom", "24", "Invalid property value"},
  };
  for (const Case& c : cases) {
    app::MemorySettingsStore store;
    // Each case stores one bad key, so exactly one report is expected. Text1 is fixed to "/out/"
    // so that the expected choices do not depend on the desktop folder.
    store.values = {{c.key, c.text}, {"Text1", "/out/"}};
    const Loaded loaded = LoadFrom(store);
    WindowChoices expected;
    expected.outputFolder = "/out/";
    EXPECT_EQ(loaded.choices, expected) << c.key << "=" << c.text;
    ASSERT_EQ(loaded.reports.size(), 1u) << c.key << "=" << c.text;
    // rfind at position 0 is a starts-with check. Only the prefix up to "at line " is compared,
    // because the line number that follows is not fixed.
    EXPECT_EQ(loaded.reports[0].rfind(std::string(c.error) + "\r\nin Tilvane2021/08/31.Form1.Form_Load at line ", 0), 0u)
        << loaded.reports[0];
  }
}

// Texts other than the window's own that are values all the same.
TEST(WindowSettings, OtherSpellingsOfValues) {
  const struct Case {
    const char* key;
    const char* text;
    // Each case changes only the field its key controls, starting from the same expected choices.
    std::function<void(WindowChoices&)> expect;
  } cases[] = {
      {"Option1", "0", [](WindowChoices& c) { c.sideBySide = false; }},
      {"Option2", " TRUE ", [](WindowChoices& c) { c.stacked = true; }},
      {"Option7", "-1", [](WindowChoices& c) { c.reducedSize = true; }},
      {"Slider2", "72.5", [](WindowChoices& c) { c.percent = 72; }},  // ties to even
      {"Slider2", "73.5", [](WindowChoices& c) { c.percent = 74; }},
      {"Gap", "", [](WindowChoices&) {}},  // the arrangement's keys take an empty text as absent
      {"Background", "navy", [](WindowChoices& c) { c.background = {0, 0, 128}; }},
      {"SaveAs", "PNG", [](WindowChoices& c) { c.format = converter::OutputFormat::Png; }},
      {"Text1", "", [](WindowChoices& c) { c.outputFolder = ""; }},
  };
  for (const Case& c : cases) {
    app::MemorySettingsStore store;
    store.values = {{"Text1", "/out/"}};
    // Assigned after Text1, so the Text1 case replaces "/out/" with an empty folder.
    store.values[c.key] = c.text;
    WindowChoices expected;
    expected.outputFolder = "/out/";
    c.expect(expected);
    const Loaded loaded = LoadFrom(store);
    EXPECT_EQ(loaded.choices, expected) << c.key << "=" << c.text;
    EXPECT_TRUE(loaded.reports.empty()) << c.key << "=" << c.text;
  }
}

TEST(WindowSettings, MaxPixels) {
  const struct Case {
    const char* text;  // nullptr: absent
    // 0 never appears as a real limit, so it marks the cases that must be refused.
    int64_t limit;     // 0: refused with 380
  } cases[] = {{nullptr, imaging::kDefaultMaxPixels}, {"", imaging::kDefaultMaxPixels}, {"10", 10}, {" +10", 10},
               {"99999999999999999999", LLONG_MAX}, {"many", 0}, {"0", 0}, {"-5", 0}, {"10 ", 0}, {"1e6", 0}};
  for (const Case& c : cases) {
    app::MemorySettingsStore store;
    // nullptr leaves the key absent, while "" stores an empty text. Both give the default limit.
    if (c.text) store.values["MaxPixels"] = c.text;
    const WindowSettings settings(store);
    if (c.limit != 0) {
      EXPECT_EQ(settings.MaxPixels(), c.limit) << (c.text ? c.text : "absent");
      continue;
    }
    // A refused limit is not reported through a trap: MaxPixels throws imaging::RuntimeError, and
    // the number it carries is checked.
    try {
      settings.MaxPixels();
      ADD_FAILURE() << c.text << " was taken";
    } catch (const imaging::RuntimeError& error) {
      EXPECT_EQ(error.Number(), imaging::ErrInvalidPropertyValue) << c.text;
    }
  }
}

// A position is a convenience: anything but two numbers is no position, and never a report.
TEST(WindowSettings, WindowPosition) {
  const struct Case {
    const char *left, *top;
    std::optional<QPoint> position;
  } cases[] = {{"12", "34", QPoint(12, 34)}, {"12.5", "-3", QPoint(12, -3)}, {"12", nullptr, std::nullopt},
               {"", "34", std::nullopt},       {"left", "34", std::nullopt},   {"12", "9999999999", std::nullopt}};
  for (const Case& c : cases) {
    app::MemorySettingsStore store;
    if (c.left) store.values["WindowLeft"] = c.left;
    if (c.top) store.values["WindowTop"] = c.top;
    // A missing top is printed as "absent" so the failure message stays readable.
    EXPECT_EQ(WindowSettings(store).WindowPosition(), c.position) << c.left << "," << (c.top ? c.top : "absent");
  }
}

}  // namespace
