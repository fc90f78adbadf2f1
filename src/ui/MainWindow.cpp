/*
 * Builds the fixed-size main window and connects its controls to the stored settings and to the
 * window's actions. The constructor calls CreateControls, which makes the controls at twip
 * positions converted to pixels, sets the tab order and only then connects each control, so
 * building the window writes no settings. load() then applies the optional skin, the cursors and
 * the title, and ends with ShowChoices. ShowChoices sets the stored choices into the controls, and
 * through those connections this writes them back. pointer_ also serves as a busy flag: while it
 * is Hourglass, eventFilter and mouseMoveEvent leave it alone, and closeEvent, together with busy_
 * and intakes_, ends the program at once.
 */
#include "MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <cmath>

#include "Contacts.h"
#include "ErrorReport.h"
#include "FileHelpers.h"
#include "JoinJob.h"
#include "Pictures.h"
#include "PreviewPanel.h"
#include "ReportLocations.h"
#include "StartupServices.h"

namespace {

// The hot spot a cursor file states for its first picture ((11, 2) for the hand); none: (0, 0).
QPoint HotSpotOf(const std::string& path) {
  // A cursor file opens with a 6-byte header followed by 16-byte picture entries, so 22 bytes
  // cover the first entry. A file that cannot be opened or is shorter gives (0, 0).
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray head = file.read(22);
  if (head.size() < 22 || static_cast<uint8_t>(head[2]) != 2) return {};  // type 2: a cursor
  // Reads a 16-bit little-endian value: the bytes 0x0B 0x00 give 11.
  auto word = [&head](int at) { return static_cast<uint8_t>(head[at]) | static_cast<uint8_t>(head[at + 1]) << 8; };
  // Offsets 10 and 12 lie 4 and 6 bytes into the first entry.
  return {word(10), word(12)};
}

// Design positions are in twips: 15 to a pixel.
QRect Twips(int left, int top, int width, int height) { return {left / 15, top / 15, width / 15, height / 15}; }

// Every font the window makes is bold Arial; the size is fractional, such as 11.25 for the push
// buttons.
QFont Arial(double points) {
  QFont font("Arial");
  font.setPointSizeF(points);
  font.setBold(true);
  return font;
}

}  // namespace

// settings_ is built from s_.settings after s_ has taken the services, which relies on s_ being
// declared before settings_.
MainWindow::MainWindow(MainWindowServices services) : s_(std::move(services)), settings_(s_.settings) {
  setObjectName(report::kForm);
  CreateControls();
}

