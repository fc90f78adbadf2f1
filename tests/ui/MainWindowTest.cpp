// The main window on the offscreen platform, with scripted dialogs and an in-memory settings store.

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QUrl>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QSet>
#include <QToolButton>
#include <deque>
#include <functional>

#include "DibSection.h"
#include "MainWindow.h"

namespace {

// The next scripted answer, or the one a cancelled dialog gives when the script has run out.
template <typename T>
T Next(std::deque<T>& answers, T otherwise = {}) {
  // With an empty script, the default value of T comes back (false, an empty string), which the
  // dialog overrides below treat as a cancel.
  if (answers.empty()) return otherwise;
  T answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

// Records every text the window shows and answers each dialog from its own queue. When broken is
// set, ShowMessage, ChooseColour and BrowseForFolder raise ErrFileNotFound before recording
// anything, so the window's error-report path runs. ShowErrorReport, AskYesNo, Prompt,
// ShowResultMessage and OpenFiles keep working.
class ScriptedDialogs : public app::Dialogs {
 public:
  // Several dialogs share these lists. titles gets both message titles and open-dialog titles.
  // starts collects the initial values of Prompt, ChooseColour and BrowseForFolder in call order,
  // so a comparison of starts must count all three.
  std::vector<std::string> messages, titles, reports, prompts, starts;
  std::deque<std::string> folders;  // answers of the browse dialog; "" cancels
  bool broken = false;  // messages, the folder browse and the colour chooser fail
  void ShowErrorReport(const std::string& text) override { reports.push_back(text); }
  void ShowMessage(const std::string& text, const std::string& title) override {
    if (broken) imaging::Raise(imaging::ErrFileNotFound);
    messages.push_back(text);
    titles.push_back(title);
  }
  std::deque<bool> answers;                     // of yes/no questions
  std::deque<std::string> prompted;             // answers of text prompts
  // Consumed from the front by OpenFiles. When it runs out, an empty selection comes back, as from
  // a cancelled dialog.
  std::vector<std::vector<std::string>> chosen;  // answers of the open dialog, in turn
  std::vector<std::string> questions;
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return Next(answers);
  }
  std::string Prompt(const std::string& text, const std::string& initial) override {
    prompts.push_back(text);
    starts.push_back(initial);
    return Next(prompted);
  }
  std::deque<std::string> colours;   // answers of the colour chooser; "" cancels
  std::deque<std::string> pressed;   // buttons pressed in result messages; "" is OK
  std::string ChooseColour(const std::string& initial) override {
    if (broken) imaging::Raise(imaging::ErrFileNotFound);
    starts.push_back(initial);
    return Next(colours);
  }
  std::string ShowResultMessage(const std::string& text) override {
    messages.push_back(text);
    return Next(pressed);
  }
  std::vector<std::string> filters, fileStarts;  // of the open dialog, in turn
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& filter,
                                     const std::string& start) override {
    titles.push_back(title);
    filters.push_back(filter);
    fileStarts.push_back(start);
    if (chosen.empty()) return {};
    auto answer = chosen.front();
    chosen.erase(chosen.begin());
    return answer;
  }
  std::string BrowseForFolder(const std::string& prompt, const std::string& start) override {
    if (broken) imaging::Raise(imaging::ErrFileNotFound);
    prompts.push_back(prompt);
    starts.push_back(start);
    return Next(folders);
  }
};

// Always returns the same value. init() sets it to 50, and a test that wants the site visited sets
// 7.
struct FixedDraw : app::RandomDraw {
  int value = 50;
  int Draw1To100() override { return value; }
};
struct RecordingUrls : app::UrlOpener {
  std::vector<std::string> opened;
  // Records the address and always reports success, so the window never follows a failure path
  // here.
  bool Open(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
};
struct RecordingEnd : app::ProgramEnd {
  int ended = 0;
  // Counts the requests to end, so the test process keeps running and a test can check that
  // exactly one was made.
  void EndNow() override { ++ended; }
};
// Runs a test's action the first time the join lets events run, and a watcher at every round.
struct HookedPump : app::EventPump {
  int rounds = 0;
  std::function<void()> once, every;
  // Stands in for letting events run during long work. rounds counts each call.
  void ProcessEvents() override {
    ++rounds;
    if (every) every();
    // every runs before once in each round. std::exchange clears once before calling it, so an
    // action that lets events run again, such as a nested startJoining, cannot trigger it a second
    // time.
    if (once) std::exchange(once, nullptr)();
  }
};

void WriteRedBmp(const QString& path) {
  imaging::cDIBSection dib;
  dib.Create(4, 3);
  // Byte i + 2 of each three is red in blue, green, red order. A row is 4 x 3 = 12 bytes, already
  // a multiple of four, so there is no padding and a step of three over sizeImage reaches every
  // pixel.
  for (uint32_t i = 0; i < dib.BitmapHeader().sizeImage; i += 3) dib.DIBSectionBitsPtr()[i + 2] = 255;
  dib.SavePicture(path.toStdString());
}

// A 4 x 3 BMP with a V4 header whose pixels are red at half alpha: not shown as stored.
void WriteHalfTransparentRedBmp(const QString& path) {
  QByteArray bytes;
  // Appends the low size bytes of value, little-endian, to match the BMP layout.
  auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.append(static_cast<char>(value >> (8 * i)));
  };
  bytes.append("BM");
  // The file size is 14 + 108 + 48, with 48 bytes of pixels for twelve 4-byte pixels. Two reserved
  // fields are written as one zero, and the pixel offset is 14 + 108.
  put(14 + 108 + 48, 4), put(0, 4), put(14 + 108, 4);
  // In order: header size 108, width 4, height 3 (bottom-up), one plane, 32 bits, compression 3
  // (bit fields), image size 48 and the two resolutions.
  put(108, 4), put(4, 4), put(3, 4), put(1, 2), put(32, 2), put(3, 4), put(48, 4), put(2835, 4), put(2835, 4);
  // Colours used and colours important are both zero, so there is no colour table.
  put(0, 4), put(0, 4);
  put(0x00FF0000, 4), put(0x0000FF00, 4), put(0x000000FF, 4), put(0xFF000000, 4);  // red, green, blue, alpha
  put(0x73524742, 4);                                                                // "sRGB"
  bytes.append(QByteArray(36 + 12, '\0'));                                          // endpoints, gammas
  // Each of the 12 pixels is 0x80FF0000, which the masks above read as alpha 0x80 and red 0xFF.
  for (int i = 0; i < 12; ++i) put(0x80FF0000, 4);
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

// One test object serves every slot, so dir_ and any files left in it persist from test to test
// unless a test removes them. init() resets the store and every double before each slot.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  app::MemorySettingsStore store_;
  ScriptedDialogs dialogs_;
  FixedDraw random_;
  RecordingUrls urls_;
  RecordingEnd end_;
  HookedPump pump_;
  // Each Make builds a new window before the old one is destroyed by the assignment.
  std::unique_ptr<MainWindow> window_;

  MainWindow* Make(bool load = true) {
    // The services bundle hands the window the test doubles and dir_ as its folder.
    window_ = std::make_unique<MainWindow>(
        MainWindowServices{store_, dialogs_, random_, urls_, end_, pump_, dir_.path().toStdString()});
    // load() reads the store and sets the controls. Pass false to get a window before that step.
    if (load) window_->load();
    return window_.get();
  }
  template <typename T>
  T* Find(const char* name) const {
    // qFatal aborts the whole run, so a renamed control stops every later test, not just this one.
    T* control = window_->findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
  }
  // The "<absent>" default tells a key that was never written apart from one stored as an empty
  // string.
  std::string Stored(const char* key) const { return store_.Get(key, "<absent>"); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    // Rows are counted from 1, as RowText and Count use them.
    for (int i = 1; i <= window_->List()->Count(); ++i) rows.push_back(window_->List()->RowText(i));
    return rows;
  }

 private slots:
  void init() {
    store_.values.clear();
    dialogs_ = ScriptedDialogs();
    urls_.opened.clear();
    random_.value = 50;  // no visit to the site unless a test asks for one
    end_.ended = 0;
    pump_ = HookedPump();
    // HOME and TEMP point into the test folder, so default output folders and job folders land
    // there. temp is created because the join expects it to exist.
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("TEMP", (dir_.path() + "/temp").toUtf8());
    QDir(dir_.path()).mkpath("temp");
  }
  // Destroys the window after each slot, so the next slot starts with none.
  void cleanup() { window_.reset(); }

