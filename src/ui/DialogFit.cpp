#include "DialogFit.h"

#include <QFontMetrics>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <algorithm>

namespace {

// Qt's message box wraps a text wider than this; the prompt wraps at the same width, so that all
// the boxes read alike.
int ReadableWidth(const QWidget& window) {
  const QScreen* screen = window.screen();
  return screen ? std::min(screen->availableGeometry().width() / 2, 500) : 500;
}

// The width of the label's text on one line, each of its own lines unbroken.
int UnwrappedWidth(QLabel& label) {
  const bool wraps = label.wordWrap();
  label.setWordWrap(false);
  const int width = label.sizeHint().width();
  label.setWordWrap(wraps);
  return width;
}

}  // namespace

int TitleWidthNeeded(const QWidget& window) {
  const QFontMetrics metrics = window.fontMetrics();
  const int buttons = 6 * metrics.height();  // close, maximise, minimise and the window's icon
  return std::min(metrics.horizontalAdvance(window.windowTitle()) + buttons, 600);
}

// The box measures its text through the label's minimum width, and a minimum width set on the label
// stands in for the text's own: set below the text's width it cuts the text. So the label gets one
// only where the title is the wider of the two.
void FitMessageBox(QMessageBox& box) {
  box.ensurePolished();
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  if (!label) return;
  const int title = TitleWidthNeeded(box);
  label->setMinimumWidth(UnwrappedWidth(*label) < title ? title : 0);
}

// The input dialog keeps its label on one line however long; a long prompt wraps instead.
void FitPrompt(QInputDialog& dialog) {
  dialog.ensurePolished();
  auto* label = dialog.findChild<QLabel*>();
  if (!label) return;
  const int text = UnwrappedWidth(*label);
  const int readable = ReadableWidth(dialog);
  label->setWordWrap(text > readable);
  label->setMinimumWidth(std::max(std::min(text, readable), TitleWidthNeeded(dialog)));
}
