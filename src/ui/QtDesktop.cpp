/*
 * Puts the desktop seams into effect with Qt. Each dialog method builds a modal box or dialog on
 * `owner_`, fits it to its text, runs it and turns the answer into a bool or a string, where an
 * empty string means cancelled or nothing chosen. Shown texts have CR LF and lone CR made into
 * line breaks first, and plain messages also get their web addresses made into links. Paths chosen
 * in the file dialog are turned back into the bytes the file system knows them by. A random draw
 * seeded from the time of day, an event pump and an immediate end of the process complete the set.
 */
#include "QtDesktop.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <cstdlib>
#include <ctime>

#include "DialogFit.h"
#include "StartupServices.h"

QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  return shown;
}

namespace {

// Web addresses in a shown text become links that open in the browser.
void ShowAddressesAsLinks(QMessageBox& box, const QString& text) {
  // Built once, on first use. An address ends at whitespace, an angle bracket or a double quote.
  static const QRegularExpression address("(https?://[^\\s<>\"]+)");
  // A text without an address stays plain, so characters such as '<' show as written.
  if (!address.match(text).hasMatch()) return;
  // Escaping comes before the links are put in; otherwise the links' own markup would be escaped
  // too.
  QString html = text.toHtmlEscaped();
  html.replace(address, "<a href=\"\\1\">\\1</a>");  // Qt's replacement has groups, no whole match
  // Rich text ignores '\n', so each break the plain text had becomes <br>.
  html.replace('\n', "<br>");
  box.setTextFormat(Qt::RichText);
  box.setText(html);
  box.setTextInteractionFlags(Qt::TextBrowserInteraction);
}

}  // namespace

void QtDialogs::ShowErrorReport(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, app::kErrorReportTitle, ShownText(text), QMessageBox::Ok, owner_);
  FitMessageBox(box);
  box.exec();
}

void QtDialogs::ShowMessage(const std::string& text, const std::string& title) {
  const QString caption = QString::fromStdString(title.empty() ? app::AppTitle() : title);
  QMessageBox box(QMessageBox::NoIcon, caption, ShownText(text), QMessageBox::Ok, owner_);
  ShowAddressesAsLinks(box, ShownText(text));
  FitMessageBox(box);
  box.exec();
}

std::string QtDialogs::ChooseColour(const std::string& initial) {
  const QColor chosen = QColorDialog::getColor(QColor(QString::fromStdString(initial)), owner_);
  // A cancelled dialog gives an invalid colour, hence an empty string; otherwise the name is
  // "#rrggbb".
  return chosen.isValid() ? chosen.name().toStdString() : std::string();
}

std::string QtDialogs::ShowResultMessage(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(app::AppTitle()), ShownText(text), QMessageBox::Ok, owner_);
  QPushButton* open = box.addButton("&Open", QMessageBox::ActionRole);
  QPushButton* folder = box.addButton("Show in &Folder", QMessageBox::ActionRole);
  // Without this, Esc would have no plain answer among the buttons added for actions.
  box.setEscapeButton(QMessageBox::Ok);  // Esc and closing the box mean OK
  FitMessageBox(box);
  box.exec();
  // The buttons are told apart by pointer, and OK, Esc or closing the box give an empty string.
  if (box.clickedButton() == open) return "Open";
  if (box.clickedButton() == folder) return "Show in Folder";
  return {};
}

std::string QtDialogs::BrowseForFolder(const std::string& prompt, const std::string& startFolder) {
  return QFileDialog::getExistingDirectory(owner_, QString::fromStdString(prompt), QString::fromStdString(startFolder),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

bool QtDialogs::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(app::AppTitle()), ShownText(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  FitMessageBox(box);
  return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::Prompt(const std::string& text, const std::string& initial) {
  QInputDialog dialog(owner_);
  dialog.setWindowTitle(QString::fromStdString(app::AppTitle()));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setLabelText(ShownText(text));
  dialog.setTextValue(QString::fromStdString(initial));
  FitPrompt(dialog);
  return dialog.exec() == QDialog::Accepted ? dialog.textValue().toStdString() : std::string();
}

namespace {

// The bytes of a chosen file's path. The dialog gives text; a name that is not UTF-8 does not
// survive that, so it is found again among its folder's entries by the text it shows as.
std::string PathBytes(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  const std::string direct(encoded.constData(), static_cast<size_t>(encoded.size()));
  struct stat info {};
  // lstat counts a symbolic link as present even when its target is missing.
  if (::lstat(direct.c_str(), &info) == 0) return direct;
  const QFileInfo file(path);
  const QByteArray folder = QFile::encodeName(file.path());
  if (DIR* dir = ::opendir(folder.constData())) {
    std::string found;
    while (const dirent* entry = ::readdir(dir)) {
      // Every entry is compared, so when several names show as the same text, the last one read
      // wins.
      if (QFile::decodeName(entry->d_name) == file.fileName()) found = folder.toStdString() + "/" + entry->d_name;
    }
    ::closedir(dir);
    if (!found.empty()) return found;
  }
  // When the folder cannot be opened or no entry matches, the encoded text is returned as it is.
  return direct;
}

}  // namespace

std::vector<std::string> QtDialogs::OpenFiles(const std::string& title, const std::string& filter,
                                               const std::string& startFolder) {
  std::vector<std::string> paths;
  for (const QString& path : QFileDialog::getOpenFileNames(owner_, QString::fromStdString(title),
                                                           QString::fromStdString(startFolder),
                                                           QString::fromStdString(filter))) {
    paths.push_back(PathBytes(path));
  }
  return paths;
}

QtRandomDraw::QtRandomDraw() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The seed is the seconds since local midnight: 13:05:09 gives 13·3600 + 5·60 + 9 = 47109, so
  // draws started in the same second of any day repeat.
  generator_.seed(static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

// Both ends are included: every value from 1 to 100 can come out.
int QtRandomDraw::Draw1To100() { return std::uniform_int_distribution<int>(1, 100)(generator_); }

void QtEventPump::ProcessEvents() { QCoreApplication::processEvents(); }

// The join may be deep in its work on this thread: nothing is unwound, the process simply ends.
// Settings are already on disk: every change is written when it happens.
void QtProgramEnd::EndNow() { std::_Exit(0); }
