#include "Intake.h"

#include "ErrorReport.h"
#include "FileHelpers.h"
#include "FolderWalk.h"
#include "PathRules.h"

namespace intake {

namespace {
constexpr size_t kSelectionLimit = 30000;  // characters of the open dialog's answer
}  // namespace

std::vector<std::string> RowsOfSelection(const std::vector<std::string>& paths, bool& tooMany) {
  tooMany = false;
  if (paths.size() <= 1) return paths;
  // The answer as the dialog gives it: the folder, then every name, each after a separator.
  const std::string folder = paths[0].substr(0, paths[0].rfind('/') + 1);
  size_t length = folder.size();
  for (const std::string& path : paths) length += 1 + app::FileNameOf(path).size();
  if (length >= kSelectionLimit) {
    tooMany = true;
    return {};
  }
  std::vector<std::string> rows;
  for (const std::string& path : paths) rows.push_back(CollapseSeparators(path));
  return rows;
}

void AddFiles(IntakeServices& s) {
  app::ErrorTrap trap(s.dialogs, "Form1", "PushButton1_Click");
  std::vector<std::string> chosen;
  trap.Run([&] { chosen = s.dialogs.OpenFiles("Add File(s) - Hold Ctrl to select multiple files", "BMP Files (*.bmp)"); });
  bool tooMany = false;
  const std::vector<std::string> rows = RowsOfSelection(chosen, tooMany);
  if (tooMany) {
    s.dialogs.ShowMessage("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    return;
  }
  for (const std::string& row : rows) trap.Run([&] { s.rows.Append(row); });
}

void AddFolder(IntakeServices& s) {
  app::ErrorTrap trap(s.dialogs, "Form1", "PushButton4_Click");
  std::string extension, folder;
  trap.Run([&] {
    extension = s.dialogs.Prompt(
        "Enter file extension to load:\r\r(* for all files, txt for all txt files, doc for all doc files, etc.)",
        s.settings.Get("Extension", "bmp"));
  });
  if (extension.empty()) return;
  trap.Run([&] { s.settings.Set("Extension", extension); });
  trap.Run([&] { folder = s.dialogs.BrowseForFolder("Please select folder:", s.settings.Get("LastFolder", "")); });
  if (folder.empty()) return;
  trap.Run([&] { s.settings.Set("LastFolder", folder); });
  trap.Run([&] { s.setBusy(true); });
  trap.Run([&] {
    for (const std::string& row : FilesOfTree(folder, "*." + extension, s.pump, s.dialogs)) s.rows.Append(row);
  });
  trap.Run([&] { s.setBusy(false); });
}

void AddDropped(IntakeServices& s, const std::vector<std::string>& paths) {
  app::ErrorTrap trap(s.dialogs, "Form1", "ListView1_OLEDragDrop");
  for (const std::string& path : paths) {
    trap.Run([&] {
      if (!app::FolderExists(path)) {
        s.rows.Append(path);  // a file, of any kind, as the drop gave it
        return;
      }
      for (const std::string& row : FilesOfTree(path, "*.*", s.pump, s.dialogs)) s.rows.Append(row);
    });
  }
}

std::string ScrambleText(const std::string& text, const std::string& key, app::EventPump& pump) {
  std::string out(text.size(), '\0');
  for (size_t j = 0; j < text.size(); ++j) {
    pump.ProcessEvents();
    int s = static_cast<unsigned char>(text[j]) + static_cast<unsigned char>(key[j % key.size()]);
    if (s >= 256) s -= 255;
    out[j] = static_cast<char>(s);
  }
  return out;
}

std::string UnscrambleText(const std::string& text, const std::string& key, app::EventPump& pump) {
  std::string out(text.size(), '\0');
  for (size_t j = 0; j < text.size(); ++j) {
    pump.ProcessEvents();
    int s = static_cast<unsigned char>(text[j]) - static_cast<unsigned char>(key[j % key.size()]);
    if (s <= 0) s += 255;
    out[j] = static_cast<char>(s);
  }
  return out;
}

void RecordSampleList(IntakeServices& s) {
  const std::string folder = s.dataFolder + "/Samples/";
  std::string list;
  for (const std::string& name : ListFiles(folder, "*.*")) list += folder + name + "|";
  if (!list.empty()) list.pop_back();
  s.settings.Set("Snapshot", ScrambleText(list, kScrambleKey, s.pump));
}

bool IsInList(const join::ImageList& rows, const std::string& path) {
  bool found = false;
  for (int32_t row = 1; row <= rows.Count(); ++row) found = found || rows.RowText(row) == path;
  return found;
}

void LoadSampleFiles(IntakeServices& s) {
  app::ErrorTrap trap(s.dialogs, "Form1", "PushButton7_Click");
  trap.Run([&] {
    const std::string list = UnscrambleText(s.settings.Get("Snapshot", ""), kScrambleKey, s.pump);
    size_t start = 0;
    for (;;) {
      const size_t bar = list.find('|', start);
      const std::string path = list.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      if (app::FileExists(path) && !IsInList(s.rows, path)) s.rows.Append(path);
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    if (s.dialogs.AskYesNo("Would you like this software to open the folder where these sample files are stored (so "
                           "that you can view them before working with them)?")) {
      s.urls.Open("file://" + s.dataFolder + "/Samples/");
    }
  });
}

}  // namespace intake
