// The window's join: the request its controls and settings ask for, the join run with the window
// as its list, options and progress, Esc to stop it, and what is said at its end.
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>
#include <cmath>

#include "ErrorReport.h"
#include "FileHelpers.h"
#include "JoinJob.h"
#include "MainWindow.h"
#include "OutputCheck.h"
#include "ReportLocations.h"

void MainWindow::startJoining() {
  if (busy_) return;
  busy_ = true;
  app::ErrorTrap trap(s_.dialogs, report::kForm, report::kStartJoining);
  if (list_->Count() == 0) {
    s_.dialogs.ShowMessage("No files added.");
    busy_ = false;
    return;
  }
  const std::string folder = outputFolder_->text().toStdString();
  if (!app::FolderExists(folder)) {
    s_.dialogs.ShowMessage("Folder does not exist. Please select another folder.");
    busy_ = false;
    return;
  }
  const join::JoinRequest request = MakeJoinRequest(folder, trap);
  if (const std::string problem = join::ResultOverInputProblem(request.output, *list_); !problem.empty()) {
    s_.dialogs.ShowMessage(problem);
    busy_ = false;
    return;
  }
  trap.Run([&] { SetPointer(Pointer::Hourglass); });
  stopRequested_ = false;
  join::JoinResult result;
  bool joined = false;
  trap.Run([&] {
    join::JoinServices services{*list_, *this, *this, s_.dialogs, s_.pump};
    if (stacked_->isChecked() || sideBySide_->isChecked()) {
      result = join::JoinImages(request, services);
      joined = true;
    }
  });
  trap.Run([&] { SetPointer(Pointer::Default); });
  trap.Run([&] {
    progressBar_->setValue(0);
    progressBar_->setFormat("Progress Bar");
  });
  trap.Run([&] {
    if (joined && !result.written.empty()) return OfferResult(result);
    s_.dialogs.ShowMessage(joined ? join::ClosingMessage(result) : "Done.");
  });
  busy_ = false;
}

// The join the controls ask for now, into `folder` (not empty), with the settings' pixel limit: a
// bad one is reported in `trap` and the default taken.
join::JoinRequest MainWindow::MakeJoinRequest(const std::string& folder, app::ErrorTrap& trap) const {
  join::JoinRequest request = RequestOfControls(folder);
  trap.Run([&] { request.maxPixels = settings_.MaxPixels(); });
  return request;
}

// The join the controls ask for now, into `folder`, with the default pixel limit.
join::JoinRequest MainWindow::RequestOfControls(const std::string& folder) const {
  join::JoinRequest request;
  request.format = static_cast<converter::OutputFormat>(saveAsBox_->currentIndex());
  request.output = folder + (!folder.empty() && folder.back() == '/' ? "" : "/") + "joined." + converter::ExtensionOf(request.format);
  request.vertical = stacked_->isChecked();
  request.reduced = Reduced();
  request.percent = Percent();
  request.align = static_cast<join::Align>(alignBox_->currentIndex());
  request.gap = gapBox_->value();
  request.margin = marginBox_->value();
  request.columns = columnsBox_->value() > 1 ? columnsBox_->value() : 0;  // 1 keeps a single row or column
  request.background = background_;
  request.fit = sameSizeBox_->isChecked() ? join::Fit::Largest : join::Fit::None;
  return request;
}

// Esc stops a running join once the picture in hand is placed.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && busy_) {
    stopRequested_ = true;
    return;
  }
  QWidget::keyPressEvent(event);
}

bool MainWindow::StopRequested() const { return stopRequested_; }

bool MainWindow::Reduced() const { return reducedSize_->isChecked(); }
int32_t MainWindow::Percent() const { return percentSlider_->value(); }

// Whole numbers round to the nearest, ties to the even neighbour (12.5 shows 12, 37.5 shows 38).
void MainWindow::SetValue(double percent) { progressBar_->setValue(static_cast<int>(std::nearbyint(percent))); }

void MainWindow::SetText(const std::string& text) {
  progressBar_->setFormat(QString::fromStdString(text).replace('%', "%%"));  // shown as it is
}

// The closing message of a join that wrote its result offers to open it or its folder; a desktop
// with nothing to open them says so.
void MainWindow::OfferResult(const join::JoinResult& result) {
  const std::string pressed = s_.dialogs.ShowResultMessage(join::ClosingMessage(result));
  if (pressed.empty()) return;
  const std::string& file = result.written.front();
  const bool openFile = pressed == "Open";
  const std::string target = openFile ? file : file.substr(0, file.rfind('/') + 1);
  if (s_.urls.Open(QUrl::fromLocalFile(QString::fromStdString(target)).toString(QUrl::FullyEncoded).toStdString())) return;
  s_.dialogs.ShowMessage((openFile ? "No program could open " : "No program could show the folder ") + target +
                         "\r\rPlease open it from your file manager.");
}