void MainWindow::CreateControls() {
  // There is a minimize button but no maximize button, which suits setFixedSize below.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kWidth, kHeight);  // 8040 x 8985 twips
  setFont(Arial(9));
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setAutoFillBackground(true);
  // With tracking on, mouseMoveEvent receives moves with no mouse button held, and that is what
  // puts the default pointer back over bare parts of the window.
  setMouseTracking(true);

  // Each push button tracks the mouse and sends its Enter and move events through eventFilter,
  // which shows the hand over it.
  auto button = [this](const char* name, const char* caption, QRect at) {
    auto* b = new QPushButton(caption, this);
    b->setObjectName(name);
    b->setFont(Arial(11.25));
    b->setGeometry(at);
    b->setMouseTracking(true);
    b->installEventFilter(this);
    return b;
  };
  // The arrow buttons are also filtered, but without mouse tracking only Enter, not plain moves,
  // reaches eventFilter.
  auto arrowButton = [this](const char* name, const char* caption, QRect at, bool up) {
    auto* b = new QToolButton(this);
    b->setObjectName(name);
    b->setText(caption);
    b->setFont(Arial(7));
    b->setStyleSheet("QToolButton { padding: 0px; }");  // the whole caption fits the narrow button
    b->setIcon(QIcon(ArrowPicture(up)));
    b->setIconSize({32, 32});
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setGeometry(at);
    b->installEventFilter(this);
    return b;
  };
  // Frames are filtered too, and eventFilter shows the default pointer over them.
  auto frame = [this](const char* name, const char* caption, QRect at) {
    auto* f = new QGroupBox(caption, this);
    f->setObjectName(name);
    f->setGeometry(at);
    f->setMouseTracking(true);
    f->installEventFilter(this);
    return f;
  };
  // Each option is made a child of its frame, so automatic exclusivity applies only among the
  // options of that frame.
  auto option = [](QGroupBox* parent, const char* name, const char* caption, QRect at) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(name);
    o->setGeometry(at);
    return o;
  };

  // Creation order, which is also the tab order, with the list first.
  helpButton_ = button("PushButton8", "&Help", Twips(120, 120, 7800, 405));
  // The list asks the window, through this callback, whether it is busy, which means whether the
  // pointer is the hourglass.
  list_ = new ImageListView(this, [this] { return IsBusy(); });
  // Twips divides with truncation: (120, 630, 6855, 2535) becomes (8, 42, 457, 169) pixels.
  list_->setGeometry(Twips(120, 630, 6855, 2535));
  list_->setFont(Arial(9));
  list_->viewport()->installEventFilter(this);  // the default pointer over the list, as over frames
  moveUpButton_ = arrowButton("PushButton3", "Move &Up", Twips(7080, 630, 840, 1200), true);
  moveDownButton_ = arrowButton("PushButton5", "Move &Down", Twips(7080, 1950, 840, 1200), false);
  addFilesButton_ = button("PushButton1", "Add BMP &File(s)", Twips(120, 3270, 3840, 405));
  addFolderButton_ = button("PushButton4", "Add All BMP File(s) In F&older", Twips(4080, 3270, 3840, 405));
  clearButton_ = button("PushButton6", "&Clear List", Twips(120, 3780, 3840, 405));
  samplesButton_ = button("PushButton7", "Load &Sample/Example Files", Twips(4080, 3780, 3840, 405));
  directionFrame_ = frame("Frame2", "Picture Formation", Twips(120, 4230, 7800, 1065));
  sideBySide_ = option(directionFrame_, "Option1", "Left and right (horizontal)", Twips(240, 300, 3495, 255));
  stacked_ = option(directionFrame_, "Option2", "Up and down (vertical)", Twips(240, 650, 2295, 255));
  sizeFrame_ = frame("Frame1", "Join Images As..", Twips(120, 5340, 7800, 1635));
  fullSize_ = option(sizeFrame_, "Option6", "Full-sized", Twips(240, 300, 1335, 255));
  reducedSize_ = option(sizeFrame_, "Option7", "Reduced-size (height and width):", Twips(240, 650, 4335, 255));
  percentSlider_ = new QSlider(Qt::Horizontal, sizeFrame_);
  percentSlider_->setObjectName("Slider2");
  percentSlider_->setGeometry(Twips(240, 960, 7335, 495));
  // The arrow keys move the slider by 1 and Page Up/Down by 5, within kPercentRange.
  percentSlider_->setRange(kPercentRange.least, kPercentRange.most);
  percentSlider_->setSingleStep(1);
  percentSlider_->setPageStep(5);
  // This value is set before the slider is connected, so it is not saved; load() later replaces it
  // with the stored percent.
  percentSlider_->setValue(WindowChoices{}.percent);
  outputFrame_ = frame("Frame3", "Save Results To This Folder", Twips(120, 7020, 7800, 810));
  outputFolder_ = new QLineEdit(outputFrame_);
  outputFolder_->setObjectName("Text1");
  outputFolder_->setGeometry(Twips(240, 300, 6495, 345));
  browseButton_ = button("PushButton9", "...", Twips(6840, 300, 720, 345));
  // The browse button sits inside the output frame, so the same rectangle is applied again and
  // measured in that frame's coordinates.
  browseButton_->setParent(outputFrame_);
  browseButton_->setGeometry(Twips(6840, 300, 720, 345));
  startButton_ = button("PushButton2", "Start &Joining", Twips(120, 7950, 7800, 405));
  progressBar_ = new QProgressBar(this);
  progressBar_->setObjectName("ProgressBar1");
  progressBar_->setGeometry(Twips(120, 8460, 7800, 405));
  // SetValue rounds the join's percentage into this 0–100 range; the fixed caption replaces the
  // usual percentage text, and each join restores it when it ends.
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setAlignment(Qt::AlignCenter);
  progressBar_->setFormat("Progress Bar");
  // These defaults are checked before the toggled connections exist, so they write nothing to the
  // settings.
  sideBySide_->setChecked(true);
  fullSize_->setChecked(true);
  // The list first in the tab order, the rest in the order they were made.
  QWidget* order[] = {list_,   helpButton_, moveUpButton_, moveDownButton_, addFilesButton_, addFolderButton_,
                      clearButton_, samplesButton_, sideBySide_,     stacked_,     fullSize_,     reducedSize_,
                      percentSlider_,     outputFolder_,       browseButton_, startButton_};
  // Each call puts the next control after the one before it, so 16 controls take 15 calls.
  for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  // The arrangement controls go into directionFrame_ and sizeFrame_ and continue the tab chain
  // from startButton_, so all three must exist before this call.
  CreateArrangementControls();
  CreatePreview();
  list_->setFocus();

  // An option's click comes when it becomes selected, by the user or by the program.
  connect(sideBySide_, &QRadioButton::toggled, this, [this](bool on) { if (on) WriteDirection(); });
  connect(stacked_, &QRadioButton::toggled, this, [this](bool on) { if (on) WriteDirection(); });
  connect(fullSize_, &QRadioButton::toggled, this, [this](bool on) { if (on) WriteSize(); });
  connect(reducedSize_, &QRadioButton::toggled, this, [this](bool on) { if (on) WriteSize(); });
  connect(percentSlider_, &QSlider::valueChanged, this, [this](int value) { settings_.SavePercent(value); });
  connect(outputFolder_, &QLineEdit::textChanged, this, [this](const QString& text) { settings_.SaveOutputFolder(text.toStdString()); });
  connect(addFilesButton_, &QPushButton::clicked, this, &MainWindow::addFiles);
  connect(startButton_, &QPushButton::clicked, this, &MainWindow::startJoining);
  connect(addFolderButton_, &QPushButton::clicked, this, &MainWindow::addFolder);
  connect(samplesButton_, &QPushButton::clicked, this, &MainWindow::loadSamples);
  list_->SetDropHandler([this](const std::vector<std::string>& paths) { AddOpenedFiles(paths); });
  // This is a second slot for the same signal; the tooltip follows the pointer only while the
  // handle is held down.
  connect(percentSlider_, &QSlider::valueChanged, this, [this](int value) { ShowSliderValue(value, percentSlider_->isSliderDown()); });
  // The value set earlier came before this connection, so the first tooltip text is set here by
  // hand.
  ShowSliderValue(percentSlider_->value(), false);
  // This comes after the arrangement controls exist, so findChildren also names the background
  // button and the same-size box.
  NameForScreenReaders();
  connect(moveUpButton_, &QToolButton::clicked, this, &MainWindow::moveUp);
  connect(moveDownButton_, &QToolButton::clicked, this, &MainWindow::moveDown);
  connect(clearButton_, &QPushButton::clicked, this, &MainWindow::clearList);
  connect(helpButton_, &QPushButton::clicked, this, &MainWindow::showHelp);
  connect(browseButton_, &QPushButton::clicked, this, &MainWindow::browseOutputFolder);
}

