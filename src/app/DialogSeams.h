#pragma once
// What the window's logic needs from the desktop: message boxes and dialogs, the random draw,
// opening an address, ending the program. Qt implements them in the program; tests script them.

#include <string>
#include <vector>

#include "ErrorReport.h"

namespace app {

class Dialogs : public ErrorReportSeam {
 public:
  // A message box with OK; the title is the application title when empty.
  virtual void ShowMessage(const std::string& text, const std::string& title = {}) = 0;
  // The folder-browse dialog, folders only; "" when cancelled.
  virtual std::string BrowseForFolder(const std::string& prompt, const std::string& startFolder) = 0;
  // A Yes/No question without an icon, titled with the application title; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A one-line text prompt with OK and Cancel; "" for Cancel.
  virtual std::string Prompt(const std::string& text, const std::string& initial) = 0;
  // Full paths of the files chosen in the open-file dialog (several may be chosen), in the dialog's
  // order; none when cancelled. `filter`: the dialog's choices of file types, separated by ";;",
  // the first chosen; the dialog opens in `startFolder` (the dialog's own choice when empty).
  virtual std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter,
                                             const std::string& startFolder) = 0;
  // A colour chooser opened at `initial` ("#rrggbb"); the chosen colour, or "" when cancelled.
  virtual std::string ChooseColour(const std::string& initial) = 0;
  // A message about a written result, with "Open" and "Show in Folder" beside OK; the button
  // pressed: "Open", "Show in Folder", or "" for OK.
  virtual std::string ShowResultMessage(const std::string& text) = 0;
};

class RandomDraw {
 public:
  virtual ~RandomDraw() = default;
  // A whole number from 1 to 100, each as likely.
  virtual int Draw1To100() = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens the address (a web page, a file, a folder) with the desktop's program for it; false when
  // nothing could open it.
  virtual bool Open(const std::string& address) = 0;
};

class ProgramEnd {
 public:
  virtual ~ProgramEnd() = default;
  // Ends the program at once; returns only where a test stands in for it.
  virtual void EndNow() = 0;
};

}  // namespace app