  void firstStartWithAnEmptyStore() {
    // With Desktop present, the default output folder resolves to it, with a trailing slash, and
    // is also stored at once.
    QDir(dir_.path()).mkpath("Desktop");
    Make();
    QVERIFY(Find<QRadioButton>("Option1")->isChecked());
    QVERIFY(!Find<QRadioButton>("Option2")->isChecked());
    QVERIFY(Find<QRadioButton>("Option6")->isChecked());
    QCOMPARE(Find<QSlider>("Slider2")->value(), 40);
    // The expected value comes from Qt's own desktop lookup under the overridden HOME, plus the
    // slash that the window appends.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) + "/";
    QCOMPARE(Find<QLineEdit>("Text1")->text(), desktop);
    QCOMPARE(QString::fromStdString(Stored("Text1")), desktop);
    QCOMPARE(window_->windowTitle(), QString("Pictoweave"));
    QCOMPARE(window_->objectName(), QString("Form1"));
    QVERIFY(dialogs_.reports.empty());
    QCOMPARE(window_->size(), QSize(536, 599));
    QCOMPARE(Find<QProgressBar>("ProgressBar1")->format(), QString("Progress Bar"));
    QCOMPARE(window_->List()->headerItem()->text(0), QString("BMP File(s)"));
    QVERIFY2(window_->List()->header()->stretchLastSection(), "the column fills the list");
    QVERIFY(urls_.opened.empty());
  }

  // The default output folder exists: the desktop, else the Pictures folder, else home.
  void theDefaultOutputFolderExists() {
    const QString home = dir_.path() + "/";
    struct Case {
      QStringList made;
      QString expected;
    } cases[] = {{{"Desktop", "Pictures"}, home + "Desktop/"}, {{"Pictures"}, home + "Pictures/"}, {{}, home}};
    for (const Case& c : cases) {
      QDir(home + "Desktop").removeRecursively();
      QDir(home + "Pictures").removeRecursively();
      for (const QString& folder : c.made) QDir(home).mkpath(folder);
      store_.values.clear();
      Make();
      QCOMPARE(Find<QLineEdit>("Text1")->text(), c.expected);
      QVERIFY(QFileInfo(Find<QLineEdit>("Text1")->text()).isDir());
    }
  }

  void theSiteIsVisitedOnADrawOfSeven() {
    // With a draw of 7 the window opens one address at load. init()'s 50 opens none.
    random_.value = 7;
    Make();
    QCOMPARE(urls_.opened.size(), size_t(1));
  }

  void storedValuesAreRestored() {
    // Both spellings of a boolean are accepted: "True"/"False", and "0"/"-1", where "-1" checks
    // Option7 and "0" unchecks Option6.
    store_.values = {{"Option1", "False"}, {"Option2", "True"}, {"Option6", "0"}, {"Option7", "-1"},
                     {"Slider2", "73"},    {"Text1", "/some/where/"}};
    Make();
    QVERIFY(Find<QRadioButton>("Option2")->isChecked());
    QVERIFY(!Find<QRadioButton>("Option1")->isChecked());
    QVERIFY(Find<QRadioButton>("Option7")->isChecked());
    QCOMPARE(Find<QSlider>("Slider2")->value(), 73);
    QCOMPARE(Find<QLineEdit>("Text1")->text(), QString("/some/where/"));
  }

  void badStoredValuesAreReportedAndKeepTheDesign() {
    store_.values = {{"Slider2", "lots"}, {"Option1", "maybe"}};
    Make();
    // Each unreadable value gives its own report, so two bad values give two reports, while the
    // controls keep their design values: Option1 checked and the slider at 40.
    QCOMPARE(dialogs_.reports.size(), size_t(2));
    for (const auto& report : dialogs_.reports) {
      // rfind(prefix, 0) == 0 is a starts-with check: the report begins with the error text and
      // the form and handler it came from, followed by a line number that is not compared.
      QVERIFY2(report.rfind("Type mismatch\r\nin Tilvane2021/08/31.Form1.Form_Load at line ", 0) == 0, report.c_str());
    }
    QVERIFY(Find<QRadioButton>("Option1")->isChecked());
    QCOMPARE(Find<QSlider>("Slider2")->value(), 40);
  }