void MainWindow::WriteDirection() { settings_.SaveDirection(sideBySide_->isChecked(), stacked_->isChecked()); }

void MainWindow::WriteSize() { settings_.SaveSize(fullSize_->isChecked(), reducedSize_->isChecked()); }

// Selecting one option of a frame clears the other; clearing leaves both clear, as stored values can.
void MainWindow::AssignOption(QRadioButton* option, bool selected) {
  if (selected) {
    option->setChecked(true);
    return;
  }
  // An auto-exclusive option that is checked ignores setChecked(false), so exclusivity is turned
  // off for the moment it takes to clear it.
  option->setAutoExclusive(false);
  option->setChecked(false);
  option->setAutoExclusive(true);
}

void MainWindow::load() {
  app::ErrorTrap trap(s_.dialogs, report::kForm, report::kLoad);
  trap.Run([&] { ApplySkin(); });
  trap.Run([&] {
    const std::string cursor = s_.dataFolder + "/HAND-M.CUR";
    if (!app::FileExists(cursor)) return;
    const QPixmap hand(QString::fromStdString(cursor));
    // A cursor file that cannot be read leaves hasHand_ false, and Pointer::Custom then falls back
    // to the default pointer.
    hasHand_ = !hand.isNull();
    const QPoint spot = HotSpotOf(cursor);
    if (hasHand_) hand_ = QCursor(hand, spot.x(), spot.y());
  });
  trap.Run([&] {
    const std::string cursor = s_.dataFolder + "/drag.ico";
    if (!app::FileExists(cursor)) return;
    const QPixmap carried(QString::fromStdString(cursor));
    if (!carried.isNull()) list_->SetDragCursor(QCursor(carried));
  });
  trap.Run([&] { app::VisitSiteAtRandom(s_.random, s_.urls); });
  trap.Run([&] {
    // The sample list is recorded only when the settings do not hold one yet.
    if (!settings_.HasSampleList()) {
      auto services = Intake();
      intake::RecordSampleList(services);
    }
  });
  trap.Run([&] {
    setWindowTitle(app::kProductTitle);
    setWindowIcon(ProgramIcon());
  });
  trap.Run([&] { list_->header()->setStretchLastSection(true); });  // the column fills the list
  // This comes last, when every control is connected, so the stored choices are written back
  // through the same slots a user's change would use.
  ShowChoices(settings_.Load(trap));
}

