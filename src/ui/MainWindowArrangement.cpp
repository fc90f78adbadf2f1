// The window's arrangement controls: alignment, gap, columns and background in "Picture
// Formation", the margin, the same size and the result's format in "Join Images As..".

#include "MainWindow.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>

#include "ReportLocations.h"

// The arrangement: in "Picture Formation", right of its options, the alignment, the gap, the
// columns and the background; in "Join Images As..", the same size and the result's format. All
// default to the result as ever, and every change is stored at once.
void MainWindow::CreateArrangementControls() {
  // Labels and spin boxes here are placed in plain pixels inside their frames, not in twips.
  auto label = [](QWidget* frame, const char* name, const char* caption, QRect at) {
    auto* l = new QLabel(caption, frame);
    l->setObjectName(name);
    l->setGeometry(at);
    return l;
  };
  // Each spin box is limited to the bounds of its WholeRange.
  auto spin = [](QWidget* frame, const char* name, QRect at, WholeRange range) {
    auto* box = new QSpinBox(frame);
    box->setObjectName(name);
    box->setGeometry(at);
    box->setRange(range.least, range.most);
    return box;
  };
  alignLabel_ = label(directionFrame_, "AlignLabel", "&Align:", {262, 18, 42, 22});
  alignBox_ = new QComboBox(directionFrame_);
  alignBox_->setObjectName("AlignBox");
  alignBox_->setGeometry(306, 18, 86, 22);
  // The index is cast directly to join::Align, both when it is saved and in the join request, so
  // the order of these items is tied to that enum's values.
  alignBox_->addItems({"Top", "Centre", "Bottom"});
  gapLabel_ = label(directionFrame_, "GapLabel", "&Gap:", {398, 18, 34, 22});
  gapBox_ = spin(directionFrame_, "GapBox", {432, 18, 80, 22}, kGapRange);  // room for "16383 px"
  gapBox_->setSuffix(" px");
  columnsLabel_ = label(directionFrame_, "ColumnsLabel", "Co&lumns:", {262, 44, 60, 22});
  columnsBox_ = spin(directionFrame_, "ColumnsBox", {322, 44, 62, 22}, kColumnsRange);
  backgroundButton_ = new QToolButton(directionFrame_);
  backgroundButton_->setObjectName("BackgroundButton");
  backgroundButton_->setGeometry(392, 44, 120, 22);
  backgroundButton_->setText("&Background");
  backgroundButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  backgroundButton_->setIconSize({14, 14});
  sameSizeBox_ = new QCheckBox("Same si&ze", sizeFrame_);
  sameSizeBox_->setObjectName("SameSizeBox");
  sameSizeBox_->setGeometry(318, 18, 190, 20);
  saveAsLabel_ = label(sizeFrame_, "SaveAsLabel", "Sa&ve as:", {318, 42, 56, 22});
  saveAsBox_ = new QComboBox(sizeFrame_);
  saveAsBox_->setObjectName("SaveAsBox");
  saveAsBox_->setGeometry(376, 42, 132, 22);
  // Likewise, the position of a format in this box is cast to converter::OutputFormat, so it must
  // follow kFormatNames' order.
  for (const char* name : kFormatNames) saveAsBox_->addItem(name);
  marginLabel_ = label(sizeFrame_, "MarginLabel", "&Margin:", {120, 18, 56, 22});
  marginBox_ = spin(sizeFrame_, "MarginBox", {178, 18, 86, 22}, kMarginRange);
  marginBox_->setSuffix(" px");
  // This draws the swatch for the default background; ShowChoices redraws it with the stored
  // colour.
  ShowBackground();

  alignBox_->setToolTip("Where each picture sits across the join");
  gapBox_->setToolTip("Space between neighbouring pictures, in pixels");
  columnsBox_->setToolTip("Pictures per row of a grid; 1 keeps a single row or column");
  backgroundButton_->setToolTip("The colour between and around the pictures");
  sameSizeBox_->setToolTip("Scale every picture to the largest size across the join, so the edges are straight");
  saveAsBox_->setToolTip("The result's format: joined.bmp, joined.png, ...");
  marginBox_->setToolTip("Space around the whole result, in pixels");
  for (QLabel* l : {alignLabel_, gapLabel_, columnsLabel_, saveAsLabel_, marginLabel_}) {
    // chopped(1) drops the trailing colon and then the "&" goes: "Co&lumns:" is read as "Columns".
    l->setAccessibleName(l->text().chopped(1).remove('&'));
  }
  // A buddy makes the label's mnemonic, such as Alt+G, move focus to its box.
  alignLabel_->setBuddy(alignBox_), gapLabel_->setBuddy(gapBox_), columnsLabel_->setBuddy(columnsBox_);
  saveAsLabel_->setBuddy(saveAsBox_), marginLabel_->setBuddy(marginBox_);
  alignBox_->setAccessibleName("Align"), gapBox_->setAccessibleName("Gap in pixels");
  columnsBox_->setAccessibleName("Columns"), backgroundButton_->setAccessibleName("Background colour");
  sameSizeBox_->setAccessibleName("Same size"), saveAsBox_->setAccessibleName("Save as");
  marginBox_->setAccessibleName("Margin in pixels");

  // This continues the chain from startButton_, which CreateControls left last, so these controls
  // follow the whole layout.
  QWidget* order[] = {startButton_, alignBox_, gapBox_, columnsBox_, backgroundButton_, sameSizeBox_, saveAsBox_, marginBox_};
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

  // These connections are made after the controls exist and before load(), so only ShowChoices and
  // the user's changes reach the settings.
  connect(alignBox_, &QComboBox::currentIndexChanged, this, [this](int i) { settings_.SaveAlign(static_cast<join::Align>(i)); });
  connect(gapBox_, &QSpinBox::valueChanged, this, [this](int v) { settings_.SaveGap(v); });
  connect(marginBox_, &QSpinBox::valueChanged, this, [this](int v) { settings_.SaveMargin(v); });
  connect(columnsBox_, &QSpinBox::valueChanged, this, [this](int v) { settings_.SaveColumns(v); });
  connect(sameSizeBox_, &QCheckBox::toggled, this, [this](bool on) { settings_.SaveSameSize(on); });
  connect(saveAsBox_, &QComboBox::currentIndexChanged, this,
          [this](int i) { settings_.SaveFormat(static_cast<converter::OutputFormat>(i)); });
  connect(backgroundButton_, &QToolButton::clicked, this, &MainWindow::ChooseBackground);
  // This is a second slot on stacked_; it runs on both on and off, so the wording changes with
  // either direction.
  connect(stacked_, &QRadioButton::toggled, this, [this](bool) { NameAlignments(); });
}