  // Reports name the form and the handler as they always have: users quote them.
  void reportsNameTheirHandlerAsEver() {
    Make();
    // Each entry pairs the handler name expected in the report with an action that reaches a
    // dialog which broken makes fail.
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"PushButton8_Click", [&] { window_->showHelp(); }},
        {"PushButton9_Click", [&] { window_->browseOutputFolder(); }},
        {"BackgroundButton_Click", [&] { Find<QToolButton>("BackgroundButton")->click(); }}};
    for (const auto& [handler, act] : handlers) {
      dialogs_.reports.clear();
      dialogs_.broken = true;
      act();
      // broken is cleared at once, so the checks below and the next entry run with working
      // dialogs.
      dialogs_.broken = false;
      QCOMPARE(dialogs_.reports.size(), size_t(1));
      // Exactly one report per failing handler, and its prefix names that handler, so a report
      // attributed to the wrong handler fails here.
      const std::string expected = std::string("File not found\r\nin Tilvane2021/08/31.Form1.") + handler + " at line ";
      QVERIFY2(dialogs_.reports[0].rfind(expected, 0) == 0, dialogs_.reports[0].c_str());
    }
  }

  void bothDirectionsOffJoinsNothingAndSaysDone() {
    // Option1 and Option2 both stored as "False" leave neither direction chosen.
    store_.values = {{"Option1", "False"}, {"Option2", "False"}, {"Text1", dir_.path().toStdString()}};
    Make();
    QVERIFY(!Find<QRadioButton>("Option1")->isChecked() && !Find<QRadioButton>("Option2")->isChecked());
    WriteRedBmp(dir_.path() + "/red.bmp");
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    window_->startJoining();
    // With no direction, nothing is written, yet the closing message is still "Done.".
    QVERIFY(!QFile::exists(dir_.path() + "/joined.bmp"));
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Done."});
  }

  void everyChangeIsStoredAtOnce() {
    Make();
    Find<QRadioButton>("Option7")->click();
    // Clicking Option7 unchecks Option6 in its group, and both new states are stored right away.
    QCOMPARE(Stored("Option6"), std::string("False"));
    QCOMPARE(Stored("Option7"), std::string("True"));
    Find<QRadioButton>("Option2")->click();
    QCOMPARE(Stored("Option1"), std::string("False"));
    QCOMPARE(Stored("Option2"), std::string("True"));
    Find<QSlider>("Slider2")->setValue(73);
    QCOMPARE(Stored("Slider2"), std::string("73"));
    auto* text = Find<QLineEdit>("Text1");
    text->clear();
    // keyClicks types one character at a time, so each edit is stored, and after the last one the
    // store holds "/ab".
    QTest::keyClicks(text, "/ab");
    QCOMPARE(Stored("Text1"), std::string("/ab"));
  }

  void browsingForTheOutputFolder() {
    store_.values = {{"LastFolder", "/from/import"}};
    Make();
    auto* text = Find<QLineEdit>("Text1");
    // Three scripted answers: a root path, a path without a trailing slash, then "", which
    // cancels.
    dialogs_.folders = {"/", "/tmp/pics", ""};
    window_->browseOutputFolder();
    // "/" already ends in a slash and is shown unchanged. "/tmp/pics" below is shown with a slash
    // added, while LastFolderDot stores the answer exactly as the dialog gave it.
    QCOMPARE(text->text(), QString("/"));
    QCOMPARE(Stored("LastFolderDot"), std::string("/"));
    window_->browseOutputFolder();
    QCOMPARE(text->text(), QString("/tmp/pics/"));
    QCOMPARE(Stored("LastFolderDot"), std::string("/tmp/pics"));
    window_->browseOutputFolder();  // cancelled
    QCOMPARE(text->text(), QString("/tmp/pics/"));
    // The cancelled third browse changes neither the field nor Text1 in the store.
    QCOMPARE(Stored("Text1"), std::string("/tmp/pics/"));
    QCOMPARE(dialogs_.prompts, std::vector<std::string>(3, "Please select folder:"));
    // Every browse starts at LastFolder from the store, not at the folder chosen by the previous
    // browse.
    QCOMPARE(dialogs_.starts, std::vector<std::string>(3, "/from/import"));
  }

  void helpNamesTheContactPage() {
    Make();
    window_->showHelp();
    QCOMPARE(dialogs_.messages.size(), size_t(1));
    // Only the start of the message is compared. The address after it is not.
    QVERIFY(dialogs_.messages[0].rfind("Questions? Please contact Team Marnwick at https://", 0) == 0);
    QCOMPARE(dialogs_.titles[0], std::string("Pictoweave"));
  }

  void listCommands() {
    Make();
    ImageListView* list = window_->List();
    for (const char* row : {"A", "B", "C"}) list->AppendRow(row);
    // topLevelItem is 0-based, so this selects row 2, "B". Rows() and SelectedPosition count from
    // 1.
    list->setCurrentItem(list->topLevelItem(1));
    window_->moveUp();
    QCOMPARE(Rows(), (std::vector<std::string>{"B", "A", "C"}));
    QCOMPARE(list->SelectedPosition(), 1);
    window_->moveUp();  // already first
    QCOMPARE(Rows(), (std::vector<std::string>{"B", "A", "C"}));
    window_->moveDown();
    window_->moveDown();
    // Trace: B,A,C with position 1 selected, moveDown gives A,B,C at 2, and the second gives A,C,B
    // at 3. The selection follows the moved row.
    QCOMPARE(Rows(), (std::vector<std::string>{"A", "C", "B"}));
    QCOMPARE(list->SelectedPosition(), 3);
    window_->moveDown();  // already last
    QCOMPARE(Rows(), (std::vector<std::string>{"A", "C", "B"}));

    // While the pointer is the hourglass, moveUp, the Delete key and clearList all leave the list
    // as it is.
    window_->SetPointer(MainWindow::Pointer::Hourglass);  // busy: nothing may change
    window_->moveUp();
    QTest::keyClick(list, Qt::Key_Delete);
    window_->clearList();
    QCOMPARE(Rows(), (std::vector<std::string>{"A", "C", "B"}));
    window_->SetPointer(MainWindow::Pointer::Default);

    QTest::keyClick(list, Qt::Key_Escape);  // any other key: nothing
    QCOMPARE(list->Count(), 3);
    // Delete removes the selected row, "B" at position 3, leaving A,C.
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(Rows(), (std::vector<std::string>{"A", "C"}));
    window_->clearList();
    QCOMPARE(list->Count(), 0);
    // Delete on an empty list is a no-op, not an error.
    QTest::keyClick(list, Qt::Key_Delete);  // empty: nothing
    QCOMPARE(list->Count(), 0);
  }

  void draggingExchangesEntries() {
    Make();
    ImageListView* list = window_->List();
    auto reset = [&](std::vector<const char*> rows) {
      list->clear();
      for (const char* row : rows) list->AppendRow(row);
    };
    // Converts a 1-based row to the centre of its item rectangle in viewport coordinates.
    auto rowPoint = [&](int row) { return list->visualItemRect(list->topLevelItem(row - 1)).center(); };
    const QPoint screenMiddle(0, 330);  // between the two scrolling bands

    reset({"1", "2", "3", "4", "5"});
    list->PressAt(rowPoint(1));
    // A drag exchanges the carried row with the one under the pointer: 1 and 5 swap places, and
    // the rows between them stay put.
    list->MoveTo(rowPoint(5), screenMiddle);  // straight onto row 5
    list->Release();
    QCOMPARE(Rows(), (std::vector<std::string>{"5", "2", "3", "4", "1"}));

    reset({"1", "2", "3", "4", "5"});
    list->PressAt(rowPoint(1));
    // Row by row, each step swaps the carried row onward: 2,1,3,4,5, then 2,3,1,4,5, then
    // 2,3,4,1,5, with the selection following the carried row to position 4.
    for (int row = 2; row <= 4; ++row) list->MoveTo(rowPoint(row), screenMiddle);  // row by row
    list->Release();
    QCOMPARE(Rows(), (std::vector<std::string>{"2", "3", "4", "1", "5"}));
    QCOMPARE(list->SelectedPosition(), 4);

    reset({"same", "same", "other"});
    list->PressAt(rowPoint(1));
    list->MoveTo(rowPoint(2), screenMiddle);
    // Exchanging two rows with equal text shows no change, so the rows are checked by content
    // rather than by identity.
    QCOMPARE(Rows(), (std::vector<std::string>{"same", "same", "other"}));
    list->Release();
    // After Release, MoveTo carries nothing, so row 3 is not touched.
    list->MoveTo(rowPoint(3), screenMiddle);  // released: no drag
    QCOMPARE(Rows(), (std::vector<std::string>{"same", "same", "other"}));
  }

  // An exchange near the top of the screen brings the row above into view; in the middle band not.
  void draggingNearTheScreenTopScrollsUp() {
    Make();
    window_->show();
    ImageListView* list = window_->List();
    // The visible lambda takes 1-based rows while topLevelItem takes 0-based ones.
    // topLevelItem(19) is row 20, topLevelItem(21) row 22, and visible(19) asks about row 19, just
    // above the top.
    for (int i = 1; i <= 40; ++i) list->AppendRow("row " + std::to_string(i));
    auto visible = [&](int row) {
      return list->viewport()->rect().intersects(list->visualItemRect(list->topLevelItem(row - 1)));
    };
    for (int screenY : {330, 100}) {
      list->scrollToItem(list->topLevelItem(19), QAbstractItemView::PositionAtTop);  // row 20 on top
      QVERIFY(!visible(19));
      list->PressAt(list->visualItemRect(list->topLevelItem(21)).center());  // carry row 22
      list->MoveTo(list->visualItemRect(list->topLevelItem(19)).center(), QPoint(10, screenY));
      list->Release();
      // Only the screen position 100, which is in the top band, scrolls row 19 into view. At 330
      // the list stays where it was.
      QCOMPARE(visible(19), screenY < 305);
    }
  }

  void joiningThroughTheButton() {
    store_.values = {{"Text1", dir_.path().toStdString()}};
    Make();
    WriteRedBmp(dir_.path() + "/red.bmp");
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    QSet<QString> seenDuringJoin;
    bool hourglass = true;
    // Runs at every round of the join: collects each progress text shown and keeps hourglass true
    // only if every round saw the busy pointer.
    pump_.every = [&] {
      seenDuringJoin.insert(Find<QProgressBar>("ProgressBar1")->format());
      hourglass = hourglass && window_->CurrentPointer() == MainWindow::Pointer::Hourglass;
    };
    pump_.once = [&] { window_->startJoining(); };  // a second click while the join runs is ignored
    window_->startJoining();
    QVERIFY(QFile::exists(dir_.path() + "/joined.bmp"));
    // Two 4 x 3 pictures side by side give 8 x 3 under the default direction.
    QCOMPARE(QImage(dir_.path() + "/joined.bmp").size(), QSize(8, 3));
    QVERIFY(seenDuringJoin.contains("Processing: red.bmp"));
    QVERIFY(hourglass);
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Done."});
    // After the join, the progress bar, its text and the pointer are all back to their idle
    // states.
    QCOMPARE(Find<QProgressBar>("ProgressBar1")->value(), 0);
    QCOMPARE(Find<QProgressBar>("ProgressBar1")->format(), QString("Progress Bar"));
    QCOMPARE(window_->CurrentPointer(), MainWindow::Pointer::Default);
  }

  // Files and folders given on the command line ("Open with") are added as a drop adds them.
  void openedFilesAreAddedAsADropAddsThem() {
    Make();
    const QString folder = dir_.path() + "/opened";
    QDir().mkpath(folder + "/inner");
    WriteRedBmp(folder + "/a.bmp");
    WriteRedBmp(folder + "/inner/b.bmp");
    // A folder is walked into its files, and a file is added as given.
    window_->AddOpenedFiles({(folder + "/a.bmp").toStdString(), (folder + "/inner").toStdString()});
    QCOMPARE(Rows(), (std::vector<std::string>{(folder + "/a.bmp").toStdString(), (folder + "/inner/b.bmp").toStdString()}));
  }

  // The progress value rounds ties to the even neighbour: row 1 of 8 (12.5) shows 12, row 3 (37.5) 38.
  void progressRoundsTiesToEven() {
    const QString out = dir_.path() + "/progress";
    QDir().mkpath(out);
    store_.values = {{"Text1", out.toStdString()}};
    Make();
    WriteRedBmp(dir_.path() + "/red.bmp");
    for (int i = 0; i < 8; ++i) window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    std::vector<int> shown;
    pump_.every = [&] {
      const int value = Find<QProgressBar>("ProgressBar1")->value();
      // Only changes are kept, so several event rounds on the same row count once.
      if (shown.empty() || shown.back() != value) shown.push_back(value);
    };
    window_->startJoining();
    QCOMPARE(shown, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
  }

  // "MaxPixels" of the settings group limits the pictures a join takes; a bad value keeps the default.
  void thePixelLimitComesFromTheSettings() {
    const QString out = dir_.path() + "/limited";
    QDir().mkpath(out);
    // The 4 x 3 picture has 12 pixels, which is more than the limit of 10, so it is refused and
    // reported.
    store_.values = {{"Text1", out.toStdString()}, {"MaxPixels", "10"}};
    Make();
    WriteRedBmp(dir_.path() + "/red.bmp");
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    window_->startJoining();
    QCOMPARE(dialogs_.reports.size(), size_t(1));
    QVERIFY2(dialogs_.reports[0].rfind("red.bmp: the picture is too large: 4 x 3 pixels (the limit is 10 pixels)", 0) == 0,
             dialogs_.reports[0].c_str());
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"No result was written: no picture could be joined."});
    QVERIFY(!QFile::exists(out + "/joined.bmp"));

    // The store is changed after Make, and the next join still sees it, so the limit is read again
    // at each join, not at load.
    store_.values["MaxPixels"] = "many";
    dialogs_.reports.clear();
    dialogs_.messages.clear();
    window_->startJoining();
    QCOMPARE(dialogs_.reports.size(), size_t(1));
    // An unreadable limit is reported once, naming the start button's handler, and the join then
    // goes ahead with the default limit.
    QVERIFY2(dialogs_.reports[0].rfind("Invalid property value\r\nin Tilvane2021/08/31.Form1.PushButton2_Click at line ", 0) == 0,
             dialogs_.reports[0].c_str());
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Done."});
    QVERIFY(QFile::exists(out + "/joined.bmp"));
  }

  void refusals() {
    store_.values = {{"Text1", (dir_.path() + "/missing").toStdString()}};
    Make();
    // The list is checked before the folder: an empty list gives "No files added." even though the
    // folder is also missing.
    window_->startJoining();
    window_->List()->AppendRow("x.bmp");
    window_->startJoining();
    // An empty folder field is refused with the same message as a missing folder.
    Find<QLineEdit>("Text1")->setText("");
    window_->startJoining();
    QCOMPARE(dialogs_.messages, (std::vector<std::string>{"No files added.",
                                                          "Folder does not exist. Please select another folder.",
                                                          "Folder does not exist. Please select another folder."}));
  }

  // A result that would land on a picture of the list is refused before anything is joined.
  void aResultOverOneOfItsPicturesIsRefused() {
    store_.values = {{"Text1", dir_.path().toStdString()}};
    Make();
    const QString joined = dir_.path() + "/joined.bmp";
    WriteRedBmp(joined);
    // link.bmp points at joined.bmp. The result would overwrite the linked picture, so the check
    // must resolve the link, not just compare names.
    QFile::link(joined, dir_.path() + "/link.bmp");
    const QByteArray before = [&] { QFile file(joined); file.open(QIODevice::ReadOnly); return file.readAll(); }();
    window_->List()->AppendRow((dir_.path() + "/link.bmp").toStdString());
    window_->startJoining();
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"The result " + joined.toStdString() +
                                                         " would replace the picture " +
                                                         (dir_.path() + "/link.bmp").toStdString() +
                                                         ". Please select another folder or name."});
    QFile file(joined);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The target's bytes are unchanged, so the refusal came before any write.
    QCOMPARE(file.readAll(), before);
    QCOMPARE(window_->CurrentPointer(), MainWindow::Pointer::Default);
    QFile::remove(dir_.path() + "/link.bmp");
    // dir_ outlives this test, so both files are removed to keep them out of later tests.
    QFile::remove(joined);
  }

  void closingDuringAJoinEndsTheProgram() {
    store_.values = {{"Text1", dir_.path().toStdString()}};
    Make();
    window_->show();
    WriteRedBmp(dir_.path() + "/red.bmp");
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    // The close arrives during the first event round of the join. Instead of a normal close, it
    // must request an end exactly once.
    pump_.once = [&] { window_->close(); };
    window_->startJoining();
    QCOMPARE(end_.ended, 1);
    // Once the join is over, a close no longer counts as an end request, so the count stays at 1.
    window_->close();  // not busy any more: an ordinary close
    QCOMPARE(end_.ended, 1);
  }

  void pointerFeedbackLeavesTheHourglass() {
    Make();
    window_->show();
    window_->SetPointer(MainWindow::Pointer::Hourglass);
    // Moving over a button and over a point of the window must not replace the busy pointer with a
    // hover pointer.
    QTest::mouseMove(Find<QPushButton>("PushButton2"));
    QTest::mouseMove(window_.get(), QPoint(530, 290));
    QCOMPARE(window_->CurrentPointer(), MainWindow::Pointer::Hourglass);
  }

  // Local files and folders dropped on the list are added; anything else is refused while dragged.
  void dropsOnTheList() {
    Make();
    window_->show();
    QDir(dir_.path()).mkpath("dropped/sub");
    for (const char* name : {"dropped/a.bmp", "dropped/sub/b.txt", "loose.jpg"}) {
      QFile file(dir_.path() + "/" + name);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QWidget* target = window_->List()->viewport();
    // Sends an enter and then a drop to the viewport and returns whether the enter was accepted.
    // The drop is sent even when it was refused, so the list count shows that a refused drop adds
    // nothing.
    auto drop = [&](QMimeData* data) {
      const QPoint at = target->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &enter);
      const bool accepted = enter.isAccepted();
      QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &dropped);
      return accepted;
    };
    QMimeData text;
    text.setText("just words");
    QVERIFY(!drop(&text));
    QCOMPARE(window_->List()->Count(), 0);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir_.path() + "/dropped"), QUrl::fromLocalFile(dir_.path() + "/loose.jpg")});
    QVERIFY(drop(&files));
    const std::string base = dir_.path().toStdString();
    // The folder is walked recursively and every file is added, whatever its extension (b.txt
    // included), before the loose file that followed it in the drop.
    QCOMPARE(Rows(), (std::vector<std::string>{base + "/dropped/a.bmp", base + "/dropped/sub/b.txt", base + "/loose.jpg"}));
  }

  void intakeButtons() {
    Make();
    QDir(dir_.path()).mkpath("Samples");
    QFile sample(dir_.path() + "/Samples/s.bmp");
    QVERIFY(sample.open(QIODevice::WriteOnly));
    sample.close();
    store_.values.erase("Snapshot");
    // The second Make runs load again now that Samples exists, with Snapshot removed from the
    // store.
    Make();  // records the sample list now that there is one
    // addFiles adds the chosen path as the dialog gave it, double slash and all.
    dialogs_.chosen = {{"/x//one.bmp"}};
    window_->addFiles();
    dialogs_.prompted = {"bmp"};
    dialogs_.folders = {(dir_.path() + "/Samples").toStdString()};
    window_->addFolder();
    dialogs_.answers = {false};
    // With the scripted "no", the samples add nothing further, so the list ends with the file and
    // the one from the folder.
    window_->loadSamples();
    const std::string sampleRow = dir_.path().toStdString() + "/Samples/s.bmp";
    QCOMPARE(Rows(), (std::vector<std::string>{"/x//one.bmp", sampleRow}));
    QCOMPARE(dialogs_.questions.size(), size_t(1));
    QCOMPARE(window_->CurrentPointer(), MainWindow::Pointer::Default);
  }

  // The tab order, control by control: two controls that swap places fail here.
  void theTabOrderFollowsTheLayout() {
    Make();
    const QStringList expected = {"ListView1", "PushButton8", "PushButton3", "PushButton5", "PushButton1",
                                  "PushButton4", "PushButton6", "PushButton7", "Option1",     "Option2",
                                  "Option6",     "Option7",     "Slider2",     "Text1",       "PushButton9",
                                  "PushButton2"};
    QStringList found;
    QWidget* at = window_->List();
    // Walks the focus chain from the list for at most 200 steps, taking each expected name once.
    // Unnamed internal children are skipped, so only the relative order of the named controls is
    // checked.
    for (int i = 0; i < 200 && found.size() < expected.size(); ++i, at = at->nextInFocusChain()) {
      if (expected.contains(at->objectName()) && !found.contains(at->objectName())) found << at->objectName();
    }
    QCOMPARE(found, expected);
  }

  // Every push button has its own mnemonic; its caption, without the "&", is the design's.
  void mnemonicsAreAllDifferent() {
    Make();
    const std::pair<const char*, const char*> captions[] = {
        {"PushButton8", "Help"},          {"PushButton1", "Add BMP File(s)"},
        {"PushButton4", "Add All BMP File(s) In Folder"}, {"PushButton6", "Clear List"},
        {"PushButton7", "Load Sample/Example Files"},     {"PushButton2", "Start Joining"},
        {"PushButton3", "Move Up"},       {"PushButton5", "Move Down"}};
    QSet<QChar> letters;
    for (const auto& [name, caption] : captions) {
      const QString text = Find<QAbstractButton>(name)->text();
      QCOMPARE(QString(text).remove('&'), QString(caption));
      const int amp = text.indexOf('&');
      QVERIFY2(amp >= 0, name);
      // A mnemonic letter is compared lower-cased and collected across both tables, so no two
      // buttons or labels share one in either case.
      QVERIFY2(!letters.contains(text[amp + 1].toLower()), name);
      letters.insert(text[amp + 1].toLower());
      QVERIFY2(!Find<QAbstractButton>(name)->accessibleName().isEmpty(), name);
    }
    // The arrangement and the preview: through their labels or their own captions, no letter twice.
    const std::pair<const char*, const char*> more[] = {
        {"AlignLabel", "Align:"},   {"GapLabel", "Gap:"},           {"ColumnsLabel", "Columns:"},
        {"SaveAsLabel", "Save as:"}, {"MarginLabel", "Margin:"},     {"BackgroundButton", "Background"},
        {"SameSizeBox", "Same size"}, {"PreviewBox", "Preview"}};
    for (const auto& [name, caption] : more) {
      auto* label = window_->findChild<QLabel*>(name);
      const QString text = label ? label->text() : Find<QAbstractButton>(name)->text();
      QCOMPARE(QString(text).remove('&'), QString(caption));
      const int amp = text.indexOf('&');
      QVERIFY2(amp >= 0, name);
      QVERIFY2(!letters.contains(text[amp + 1].toLower()), name);
      letters.insert(text[amp + 1].toLower());
      // A label's mnemonic only works with a buddy, so each labelled control must have one.
      if (label) QVERIFY2(label->buddy(), name);
    }
    for (const char* name : {"ListView1", "Slider2", "Text1", "PushButton9", "ProgressBar1", "Option1", "Frame1"}) {
      QVERIFY2(!Find<QWidget>(name)->accessibleName().isEmpty(), name);
    }
  }

  // The slider tells its value on hover and to screen readers.
  void theSliderSaysItsValue() {
    Make();
    Find<QSlider>("Slider2")->setValue(50);
    // The slider's tooltip and its accessible description carry the same text, the value followed
    // by " %".
    QCOMPARE(Find<QSlider>("Slider2")->toolTip(), QString("50 %"));
    QCOMPARE(Find<QSlider>("Slider2")->accessibleDescription(), QString("50 %"));
  }

  // Ctrl+Up and Ctrl+Down move the selected row; with no row selected, no command touches a row.
  void keyboardAndSelectedRowOnly() {
    Make();
    window_->show();
    for (const char* row : {"/a.bmp", "/b.bmp", "/c.bmp"}) window_->List()->AppendRow(row);
    window_->List()->setCurrentItem(window_->List()->topLevelItem(0));
    // Ctrl+Down on the first row moves it to position 2, and Ctrl+Up brings it back, so the order
    // returns to a,b,c.
    QTest::keyClick(window_->List(), Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(Rows(), (std::vector<std::string>{"/b.bmp", "/a.bmp", "/c.bmp"}));
    QTest::keyClick(window_->List(), Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(Rows(), (std::vector<std::string>{"/a.bmp", "/b.bmp", "/c.bmp"}));

    window_->List()->clearSelection();  // as a click on blank space leaves it
    window_->moveUp();
    window_->moveDown();
    QTest::keyClick(window_->List(), Qt::Key_Delete);
    // The double click at y = 200 lands below the three rows, on blank space, and must not act on
    // any row.
    QTest::mouseDClick(window_->List()->viewport(), Qt::LeftButton, {}, QPoint(5, 200));
    QCOMPARE(Rows(), (std::vector<std::string>{"/a.bmp", "/b.bmp", "/c.bmp"}));
  }

  // Esc during a join stops it after the picture in hand: nothing is written, the message says so.
  void escapeStopsAJoin() {
    const QString out = dir_.path() + "/stopped";
    QDir().mkpath(out);
    store_.values = {{"Text1", out.toStdString()}};
    Make();
    window_->show();
    WriteRedBmp(dir_.path() + "/red.bmp");
    for (int i = 0; i < 3; ++i) window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    // Escape arrives at the first event round, so the join stops after the picture it is working
    // on.
    pump_.once = [&] { QTest::keyClick(window_.get(), Qt::Key_Escape); };
    window_->startJoining();
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Joining was stopped: nothing was written."});
    QVERIFY(!QFile::exists(out + "/joined.bmp"));
    // The job's working folder is created under TEMP, and no job-* folder may be left there after
    // a stop.
    QDirIterator left(dir_.path() + "/temp", {"job-*"}, QDir::Dirs, QDirIterator::Subdirectories);
    QVERIFY2(!left.hasNext(), "the job's folder was left");
    dialogs_.messages.clear();
    // The stop request is not carried over: the next join runs to "Done.".
    window_->startJoining();  // the next join is not stopped
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Done."});
  }

  // Esc during a join of parts stops it with nothing replaced: the earlier series stays whole, and no
  // part of the new one is left beside it.
  void escapeDuringAJoinOfPartsLeavesTheEarlierSeries() {
    const QString out = dir_.path() + "/series";
    QDir().mkpath(out);
    store_.values = {{"Text1", out.toStdString()}};
    Make();
    window_->show();
    WriteRedBmp(dir_.path() + "/red.bmp");
    // Twenty earlier results, each a copy of red.bmp, so any replaced or added file shows up in
    // the count or in the bytes.
    for (int i = 1; i <= 20; ++i) QFile::copy(dir_.path() + "/red.bmp", out + QString("/joined-%1.bmp").arg(i));
    imaging::cDIBSection wide;  // two of them pass the width limit: a part each
    wide.Create(9000, 40);
    wide.SavePicture((dir_.path() + "/wide.bmp").toStdString());
    for (int i = 0; i < 4; ++i) window_->List()->AppendRow((dir_.path() + "/wide.bmp").toStdString());
    int rounds = 0;
    pump_.every = [&] {
      // Escape arrives at the third event round, by which time the existing comment says two parts
      // exist.
      if (++rounds == 3) QTest::keyClick(window_.get(), Qt::Key_Escape);  // two parts are made by then
    };
    window_->startJoining();
    pump_.every = nullptr;
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"Joining was stopped: nothing was written."});
    // Hidden files are listed too, so a hidden leftover from the stopped join would also fail the
    // count of 20.
    const QStringList left = QDir(out).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left.size(), 20);
    for (const QString& name : left) {
      QVERIFY2(name.startsWith("joined-"), qPrintable(name));
      QFile file(out + "/" + name), red(dir_.path() + "/red.bmp");
      QVERIFY(file.open(QIODevice::ReadOnly) && red.open(QIODevice::ReadOnly));
      // Each earlier file still has exactly the bytes of red.bmp, so none was overwritten.
      QCOMPARE(file.readAll(), red.readAll());
    }
  }

  // Three bad files give three reports, each naming its file; no result is written and the message says so.
  void badFilesAreNamedOnceEachAndTheMessageTellsTheTruth() {
    const QString out = dir_.path() + "/bad";
    QDir().mkpath(out);
    store_.values = {{"Text1", out.toStdString()}};
    Make();
    // A file with a picture extension but text content, to get the "not a picture format" report.
    QFile text(dir_.path() + "/notes.jpg");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    for (const QString& name : {QString("missing.bmp"), QString("notes.jpg"), QString("gone.png")}) {
      window_->List()->AppendRow((dir_.path() + "/" + name).toStdString());
    }
    window_->startJoining();
    // One report per bad row, in list order, each starting with its file's name.
    QCOMPARE(dialogs_.reports.size(), size_t(3));
    QVERIFY(dialogs_.reports[0].rfind("missing.bmp: File not found", 0) == 0);
    QVERIFY(dialogs_.reports[1].rfind("notes.jpg: not a picture format", 0) == 0);
    QVERIFY(dialogs_.reports[2].rfind("gone.png: File not found", 0) == 0);
    QCOMPARE(dialogs_.messages, std::vector<std::string>{"No result was written: no picture could be joined."});
  }

  // A row keeps its name's bytes, even when they are not UTF-8, and shows them with replacement marks.
  void rowsKeepTheBytesOfTheirNames() {
    Make();
    // \xff\xfe is not valid UTF-8, while \xc3\xa9 is, so the name mixes both kinds of bytes.
    const std::string odd = "/pictures/\xff\xfe caf\xc3\xa9.bmp";
    window_->List()->AppendRow(odd);
    // RowText returns the original bytes, not a round trip through the shown text.
    QCOMPARE(window_->List()->RowText(1), odd);
    // Only the display text uses U+FFFD for the invalid bytes, and the valid tail is shown as
    // decoded.
    QVERIFY(window_->List()->topLevelItem(0)->text(0).contains(QChar(0xFFFD)));
    QVERIFY(window_->List()->topLevelItem(0)->text(0).endsWith(QString::fromUtf8("caf\xc3\xa9.bmp")));
  }

  // A drop is taken as a copy, never as the move a file manager proposes with Shift.
  void dropsAreTakenAsCopies() {
    Make();
    window_->show();
    QFile file(dir_.path() + "/moved.bmp");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(dir_.path() + "/moved.bmp")});
    QWidget* target = window_->List()->viewport();
    const QPoint at = target->rect().center();
    QDragEnterEvent moveOrCopy(at, Qt::MoveAction | Qt::CopyAction, &files, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(target, &moveOrCopy);
    QVERIFY(moveOrCopy.isAccepted());
    // A drag offering both move and copy, with Shift, is accepted with its action set to copy.
    QCOMPARE(moveOrCopy.dropAction(), Qt::CopyAction);
    QDragEnterEvent moveOnly(at, Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &moveOnly);
    // A drag that offers only a move is refused, because the list never takes a move.
    QVERIFY(!moveOnly.isAccepted());
  }

  // The window comes back where it was.
  void theWindowPositionIsKept() {
    Make();
    window_->show();
    window_->move(123, 45);
    // Events are processed so that the move is seen and stored before the check.
    QCoreApplication::processEvents();
    QCOMPARE(Stored("WindowLeft"), std::string("123"));
    QCOMPARE(Stored("WindowTop"), std::string("45"));
    // A new window reads the position back from the store.
    Make();
    QCOMPARE(window_->StoredPosition(), std::optional<QPoint>(QPoint(123, 45)));
    store_.values["WindowLeft"] = "left";
    // An unreadable stored coordinate gives no position rather than a report.
    QCOMPARE(window_->StoredPosition(), std::optional<QPoint>());
    QVERIFY(dialogs_.reports.empty());
  }

  // The open dialog offers BMP files first, then every picture, then every file, and opens where the
  // last chosen file was.
  void theOpenDialogOffersEveryPictureAndItsLastFolder() {
    Make();
    // The first call chooses one file, and the second gets an empty selection, as from a cancel.
    dialogs_.chosen = {{"/somewhere/else/one.bmp"}, {}};
    window_->addFiles();
    window_->addFiles();
    QCOMPARE(dialogs_.filters.size(), size_t(2));
    // The filters are joined with ";;", in the order BMP, every picture, every file.
    const QStringList filters = QString::fromStdString(dialogs_.filters[0]).split(";;");
    QCOMPARE(filters.size(), 3);
    QCOMPARE(filters[0], QString("BMP Files (*.bmp)"));
    QVERIFY(filters[1].startsWith("All pictures (") && filters[1].contains("*.jpg") && filters[1].contains("*.webp"));
    QCOMPARE(filters[2], QString("All files (*)"));
    // The second dialog starts in the folder of the file chosen by the first, with a trailing
    // slash.
    QCOMPARE(dialogs_.fileStarts[1], std::string("/somewhere/else/"));
  }

  // The hand takes the hot spot its file states; a folder named like the skin is no skin.
  void theHandsHotSpotAndASkinFolder() {
    // The cursor file is copied from the installed data folder into dir_, where the window looks
    // for it.
    QFile::copy(QFileInfo(PW_PROGRAM_PATH).absolutePath() + "/../share/pictoweave/HAND-M.CUR", dir_.path() + "/HAND-M.CUR");
    // A folder whose name ends like a skin file must not be taken as one and must cause no report.
    QDir(dir_.path()).mkpath("x/o.cjs");
    Make();
    QVERIFY(dialogs_.reports.empty());
    window_->SetPointer(MainWindow::Pointer::Custom);
    // The expected hot spot is the one stored in the cursor file, not the image centre.
    QCOMPARE(window_->cursor().hotSpot(), QPoint(11, 2));
    QFile::remove(dir_.path() + "/HAND-M.CUR");
    // Both are removed so later tests in the shared dir_ don't find them.
    QDir(dir_.path() + "/x").removeRecursively();
  }

  // Closing while a drop's folder walk runs ends the program at once.
  void closingDuringADropsWalkEndsTheProgram() {
    Make();
    window_->show();
    QDir(dir_.path()).mkpath("walked/a/b");
    // The close arrives while the folder walk lets events run, and must end the program at once.
    pump_.once = [&] { window_->close(); };
    window_->AddOpenedFiles({(dir_.path() + "/walked").toStdString()});
    QCOMPARE(end_.ended, 1);
  }

  // Every control of the layout at its place; the new ones only in the frames' free space.
  void todaysControlsKeepTheirPlaces() {
    Make();
    // Geometries are relative to the parent, so the options and the slider are placed inside their
    // frames.
    const std::pair<const char*, QRect> places[] = {
        {"PushButton8", {8, 8, 520, 27}},   {"ListView1", {8, 42, 457, 169}},    {"PushButton3", {472, 42, 56, 80}},
        {"PushButton5", {472, 130, 56, 80}}, {"PushButton1", {8, 218, 256, 27}}, {"PushButton4", {272, 218, 256, 27}},
        {"PushButton6", {8, 252, 256, 27}}, {"PushButton7", {272, 252, 256, 27}}, {"Frame2", {8, 282, 520, 71}},
        {"Option1", {16, 20, 233, 17}},     {"Option2", {16, 43, 153, 17}},      {"Frame1", {8, 356, 520, 109}},
        {"Option6", {16, 20, 89, 17}},      {"Option7", {16, 43, 289, 17}},      {"Slider2", {16, 64, 489, 33}},
        {"Frame3", {8, 468, 520, 54}},      {"Text1", {16, 20, 433, 23}},        {"PushButton9", {456, 20, 48, 23}},
        {"PushButton2", {8, 530, 520, 27}}, {"ProgressBar1", {8, 564, 520, 27}}};
    for (const auto& [name, place] : places) QCOMPARE(Find<QWidget>(name)->geometry(), place);
    QCOMPARE(window_->size(), QSize(536, 599));
    for (const char* name : {"AlignBox", "GapBox", "ColumnsBox", "BackgroundButton"}) {
      const QRect at = Find<QWidget>(name)->geometry();
      // QRect(0, 0, 520, 71) is Frame2's own area, and left of 249 is where the options are.
      QVERIFY2(QRect(0, 0, 520, 71).contains(at) && at.left() > 249, name);  // right of the options
    }
    for (const char* name : {"SameSizeBox", "SaveAsBox"}) {
      const QRect at = Find<QWidget>(name)->geometry();
      // Left of 305 is where the options are. Bottom 64 is where the slider starts, at the top of
      // its frame.
      QVERIFY2(at.left() > 305 && at.bottom() < 64, name);  // right of the options, above the slider
    }
    // After every control of the layout in the tab order.
    QWidget* at = Find<QWidget>("PushButton2");
    QStringList after;
    for (int i = 0; i < 100 && after.size() < 6; ++i) {
      at = at->nextInFocusChain();
      // QString::contains on the space-separated list would match any substring, and an empty name
      // is contained in every string, so unnamed widgets are excluded explicitly.
      if (QString("AlignBox GapBox ColumnsBox BackgroundButton SameSizeBox SaveAsBox").contains(at->objectName()) &&
          !at->objectName().isEmpty() && !after.contains(at->objectName())) {
        after << at->objectName();
      }
    }
    QCOMPARE(after, (QStringList{"AlignBox", "GapBox", "ColumnsBox", "BackgroundButton", "SameSizeBox", "SaveAsBox"}));
    // The margin and the preview's switch come after them, and the preview is off at first.
    for (const char* name : {"MarginBox", "PreviewBox"}) {
      // Continues from where the walk above stopped, skipping widgets without tab focus, unnamed
      // ones and Qt's internal "qt_" children.
      do at = at->nextInFocusChain();
      while (!(at->focusPolicy() & Qt::TabFocus) || at->objectName().isEmpty() || at->objectName().startsWith("qt_"));
      QCOMPARE(at->objectName(), QString(name));
    }
    QVERIFY(!Find<QCheckBox>("PreviewBox")->isChecked());
  }

  // The arrangement is stored at once and restored; bad stored values keep the default, reported.
  void theArrangementRoundTrips() {
    Make();
    QCOMPARE(Find<QComboBox>("AlignBox")->currentText(), QString("Top"));
    Find<QRadioButton>("Option2")->setChecked(true);
    // Once the direction is changed, the alignment words change with it, so item 0 reads "Left"
    // instead of "Top".
    QCOMPARE(Find<QComboBox>("AlignBox")->itemText(0), QString("Left"));  // the words follow the direction
    Find<QComboBox>("AlignBox")->setCurrentIndex(2);
    Find<QSpinBox>("GapBox")->setValue(7);
    Find<QSpinBox>("ColumnsBox")->setValue(3);
    dialogs_.colours = {"#102030"};
    Find<QToolButton>("BackgroundButton")->click();
    Find<QCheckBox>("SameSizeBox")->setChecked(true);
    Find<QComboBox>("SaveAsBox")->setCurrentIndex(1);
    // The alignment is stored as its index and the file type as a lower-case word, while the box
    // shows "PNG".
    QCOMPARE(Stored("Align"), std::string("2"));
    QCOMPARE(Stored("Gap"), std::string("7"));
    QCOMPARE(Stored("Columns"), std::string("3"));
    QCOMPARE(Stored("Background"), std::string("#102030"));
    QCOMPARE(Stored("SameSize"), std::string("True"));
    QCOMPARE(Stored("SaveAs"), std::string("png"));
    Make();
    // Option2 was stored as checked, so the restored list uses the other direction's words, and
    // index 2 reads "Right".
    QCOMPARE(Find<QComboBox>("AlignBox")->currentText(), QString("Right"));
    QCOMPARE(Find<QSpinBox>("GapBox")->value(), 7);
    QCOMPARE(Find<QSpinBox>("ColumnsBox")->value(), 3);
    QVERIFY(Find<QCheckBox>("SameSizeBox")->isChecked());
    QCOMPARE(Find<QComboBox>("SaveAsBox")->currentText(), QString("PNG"));
    QVERIFY(dialogs_.reports.empty());

    // Five bad values give five reports, one each. The background's default is not checked below.
    store_.values = {{"Align", "5"}, {"Gap", "-1"}, {"Columns", "x"}, {"Background", "plaid"}, {"SaveAs", "gif"}};
    Make();
    QCOMPARE(dialogs_.reports.size(), size_t(5));
    QCOMPARE(Find<QComboBox>("AlignBox")->currentIndex(), 0);
    QCOMPARE(Find<QSpinBox>("GapBox")->value(), 0);
    QCOMPARE(Find<QSpinBox>("ColumnsBox")->value(), 1);
    QCOMPARE(Find<QComboBox>("SaveAsBox")->currentText(), QString("BMP"));
  }

  // The window's join gives the very file the command line gives with the same options: untouched
  // controls as the defaults, and every new control as its option.
  void theWindowJoinsAsTheCommandLine() {
    WriteRedBmp(dir_.path() + "/red.bmp");
    imaging::cDIBSection dib;
    dib.Create(3, 5);
    dib.SavePicture((dir_.path() + "/tall.bmp").toStdString());
    const QStringList inputs = {dir_.path() + "/red.bmp", dir_.path() + "/tall.bmp", dir_.path() + "/red.bmp"};
    struct Case {
      const char* what;
      std::function<void()> set;
      QString options, result;
    } cases[] = {
        {"the defaults", [] {}, "", "joined.bmp"},
        {"every new control", [&] {
           Find<QComboBox>("AlignBox")->setCurrentIndex(1);
           Find<QSpinBox>("GapBox")->setValue(3);
           Find<QSpinBox>("ColumnsBox")->setValue(2);
           dialogs_.colours = {"#102030"};
           Find<QToolButton>("BackgroundButton")->click();
           Find<QCheckBox>("SameSizeBox")->setChecked(true);
           Find<QComboBox>("SaveAsBox")->setCurrentIndex(1);
           Find<QSpinBox>("MarginBox")->setValue(4);
         }, "--align center --gap 3 --margin 4 --columns 2 --background '#102030' --fit --format png", "joined.png"},
    };
    // Each case starts with empty output folders, so a result that is not written is missed by the
    // open below, not by a stale file.
    for (const Case& c : cases) {
      const QString window = dir_.path() + "/window", script = dir_.path() + "/script";
      QDir(window).removeRecursively();
      QDir(script).removeRecursively();
      QDir().mkpath(window);
      QDir().mkpath(script);
      store_.values = {{"Text1", window.toStdString()}};
      Make();
      for (const QString& input : inputs) window_->List()->AppendRow(input.toStdString());
      c.set();
      window_->startJoining();
      // Paths and the colour are single-quoted for the shell. The stored options string quotes its
      // own colour.
      QString command = QString(PW_CLI_PATH) + " --output '" + script + "' " + c.options;
      for (const QString& input : inputs) command += " '" + input + "'";
      // The output is discarded, and only the exit status and the written file are compared.
      QCOMPARE(std::system((command + " > /dev/null 2>&1").toUtf8().constData()), 0);
      QFile a(window + "/" + c.result), b(script + "/" + c.result);
      QVERIFY2(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), c.what);
      // The comparison is byte for byte, so any difference in layout, colour or format fails.
      QVERIFY2(a.readAll() == b.readAll(), c.what);
    }
  }

  // The closing message's buttons open the result or its folder through the desktop.
  void theClosingMessageOpensTheResultOrItsFolder() {
    const QString out = dir_.path() + "/opened";
    QDir().mkpath(out);
    store_.values = {{"Text1", out.toStdString()}};
    Make();
    WriteRedBmp(dir_.path() + "/red.bmp");
    window_->List()->AppendRow((dir_.path() + "/red.bmp").toStdString());
    // One pressed button per join: "Open", then "Show in Folder", then "", which is OK.
    dialogs_.pressed = {"Open", "Show in Folder", ""};
    for (int i = 0; i < 3; ++i) window_->startJoining();
    // "Open" opens the file's address, "Show in Folder" opens its folder with a trailing slash,
    // and OK opens nothing, so there are two addresses in all.
    QCOMPARE(urls_.opened, (std::vector<std::string>{"file://" + out.toStdString() + "/joined.bmp", "file://" + out.toStdString() + "/"}));
  }

  // A row's tooltip shows a thumbnail, made in the background (BMPs by our reader, others through
  // the converter), over the full path and the picture's size; a bad file has text only.
  void rowTooltipsShowThumbnails() {
    Make();
    window_->show();
    WriteRedBmp(dir_.path() + "/red.bmp");
    QImage png(300, 150, QImage::Format_RGB32);
    png.fill(qRgb(0, 0, 255));
    QVERIFY(png.save(dir_.path() + "/blue.png", "PNG"));
    QFile text(dir_.path() + "/notes.jpg");
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("words");
    text.close();
    WriteHalfTransparentRedBmp(dir_.path() + "/glass.bmp");
    for (const char* name : {"/red.bmp", "/blue.png", "/notes.jpg", "/glass.bmp"}) {
      window_->List()->AppendRow((dir_.path() + name).toStdString());
    }
    QWidget* viewport = window_->List()->viewport();
    auto hover = [&](int row) {
      const QRect at = window_->List()->visualItemRect(window_->List()->topLevelItem(row));
      // A ToolTip help event at the row's centre, in both local and global coordinates, as a hover
      // would send.
      QHelpEvent help(QEvent::ToolTip, at.center(), viewport->mapToGlobal(at.center()));
      QCoreApplication::sendEvent(viewport, &help);
      return window_->List()->RowTip();
    };
    struct Case {
      int row;
      QSize thumbnail;  // empty: none
      QString says;
      QRgb colour;  // of the thumbnail's first pixel
    } cases[] = {{0, {4, 3}, "4 x 3 pixels", qRgb(255, 0, 0)},
                 {1, {128, 64}, "300 x 150 pixels", qRgb(0, 0, 255)},
                 {2, {}, "not a picture format", 0},
                 // composed onto the background as the join shows it: 255 a + 240 (1 - a), a = 128/255
                 {3, {4, 3}, "4 x 3 pixels", qRgb(248, 120, 120)}};
    for (const Case& c : cases) {
      QWidget* tip = hover(c.row);
      QVERIFY(tip && tip->isVisible());
      // The tooltip's first label holds the thumbnail and the second the text.
      auto* picture = tip->findChildren<QLabel*>().at(0);
      auto* words = tip->findChildren<QLabel*>().at(1);
      QVERIFY2(words->text().contains(c.says), qPrintable(words->text()));
      QVERIFY(words->text().startsWith(dir_.path()));
      if (c.thumbnail.isEmpty()) {
        // No thumbnail is expected, so the test waits a short while and checks that the picture
        // label stayed hidden.
        QTest::qWait(300);
        QVERIFY(!picture->isVisible());
        continue;
      }
      // The thumbnail is made in the background, so the check polls for up to 10 seconds.
      QTRY_VERIFY_WITH_TIMEOUT(picture->isVisible() && !picture->pixmap().isNull(), 10000);
      // The 300 x 150 picture is scaled to fit 128 with its aspect kept, giving 128 x 64. The 4 x
      // 3 one is not enlarged.
      QCOMPARE(picture->pixmap().size(), c.thumbnail);
      QCOMPARE(picture->pixmap().toImage().pixel(0, 0), c.colour);
      // Row 1's tooltip is saved as an image in the test output folder.
      if (c.row == 1) tip->grab().save(QString(PW_TEST_OUTPUT) + "/thumbnail-tooltip.png");
    }
  }

  // The real store: Marnwick.ini in the user's config folder, group Pictoweave; any bytes survive.
  void settingsFileInTheConfigFolder() {
    // XDG_CONFIG_HOME moves the settings file into the test folder.
    qputenv("XDG_CONFIG_HOME", (dir_.path() + "/config").toUtf8());
    app::QtSettingsStore store;
    std::string everyByte;
    // Every byte from 1 to 255, written and read back unchanged.
    for (int c = 1; c < 256; ++c) everyByte += static_cast<char>(c);
    store.Set("Snapshot", everyByte);
    store.Set("Text1", "/home/ä/");
    QCOMPARE(QString::fromStdString(store.FileName()), dir_.path() + "/config/Marnwick.ini");
    QCOMPARE(store.Get("Snapshot", ""), everyByte);
    QCOMPARE(store.Get("Text1", ""), std::string("/home/ä/"));
    // Without a default, a missing key gives an empty optional.
    QVERIFY(!store.Get("Nothing").has_value());
    QFile file(dir_.path() + "/config/Marnwick.ini");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The values are written under a group header in the file.
    QVERIFY(file.readAll().contains("[Pictoweave]"));
  }

  // The real program under Xvfb: a picture of its window, only checked for size and content.
  void smokeTestUnderXvfb() {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) QSKIP("xvfb-run is not installed");
    const QString shot = QString(PW_TEST_OUTPUT) + "/window.png";
    QFile::remove(shot);
    QTemporaryDir home;  // the user's files, to see what the program writes there
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PICTOWEAVE_SCREENSHOT", shot);
    environment.insert("HOME", home.path());
    // Both are removed so the program uses the default config folder under the new HOME and a real
    // display under Xvfb.
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    program.start("xvfb-run", {"-a", PW_PROGRAM_PATH});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QImage picture(shot);
    QCOMPARE(picture.size(), QSize(536, 599));
    QSet<QRgb> colours;
    // Samples every 7th pixel in both directions, and more than 10 colours means something was
    // drawn.
    for (int y = 0; y < picture.height(); y += 7)
      for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y));
    QVERIFY2(colours.size() > 10, "the window looks blank");
    // Of the user's files, the program wrote its settings and nothing else.
    QStringList written;
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) written << QDir(home.path()).relativeFilePath(files.next());
    // The only file written in the fresh home is the settings file.
    QCOMPARE(written, QStringList{".config/Marnwick.ini"});
  }

  // The real program with long paths in its list and a bad file among them: pictures of the list and
  // of the closing message (in the test output folder); the good picture is joined alone.
  void smokeTestOfAJoinWithABadFile() {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) QSKIP("xvfb-run is not installed");
    const QString list = QString(PW_TEST_OUTPUT) + "/long-paths.png", message = QString(PW_TEST_OUTPUT) + "/closing-message.png";
    QFile::remove(list);
    QFile::remove(message);
    QTemporaryDir home;
    const QString deep = home.path() + "/a folder with a rather long name for the pictures of a summer/and one more level";
    QDir().mkpath(deep);
    QDir().mkpath(home.path() + "/Desktop");
    WriteRedBmp(deep + "/the first picture with a long name.bmp");
    QFile bad(deep + "/not really a picture.jpg");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("text");
    bad.close();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PICTOWEAVE_SCREENSHOT", list);
    environment.insert("PICTOWEAVE_SCREENSHOT_JOIN", message);
    environment.insert("HOME", home.path());
    // TEMP is set to the fresh home too, so the job's folder is created there.
    environment.insert("TEMP", home.path());
    environment.remove("XDG_CONFIG_HOME");
    environment.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(environment);
    // The files come as program arguments, as "Open with" passes them.
    program.start("xvfb-run", {"-a", PW_PROGRAM_PATH, deep + "/the first picture with a long name.bmp",
                               deep + "/not really a picture.jpg"});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QImage(list).size(), QSize(536, 599));
    QVERIFY2(!QImage(message).isNull(), "no closing message was shown");
    // The default output folder is Desktop in the fresh home, and the result holds the good
    // picture alone.
    QVERIFY(QFile::exists(home.path() + "/Desktop/joined.bmp"));  // the good picture, alone
  }

  void thePointerFilesInTheDataFolderLoad() {
    const QString folder = QFileInfo(PW_PROGRAM_PATH).absolutePath() + "/../share/pictoweave";
    // Each file must load as a non-null pixmap through Qt's image plugins.
    QVERIFY(!QPixmap(folder + "/HAND-M.CUR").isNull());
    QVERIFY(!QPixmap(folder + "/drag.ico").isNull());
  }
};

// QTEST_MAIN creates the application and runs every private slot in order, with init() before and
// cleanup() after each one.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