// The stored choices in the controls. Setting a control writes its key again, as a user's change
// would: a stored pair of options that both hold is written back as the one the window shows.
void MainWindow::ShowChoices(const WindowChoices& choices) {
  // Options are assigned in pairs, and the second of each pair wins a tie: when both stored
  // direction flags are true, stacked_ is checked last, sideBySide_ is cleared, and (false, true)
  // is written.
  AssignOption(sideBySide_, choices.sideBySide);
  AssignOption(stacked_, choices.stacked);
  AssignOption(fullSize_, choices.fullSize);
  AssignOption(reducedSize_, choices.reducedSize);
  percentSlider_->setValue(choices.percent);
  outputFolder_->setText(QString::fromStdString(choices.outputFolder));
  alignBox_->setCurrentIndex(static_cast<int>(choices.align));
  gapBox_->setValue(choices.gap);
  columnsBox_->setValue(choices.columns);
  background_ = choices.background;
  ShowBackground();
  sameSizeBox_->setChecked(choices.sameSize);
  saveAsBox_->setCurrentIndex(static_cast<int>(choices.format));
  marginBox_->setValue(choices.margin);
  // The zoom is stored in percent, so 150 becomes a factor of 1.5.
  preview_->SetZoom(choices.previewZoom / 100.0);
  previewBox_->setChecked(choices.preview);
  // This is called directly because stacked_ fires toggled only when its state changes, and a
  // default side-by-side window must still show Top and Bottom.
  NameAlignments();
}

// An optional style sheet, x/o.cjs in the program's data folder, after the button-face colour
// change. Only a regular file is one (a folder of that name is not).
void MainWindow::ApplySkin() {
  QFile skin(QString::fromStdString(s_.dataFolder + "/x/o.cjs"));
  if (!QFileInfo(skin.fileName()).isFile()) return;
  QPalette face = palette();
  // The window background takes the palette's button colour, and radio buttons and group boxes are
  // given that palette one by one.
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  for (QWidget* control : findChildren<QWidget*>()) {
    if (qobject_cast<QRadioButton*>(control) || qobject_cast<QGroupBox*>(control)) control->setPalette(face);
  }
  // The palette has already changed at this point, so a file that cannot be opened leaves the new
  // colours in place with no style sheet.
  if (!skin.open(QIODevice::ReadOnly)) imaging::Raise(imaging::ErrPermissionDenied);
  setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void MainWindow::SetPointer(Pointer pointer) {
  // pointer_ records the requested state even when Custom falls back to the default pointer;
  // IsBusy reads only this field.
  pointer_ = pointer;
  switch (pointer) {
    case Pointer::Hourglass: setCursor(Qt::WaitCursor); break;
    case Pointer::Custom:
      if (hasHand_) {
        setCursor(hand_);
      } else {
        unsetCursor();
      }
      break;
    case Pointer::Default: unsetCursor(); break;
  }
}

void MainWindow::AddOpenedFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto services = Intake();
  // closeEvent reads intakes_ and ends the program at once while it is above zero.
  ++intakes_;  // a folder walk lets events run: closing meanwhile must end the program
  intake::AddDropped(services, paths);
  --intakes_;
}

// The slider's value as a tooltip: on hover, and beside the pointer while it is dragged.
void MainWindow::ShowSliderValue(int value, bool dragging) {
  // A value of 75 shows as "75 %".
  const QString text = QString("%1 %").arg(value);
  percentSlider_->setToolTip(text);
  percentSlider_->setAccessibleDescription(text);
  if (dragging) QToolTip::showText(QCursor::pos(), text, percentSlider_);
}

