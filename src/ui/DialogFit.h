#pragma once
// Fits the program's message boxes and its text prompt to their text and title: a long text wraps
// at a readable width, a short one keeps its line, and the window manager has room for the title.

class QInputDialog;
class QMessageBox;
class QWidget;

// The width a window needs so that the window manager shows its whole title: the title's text and
// the title bar's buttons beside it (at most 600 pixels).
int TitleWidthNeeded(const QWidget& window);

// Call once the box has its title and text, before it is shown.
void FitMessageBox(QMessageBox& box);

// Call once the dialog has its title and label text, before it is shown.
void FitPrompt(QInputDialog& dialog);
