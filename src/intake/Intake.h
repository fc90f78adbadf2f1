#pragma once
// The intake commands: files from the open dialog, a folder tree by extension, a drop, the samples.

#include <functional>
#include <string>
#include <vector>

#include "DialogSeams.h"
#include "EventPump.h"
#include "IntakeRows.h"
#include "SettingsStore.h"

namespace intake {

struct IntakeServices {
  Rows& rows;
  app::SettingsStore& settings;
  app::Dialogs& dialogs;
  app::UrlOpener& urls;
  app::EventPump& pump;
  std::function<void(bool)> setBusy;  // the hourglass on and off
  std::string dataFolder;
};

// "Add BMP File(s)".
void AddFiles(IntakeServices& s);
// The dialog's selection as rows: one file as it is; several with their separators collapsed.
// Empty, with `tooMany` set, when the selection passes the dialog's 30000 characters.
std::vector<std::string> RowsOfSelection(const std::vector<std::string>& paths, bool& tooMany);

// "Add All BMP File(s) In Folder".
void AddFolder(IntakeServices& s);

// A drop of local paths: files as they are, folders walked for every file.
void AddDropped(IntakeServices& s, const std::vector<std::string>& paths);

// The sample set: recorded once, scrambled, and loaded on request.
void RecordSampleList(IntakeServices& s);
void LoadSampleFiles(IntakeServices& s);
bool IsInList(const app::ImageList& rows, const std::string& path);
std::string ScrambleText(const std::string& text, const std::string& key, app::EventPump& pump);
std::string UnscrambleText(const std::string& text, const std::string& key, app::EventPump& pump);
inline constexpr const char* kScrambleKey = "marigold";

}  // namespace intake