// Every control has a name a screen reader says: its caption without the mnemonic's "&", or what it is.
void MainWindow::NameForScreenReaders() {
  // The "&" is removed from each caption, so "Move &Up" is read as "Move Up".
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) b->setAccessibleName(b->text().remove('&'));
  // The browse button's caption is only "...", so it gets a spoken name of its own.
  browseButton_->setAccessibleName("Choose the folder for the results");
  list_->setAccessibleName("The pictures to join, in order");
  percentSlider_->setAccessibleName("Reduced size in percent");
  outputFolder_->setAccessibleName("Save results to this folder");
  progressBar_->setAccessibleName("Progress");
  for (QGroupBox* frame : findChildren<QGroupBox*>()) frame->setAccessibleName(frame->title());
}

// Where the window was: kept in the settings group and taken again at the next start.
void MainWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves made while the window is hidden, such as placing it before it first shows, are not
  // stored.
  if (!isVisible()) return;
  settings_.SaveWindowPosition(pos());
}

std::optional<QPoint> MainWindow::StoredPosition() { return settings_.WindowPosition(); }

intake::IntakeServices MainWindow::Intake() {
  // A fresh bundle is made for each intake call; its busy callback switches the hourglass, which
  // IsBusy and the list's callback then report.
  return {*list_, s_.settings, s_.dialogs, s_.urls, s_.pump,
          [this](bool busy) { SetPointer(busy ? Pointer::Hourglass : Pointer::Default); }, s_.dataFolder};
}

void MainWindow::addFiles() {
  auto services = Intake();
  intake::AddFiles(services);
}

void MainWindow::addFolder() {
  auto services = Intake();
  intake::AddFolder(services);
}

void MainWindow::loadSamples() {
  auto services = Intake();
  intake::LoadSampleFiles(services);
}

void MainWindow::moveUp() {
  app::ErrorTrap(s_.dialogs, report::kForm, report::kMoveUp).Run([&] { list_->MoveSelectedUp(); });
}

void MainWindow::moveDown() {
  app::ErrorTrap(s_.dialogs, report::kForm, report::kMoveDown).Run([&] { list_->MoveSelectedDown(); });
}

void MainWindow::clearList() {
  app::ErrorTrap(s_.dialogs, report::kForm, report::kClearList).Run([&] { list_->ClearRows(); });
}

void MainWindow::showHelp() {
  app::ErrorTrap(s_.dialogs, report::kForm, report::kHelp).Run([&] {
    s_.dialogs.ShowMessage(app::kHelpText, app::AppTitle());
  });
}

void MainWindow::browseOutputFolder() {
  app::ErrorTrap trap(s_.dialogs, report::kForm, report::kBrowseOutputFolder);
  std::string start, chosen;
  trap.Run([&] { start = settings_.LastImportFolder(); });
  trap.Run([&] { chosen = s_.dialogs.BrowseForFolder("Please select folder:", start); });
  // An empty choice, such as a cancelled dialog, changes nothing.
  if (chosen.empty()) return;
  trap.Run([&] { settings_.SaveBrowsedFolder(chosen); });
  // chosen is not empty here, so back() is valid; "/pictures" becomes "/pictures/". Setting the
  // text also stores it through the textChanged slot.
  trap.Run([&] { outputFolder_->setText(QString::fromStdString(chosen.back() == '/' ? chosen : chosen + "/")); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close is always accepted. During a join, while the hourglass shows or during an intake,
  // the window is hidden and the program ends instead of returning to the loop that is still
  // working.
  event->accept();
  if (busy_ || IsBusy() || intakes_ > 0) {
    hide();
    s_.programEnd.EndNow();  // a join or an import is in the middle of its work on this thread: end at once
  }
}

// Pointer feedback: the hand over push buttons, the default over the frames and the list; the
// hourglass stays.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // While busy, the hourglass stays. Buttons, which include the arrow buttons, get the hand;
  // frames and the list's viewport get the default pointer.
  if ((event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) && !IsBusy()) {
    const bool plain = qobject_cast<QGroupBox*>(watched) || watched == list_->viewport();
    SetPointer(plain ? Pointer::Default : Pointer::Custom);
  }
  // The event is never consumed, so the watched control still handles it.
  return QWidget::eventFilter(watched, event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  // Mouse moves over the window itself, outside any filtered control, bring back the default
  // pointer unless the window is busy.
  if (!IsBusy()) SetPointer(Pointer::Default);
  QWidget::mouseMoveEvent(event);
}

