#include "QtDesktop.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>
#include <cstdlib>
#include <ctime>

#include "StartupServices.h"

QString ShownText(const std::string& text) {
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  return shown;
}

void QtDialogs::ShowErrorReport(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, app::kErrorReportTitle, ShownText(text), QMessageBox::Ok, owner_);
  box.exec();
}

void QtDialogs::ShowMessage(const std::string& text, const std::string& title) {
  const QString caption = QString::fromStdString(title.empty() ? app::AppTitle() : title);
  QMessageBox box(QMessageBox::NoIcon, caption, ShownText(text), QMessageBox::Ok, owner_);
  box.exec();
}

std::string QtDialogs::BrowseForFolder(const std::string& prompt, const std::string& startFolder) {
  return QFileDialog::getExistingDirectory(owner_, QString::fromStdString(prompt), QString::fromStdString(startFolder),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

bool QtDialogs::AskYesNo(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(app::AppTitle()), ShownText(text),
                  QMessageBox::Yes | QMessageBox::No, owner_);
  return box.exec() == QMessageBox::Yes;
}

std::string QtDialogs::Prompt(const std::string& text, const std::string& initial) {
  return QInputDialog::getText(owner_, QString::fromStdString(app::AppTitle()), ShownText(text), QLineEdit::Normal,
                               QString::fromStdString(initial))
      .toStdString();
}

std::vector<std::string> QtDialogs::OpenFiles(const std::string& title, const std::string& filter) {
  std::vector<std::string> paths;
  for (const QString& path : QFileDialog::getOpenFileNames(owner_, QString::fromStdString(title), QString(),
                                                           QString::fromStdString(filter))) {
    paths.push_back(path.toStdString());
  }
  return paths;
}

QtRandomDraw::QtRandomDraw() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  generator_.seed(static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec));
}

int QtRandomDraw::Draw1To100() { return std::uniform_int_distribution<int>(1, 100)(generator_); }

void QtUrlOpener::Open(const std::string& address) { QDesktopServices::openUrl(QUrl(QString::fromStdString(address))); }

void QtEventPump::ProcessEvents() { QCoreApplication::processEvents(); }

// The join may be deep in its work on this thread: nothing is unwound, the process simply ends.
// Settings are already on disk: every change is written when it happens.
void QtProgramEnd::EndNow() { std::_Exit(0); }
