#pragma once
// The main window: the image list and its buttons, the intake buttons, the join options, the output
// folder, "Start Joining", the progress bar and "Help". Every option, slider and folder change is
// written to the settings at once; the join runs on this thread and lets events run, so the window
// stays usable while it works. Its controls keep the object names ("Form1", "PushButton2", "Option1",
// ...) that reports and tests know them by.

#include <QCursor>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "DialogSeams.h"
#include "EventPump.h"
#include "Intake.h"
#include "ImageListView.h"
#include "JoinJob.h"
#include "JoinSeams.h"
#include "PreviewPlan.h"
#include "SettingsStore.h"
#include "WindowSettings.h"

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class QTimer;
class PreviewPanel;

struct MainWindowServices {
  app::SettingsStore& settings;  // the window's keys go through WindowSettings, the intake's its own way
  app::Dialogs& dialogs;
  app::RandomDraw& random;
  app::UrlOpener& urls;
  app::ProgramEnd& programEnd;
  app::EventPump& pump;
  std::string dataFolder;  // where HAND-M.CUR, drag.ico, x/o.cjs and Samples/ are looked for
};

class MainWindow : public QWidget, private join::JoinOptions, private join::ProgressDisplay {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowServices services);
  ~MainWindow() override;
  static constexpr int kWidth = 536, kHeight = 599;  // without the preview
  static constexpr int kPreviewWidth = 424;  // what the preview adds to the width
  PreviewPanel* Preview() const { return preview_; }

  ImageListView* List() const { return list_; }
  bool IsBusy() const { return pointer_ == Pointer::Hourglass; }
  // The window's pointer: 0 default, 11 hourglass, 99 the custom hand.
  enum class Pointer { Default = 0, Hourglass = 11, Custom = 99 };
  void SetPointer(Pointer pointer);
  Pointer CurrentPointer() const { return pointer_; }

 public slots:
  void load();
  // Pictures and folders named on the command line or through "Open with": added as a drop adds them.
  void AddOpenedFiles(const std::vector<std::string>& paths);
  // The window's place at the last run, when the settings hold one.
  std::optional<QPoint> StoredPosition();
  void addFiles();  // Add BMP File(s)
  void startJoining();  // Start Joining
  void moveUp();  // Move Up
  void addFolder();  // Add All BMP File(s) In Folder
  void moveDown();  // Move Down
  void clearList();  // Clear List
  void loadSamples();  // Load Sample/Example Files
  void showHelp();  // Help
  void browseOutputFolder();  // browse for the output folder

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void CreateControls();
  void CreateArrangementControls();
  void ShowChoices(const WindowChoices& choices);
  join::JoinRequest MakeJoinRequest(const std::string& folder, app::ErrorTrap& trap) const;
  join::JoinRequest RequestOfControls(const std::string& folder) const;
  // The preview: its switch and panel, planned again whenever the list or an option changes.
  void CreatePreview();
  void SchedulePreview();
  void UpdatePreview();
  void ShowPreview(bool shown);
  void SelectRow(int row);
  void NameAlignments();
  void ChooseBackground();
  void ShowBackground();
  void OfferResult(const join::JoinResult& result);
  void ApplySkin();
  void WriteDirection();
  void WriteSize();
  void AssignOption(QRadioButton* option, bool selected);
  void ShowSliderValue(int value, bool dragging);
  void NameForScreenReaders();
  intake::IntakeServices Intake();

  // The join's view of the window.
  bool Reduced() const override;
  int32_t Percent() const override;
  bool StopRequested() const override;
  void SetValue(double percent) override;
  void SetText(const std::string& text) override;
  void Placing(int32_t row) override;

  MainWindowServices s_;
  WindowSettings settings_;
  Pointer pointer_ = Pointer::Default;
  bool busy_ = false;  // a join is running
  bool stopRequested_ = false;  // Esc during the join
  int intakes_ = 0;  // drops and opened files being added
  QCursor hand_;
  bool hasHand_ = false;

  QPushButton *addFilesButton_, *startButton_, *addFolderButton_, *clearButton_, *samplesButton_, *helpButton_, *browseButton_;
  QToolButton *moveUpButton_, *moveDownButton_;  // with their arrow pictures above the caption
  ImageListView* list_;
  QGroupBox *sizeFrame_, *directionFrame_, *outputFrame_;
  QRadioButton *sideBySide_, *stacked_, *fullSize_, *reducedSize_;
  // The arrangement, in the frames' free space: after every control of the layout in the tab order.
  QLabel *alignLabel_, *gapLabel_, *columnsLabel_, *saveAsLabel_;
  QComboBox *alignBox_, *saveAsBox_;
  QSpinBox *gapBox_, *columnsBox_;
  QToolButton* backgroundButton_;
  QCheckBox* sameSizeBox_;
  QLabel* marginLabel_;
  QSpinBox* marginBox_;
  QCheckBox* previewBox_;
  PreviewPanel* preview_;
  QTimer* previewTimer_;
  preview::PictureSizes pictureSizes_;
  imaging::Colour background_ = imaging::kDefaultBackground;
  QSlider* percentSlider_;
  QLineEdit* outputFolder_;
  QProgressBar* progressBar_;
};