// The alignment's words follow the direction: top and bottom side by side, left and right stacked.
void MainWindow::NameAlignments() {
  const bool stacked = stacked_->isChecked();
  // Only items 0 and 2 are renamed; "Centre" suits both directions.
  alignBox_->setItemText(0, stacked ? "Left" : "Top");
  alignBox_->setItemText(2, stacked ? "Right" : "Bottom");
}

// The colour in a dark border, so that a colour as light as the button's face shows too.
void MainWindow::ShowBackground() {
  // A 14×14 dark square with a 12×12 fill at (1, 1) leaves a one-pixel border.
  QPixmap swatch(14, 14);
  swatch.fill(QColor(0x40, 0x40, 0x40));
  QPainter painter(&swatch);
  painter.fillRect(1, 1, 12, 12, QColor(background_.red, background_.green, background_.blue));
  painter.end();
  backgroundButton_->setIcon(QIcon(swatch));
}

void MainWindow::ChooseBackground() {
  app::ErrorTrap(s_.dialogs, report::kForm, report::kChooseBackground).Run([&] {
    // The current colour is passed as its "#rrggbb" name: red 255, green 0, blue 0 gives
    // "#ff0000".
    const QString now = QColor(background_.red, background_.green, background_.blue).name();
    const std::string chosen = s_.dialogs.ChooseColour(now.toStdString());
    // An empty answer, or one ColourNamed cannot read, leaves the background as it was.
    const auto colour = chosen.empty() ? std::nullopt : imaging::ColourNamed(chosen);
    if (!colour) return;
    background_ = *colour;
    ShowBackground();
    settings_.SaveBackground(*colour);
    SchedulePreview();
  });
}
