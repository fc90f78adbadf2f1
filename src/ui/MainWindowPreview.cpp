// The window's preview: the "Preview" switch, the panel right of the window's controls, and the plan
// it shows, made again (once per turn of the event loop) whenever the list or an option changes.

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QGroupBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

#include "MainWindow.h"
#include "PreviewPanel.h"

void MainWindow::CreatePreview() {
  previewBox_ = new QCheckBox("&Preview", directionFrame_);
  previewBox_->setObjectName("PreviewBox");
  previewBox_->setGeometry(176, 42, 82, 20);  // in the room right of "Up and down"
  previewBox_->setToolTip("Show the result beside the window as it will be joined");
  previewBox_->setAccessibleName("Preview");
  preview_ = new PreviewPanel(this, list_->Thumbs());
  preview_->setGeometry(kWidth, 8, kPreviewWidth - 8, kHeight - 16);
  preview_->hide();
  previewTimer_ = new QTimer(this);
  previewTimer_->setSingleShot(true);
  previewTimer_->setInterval(0);
  connect(previewTimer_, &QTimer::timeout, this, &MainWindow::UpdatePreview);
  setTabOrder(marginBox_, previewBox_);
  setTabOrder(previewBox_, preview_);

  connect(previewBox_, &QCheckBox::toggled, this, [this](bool on) {
    ShowPreview(on);
    settings_.SavePreview(on);
  });
  connect(preview_, &PreviewPanel::ZoomChanged, this,
          [this](double zoom) { settings_.SavePreviewZoom(static_cast<int32_t>(std::lround(zoom * 100))); });
  connect(preview_, &PreviewPanel::RowClicked, this, &MainWindow::SelectRow);
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    preview_->SetSelected(item ? list_->indexOfTopLevelItem(item) + 1 : 0);
  });

  // Whatever changes the result plans the preview again.
  QAbstractItemModel* rows = list_->model();
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
    connect(rows, signal, this, &MainWindow::SchedulePreview);
  }
  connect(rows, &QAbstractItemModel::rowsMoved, this, &MainWindow::SchedulePreview);
  connect(rows, &QAbstractItemModel::dataChanged, this, &MainWindow::SchedulePreview);
  connect(rows, &QAbstractItemModel::modelReset, this, &MainWindow::SchedulePreview);
  connect(rows, &QAbstractItemModel::layoutChanged, this, &MainWindow::SchedulePreview);
  for (QRadioButton* option : {sideBySide_, stacked_, fullSize_, reducedSize_}) {
    connect(option, &QRadioButton::toggled, this, &MainWindow::SchedulePreview);
  }
  connect(percentSlider_, &QSlider::valueChanged, this, &MainWindow::SchedulePreview);
  connect(outputFolder_, &QLineEdit::textChanged, this, &MainWindow::SchedulePreview);
  for (QComboBox* box : {alignBox_, saveAsBox_}) connect(box, &QComboBox::currentIndexChanged, this, &MainWindow::SchedulePreview);
  for (QSpinBox* box : {gapBox_, columnsBox_, marginBox_}) connect(box, &QSpinBox::valueChanged, this, &MainWindow::SchedulePreview);
  connect(sameSizeBox_, &QCheckBox::toggled, this, &MainWindow::SchedulePreview);
}

// The list empties itself as it goes, after this window's own part is gone: it must not call back.
MainWindow::~MainWindow() {
  list_->model()->disconnect(this);
  list_->disconnect(this);
}

void MainWindow::SchedulePreview() {
  if (preview_->isVisible() || previewBox_->isChecked()) previewTimer_->start();
}

void MainWindow::UpdatePreview() {
  if (!previewBox_->isChecked()) return;
  join::JoinRequest request = RequestOfControls(outputFolder_->text().toStdString());
  try {
    request.maxPixels = settings_.MaxPixels();
  } catch (...) {
    // the join reports a bad limit when it runs; the preview plans with the default
  }
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(list_->Count()));
  for (int32_t row = 1; row <= list_->Count(); ++row) paths.push_back(list_->RowText(row));
  preview::Plan plan = preview::MakePlan(paths, request, pictureSizes_);
  if (pictureSizes_.Held() > 2 * paths.size() + 256) pictureSizes_.KeepOnly(paths);
  preview_->Show(std::move(plan), std::move(paths), request.background, request.format);
}

// The panel right of the window's controls, which keep their places; the window grows by it.
void MainWindow::ShowPreview(bool shown) {
  setFixedSize(kWidth + (shown ? kPreviewWidth : 0), kHeight);
  preview_->setVisible(shown);
  if (shown) UpdatePreview();
}

void MainWindow::SelectRow(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row - 1);
  if (!item) return;
  list_->setCurrentItem(item);
  list_->scrollToItem(item);
}

void MainWindow::Placing(int32_t row) { preview_->SetPlacing(row); }
