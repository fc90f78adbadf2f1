/*
 * Turns the user's picks into rows of the image list: files from the open dialog, every file of a
 * folder tree with one extension, dropped files and folders, and the recorded samples. Each step
 * runs inside an ErrorTrap, so a step that throws is handled there and the later steps still run.
 * The sample paths are kept in the settings joined with "|" and then scrambled against
 * kScrambleKey, and LoadSampleFiles undoes both steps in reverse order.
 */
#include "Intake.h"

#include <QString>
#include <QUrl>

#include "ErrorReport.h"
#include "FileHelpers.h"
#include "FolderWalk.h"
#include "PathRules.h"

namespace intake {

namespace {

constexpr size_t kSelectionLimit = 30000;  // characters of the open dialog's answer

// Characters, not bytes: a UTF-8 sequence counts once (bytes that are not UTF-8 count one each).
size_t CharactersOf(const std::string& text) {
  size_t count = 0;
  // A byte counts unless it is a UTF-8 continuation byte (10xxxxxx), so "é", the two bytes C3 A9,
  // counts as one.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// The open dialog's choices: BMP files first, as ever, then every picture the converter reads.
constexpr const char* kOpenFilter =
    "BMP Files (*.bmp);;"
    "All pictures (*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif *.tif *.tiff *.webp *.pbm *.pgm *.ppm *.pnm *.tga "
    "*.ico *.cur *.heic *.heif *.hif *.avif *.jxl);;"
    "All files (*)";

// The sample list keeps its paths apart with "|"; a "|" inside a path is written twice.
std::string JoinSampleList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& path : paths) {
    if (!list.empty()) list += '|';
    // Doubling turns the paths "a|b" and "c" into "a||b|c", which SplitSampleList reads back as
    // the same two paths.
    for (const char c : path) list += c == '|' ? std::string("||") : std::string(1, c);
  }
  return list;
}

std::vector<std::string> SplitSampleList(const std::string& list) {
  // Starts with one empty path, so an empty list gives one empty path rather than none; a lone "|"
  // opens the next path, and a pair "||" adds one "|" and is stepped over.
  std::vector<std::string> paths(1);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] != '|') {
      paths.back() += list[i];
    } else if (i + 1 < list.size() && list[i + 1] == '|') {
      paths.back() += '|';
      ++i;
    } else {
      paths.emplace_back();
    }
  }
  return paths;
}

}  // namespace

std::vector<std::string> RowsOfSelection(const std::vector<std::string>& paths, bool& tooMany) {
  tooMany = false;
  // A single path, or none, is given back untouched: it is neither measured nor collapsed.
  if (paths.size() <= 1) return paths;
  // The answer as the dialog gives it: the folder, then every name, each after a separator.
  const std::string folder = paths[0].substr(0, paths[0].rfind('/') + 1);
  // For "/p/" with "a.bmp" and "b.bmp": 3 + (1 + 5) + (1 + 5) = 15 characters; a total of 30000 or
  // more rejects the whole selection.
  size_t length = CharactersOf(folder);
  for (const std::string& path : paths) length += 1 + CharactersOf(app::FileNameOf(path));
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
  trap.Run([&] {
    chosen = s.dialogs.OpenFiles("Add File(s) - Hold Ctrl to select multiple files", kOpenFilter,
                                 s.settings.Get("LastFileFolder", ""));
  });
  if (!chosen.empty()) trap.Run([&] { s.settings.Set("LastFileFolder", chosen[0].substr(0, chosen[0].rfind('/') + 1)); });
  bool tooMany = false;
  const std::vector<std::string> rows = RowsOfSelection(chosen, tooMany);
  if (tooMany) {
    s.dialogs.ShowMessage("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
    return;
  }
  // Each row is appended in its own trap.Run, so an append that throws is handled by the trap and
  // the later rows are still tried.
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
  // An empty answer ends the command before anything is saved or walked, and an empty folder below
  // does the same.
  if (extension.empty()) return;
  trap.Run([&] { s.settings.Set("Extension", extension); });
  trap.Run([&] { folder = s.dialogs.BrowseForFolder("Please select folder:", s.settings.Get("LastFolder", "")); });
  if (folder.empty()) return;
  trap.Run([&] { s.settings.Set("LastFolder", folder); });
  // Busy is switched off in its own step, so that step still runs when the walk in the step before
  // throws.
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
      // A folder is walked with "*.*", which MatchesPattern takes as every name.
      for (const std::string& row : FilesOfTree(path, "*.*", s.pump, s.dialogs)) s.rows.Append(row);
    });
  }
}

std::string ScrambleText(const std::string& text, const std::string& key, app::EventPump& pump) {
  std::string out(text.size(), '\0');
  for (size_t j = 0; j < text.size(); ++j) {
    pump.ProcessEvents();
    // Example: text byte 200 with key byte 100 gives 300, folded to 45 by taking off 255;
    // UnscrambleText turns 45 - 100 = -55 back into 200 by adding 255.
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
  std::vector<std::string> paths;
  for (const std::string& name : ListFiles(folder, "*.*")) paths.push_back(folder + name);
  // The setting holds every file of the Samples folder as listed at the time of the call, joined
  // and then scrambled.
  s.settings.Set("Snapshot", ScrambleText(JoinSampleList(paths), kScrambleKey, s.pump));
}

bool IsInList(const app::ImageList& rows, const std::string& path) {
  bool found = false;
  // Rows are numbered from 1 to Count.
  for (int32_t row = 1; row <= rows.Count(); ++row) found = found || rows.RowText(row) == path;
  return found;
}

void LoadSampleFiles(IntakeServices& s) {
  app::ErrorTrap trap(s.dialogs, "Form1", "PushButton7_Click");
  trap.Run([&] {
    const std::string list = UnscrambleText(s.settings.Get("Snapshot", ""), kScrambleKey, s.pump);
    for (const std::string& path : SplitSampleList(list)) {
      // Paths that no longer exist or are already listed are skipped, so loading twice adds
      // nothing new.
      if (app::FileExists(path) && !IsInList(s.rows, path)) s.rows.Append(path);
    }
    if (s.dialogs.AskYesNo("Would you like this software to open the folder where these sample files are stored (so "
                           "that you can view them before working with them)?")) {
      // An address made from the path, so "#", "?" or "%" in it stay part of the folder's name.
      s.urls.Open(QUrl::fromLocalFile(QString::fromStdString(s.dataFolder + "/Samples/")).toString(QUrl::FullyEncoded).toStdString());
    }
  });
}

}  // namespace intake
