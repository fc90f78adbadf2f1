#pragma once
// What the imaging library needs from the desktop, as interfaces the window implements with Qt
// and tests implement with recorders. The library itself stays free of any toolkit.

#include <memory>
#include <string>

#include "Bitmap.h"

namespace imaging {

class MessageSeam {
 public:
  virtual ~MessageSeam() = default;
  // A plain message box with an OK button; returns when it is closed.
  virtual void ShowMessage(const std::string& text) = 0;
};

class ClipboardSeam {
 public:
  virtual ~ClipboardSeam() = default;
  // Opens the clipboard, empties it and hands it the bitmap. False when the clipboard could not be
  // opened or refused the bitmap; on success the clipboard owns it.
  virtual bool TakeBitmap(std::unique_ptr<Bitmap> bitmap) = 0;
};

class QuestionSeam {
 public:
  virtual ~QuestionSeam() = default;
  // A Yes/No question box; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Ends the program at once. Returns only where a test stands in for the program.
  virtual void EndProgram() = 0;
};

}  // namespace imaging
