// The program's message boxes and its text prompt, opened for real with the program's own texts:
// each shows its whole text at a readable width and is as wide as its title needs. Run at 1 x and
// 1.5 x, under a window manager where one is at hand; a picture of each box is saved.

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QRegularExpression>
#include <QTextLayout>
#include <QTimer>
#include <deque>
#include <cmath>
#include <functional>

#include "Contacts.h"
#include "ErrorReport.h"
#include "Intake.h"
#include "MainWindow.h"
#include "OutputCheck.h"
#include "QtDesktop.h"
#include "StartupServices.h"
#include "TestSupport.h"

namespace {

using Answer = std::function<void(QDialog&)>;

// Runs one step for each modal box, in the order they open; each step ends by closing its box.
class BoxScript : public QObject {
 public:
  explicit BoxScript(std::deque<Answer> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(20);
  }
  bool Done() const { return steps_.empty(); }

 private:
  void Poll() {
    auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!box || box == handled_ || steps_.empty()) return;
    handled_ = box;
    Answer step = std::move(steps_.front());
    steps_.pop_front();
    step(*box);
  }
  std::deque<Answer> steps_;
  QPointer<QDialog> handled_;
  QTimer timer_;
};

const Answer kClose = [](QDialog& box) { box.reject(); };

Answer Press(const QString& button) {
  return [button](QDialog& box) {
    for (QAbstractButton* each : box.findChildren<QAbstractButton*>()) {
      if (each->text().remove('&') == button) return each->click();
    }
    QFAIL(qPrintable("no button " + button));
  };
}

bool UnderWindowManager() { return QGuiApplication::platformName() == "xcb"; }

QString ScaleName() {
  const QByteArray scale = qgetenv("QT_SCALE_FACTOR");
  return "boxes-" + (scale.isEmpty() ? QString("1") : QString::fromLatin1(scale)) + "x";
}

// The box as the screen shows it, with the window manager's frame and title where there is one.
void SavePicture(QDialog& box, const QString& name) {
  const QString folder = QString(PW_TEST_OUTPUT) + "/" + ScaleName();
  QDir().mkpath(folder);
  // Qt learns the frame's size from the manager, now and then late: a margin stands in for it.
  const QRect frame = box.frameGeometry() != box.geometry() ? box.frameGeometry() : box.geometry().adjusted(-6, -30, 6, 6);
  const QPixmap picture = UnderWindowManager()
                              ? box.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                              : box.grab();
  QVERIFY(picture.save(folder + "/" + name + ".png"));
}

// The label that carries a box's text.
QLabel* TextLabel(QDialog& box) {
  if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) return label;
  return box.findChild<QLabel*>();
}

// The size the label's text takes when laid out at the label's width, as the label lays it out
// (plain text through the font's metrics, rich text as a document), and its widest word.
struct TextExtent {
  QSize size;
  int widestWord;
};

TextExtent LaidOut(const QLabel& label, int width) {
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(label.font());
  document.setHtml(rich ? label.text() : label.text().toHtmlEscaped().replace('\n', "<br>"));
  int widestWord = 0;
  const QFontMetrics metrics(label.font());
  for (const QString& word : document.toPlainText().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
    widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
  }
  if (!rich) {
    const int flags = Qt::AlignLeft | Qt::AlignTop | (label.wordWrap() ? Qt::TextWordWrap : 0);
    return {metrics.boundingRect(QRect(0, 0, width, 100000), flags, label.text()).size(), widestWord};
  }
  document.setTextWidth(label.wordWrap() ? width : -1);
  return {QSize(static_cast<int>(std::ceil(document.idealWidth())), static_cast<int>(std::ceil(document.size().height()))),
          widestWord};
}

// A box fits when its text lies inside its label and its label inside the box, the lines are of a
// readable length, and the box leaves its title room in the title bar.
void CheckFits(QDialog& box, const QString& name) {
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  if (UnderWindowManager()) {
    // Framed by the manager: only for the picture, so a frame that is late is not a failure.
    (void)QTest::qWaitFor([&] { return box.frameGeometry().height() > box.height(); }, 3000);
    QTest::qWait(150);
  }
  SavePicture(box, name);
  QLabel* label = TextLabel(box);
  QVERIFY(label);
  const QRect contents = label->contentsRect();
  const TextExtent text = LaidOut(*label, contents.width());
  const QString where = QString("%1: text %2x%3 in a label of %4x%5 (wrapped: %6), box %7 wide")
                            .arg(name).arg(text.size.width()).arg(text.size.height())
                            .arg(contents.width()).arg(contents.height()).arg(label->wordWrap()).arg(box.width());
  // One pixel of slack: at fractional scales the label rounds the text's fractional size.
  QVERIFY2(text.size.width() <= contents.width() + 1, qPrintable("a line is cut: " + where));
  QVERIFY2(text.size.height() <= contents.height() + 1, qPrintable("lines are cut: " + where));
  QVERIFY2(box.rect().contains(QRect(label->mapTo(&box, QPoint(0, 0)), label->size())), qPrintable("label outside: " + where));
  QVERIFY2(contents.width() <= std::max(620, text.widestWord), qPrintable("one endless line: " + where));
  QVERIFY2(!label->wordWrap() || contents.width() >= 300, qPrintable("a narrow column: " + where));
  const QFontMetrics title(box.font());
  const int titleNeeds = std::min(title.horizontalAdvance(box.windowTitle()) + 100, 600);
  QVERIFY2(box.width() >= titleNeeds, qPrintable(QString("title needs %1: ").arg(titleNeeds) + where));
}

Answer Check(const QString& name, Answer then = kClose) {
  return [name, then](QDialog& box) {
    CheckFits(box, name);
    then(box);
  };
}

// Closing messages as the join gives them: written files (the first and last named), and what it
// replaced.
join::JoinResult Written(int parts, const std::string& earlierWhole = {}, int earlierParts = 0) {
  join::JoinResult result;
  const auto name = [](int part) { return "/home/someone/Pictures/joined-" + std::to_string(part) + ".bmp"; };
  if (parts == 1) result.written = {"/home/someone/Pictures/joined.bmp"};
  for (int part = 1; parts > 1 && part <= parts; ++part) result.written.push_back(name(part));
  result.replaced.whole = earlierWhole;
  for (int part = 1; part <= earlierParts; ++part) result.replaced.parts.push_back(name(part));
  return result;
}

struct NoRows : intake::Rows {
  int32_t Count() const override { return 0; }
  std::string RowText(int32_t) const override { return {}; }
  void Append(const std::string&) override {}
};

struct Opener : app::UrlOpener {
  bool works = true;
  std::vector<std::string> opened;
  bool Open(const std::string& address) override {
    opened.push_back(address);
    return works;
  }
};
struct NoDraw : app::RandomDraw {
  int Draw1To100() override { return 50; }
};
struct NoEnd : app::ProgramEnd {
  void EndNow() override {}
};

}  // namespace

class MessageBoxTest : public QObject {
  Q_OBJECT

  QtDialogs dialogs_;
  app::Dialogs& seam_ = dialogs_;  // with the seam's default title
  app::MemorySettingsStore settings_;
  Opener urls_;
  QtEventPump pump_;
  QTemporaryDir dir_;

  void Run(const std::function<void()>& open, std::deque<Answer> steps) {
    BoxScript script(std::move(steps));
    open();
    QVERIFY2(script.Done(), "a box did not open");
  }

 private slots:
  void boxesShowTheirWholeText_data() {
    QTest::addColumn<std::function<void()>>("open");
    QTest::addColumn<QString>("shows");  // a part of the text; a web address must be a link
    const auto message = [this](const std::string& text, const std::string& title = {}) {
      return std::function<void()>([this, text, title] { seam_.ShowMessage(text, title); });
    };
    const auto closing = [this](const join::JoinResult& result) {
      const std::string text = join::ClosingMessage(result);
      return std::function<void()>([this, text, written = !result.written.empty()] {
        written ? void(dialogs_.ShowResultMessage(text)) : seam_.ShowMessage(text);
      });
    };
    const std::string report = app::ErrorReportText(imaging::RuntimeError(imaging::ErrPathNotFound), "Form1",
                                                    "ListView1_OLEDragDrop", 1234);
    QTest::newRow("help") << message(app::kHelpText, app::AppTitle()) << QString(PW_CONTACT_PAGE);
    QTest::newRow("no-files") << message("No files added.") << QString("No files added.");
    QTest::newRow("missing-folder") << message("Folder does not exist. Please select another folder.") << QString("Please select another folder.");
    QTest::newRow("error-report") << std::function<void()>([this, report] { dialogs_.ShowErrorReport(report); }) << QString("in Tilvane2021/08/31.Form1.ListView1_OLEDragDrop at line 1234");
    join::JoinResult stopped, failed;
    stopped.stopped = true;
    failed.failed = true;
    QTest::newRow("stopped") << closing(stopped) << QString("nothing was written.");
    QTest::newRow("failed") << closing(failed) << QString("the earlier result, if any, was kept.");
    QTest::newRow("nothing-joined") << closing(join::JoinResult{}) << QString("no picture could be joined.");
    QTest::newRow("done") << closing(Written(1)) << QString("Done.");
    QTest::newRow("done-in-place-of-parts") << closing(Written(1, {}, 3)) << QString("in place of joined-1.bmp to joined-3.bmp.");
    QTest::newRow("twenty-parts") << closing(Written(20, "/home/someone/Pictures/joined.bmp")) << QString("joined-1.bmp to joined-20.bmp, in place of joined.bmp.");
    QTest::newRow("parts-replacing-more") << closing(Written(3, {}, 20)) << QString("the earlier joined-1.bmp to joined-20.bmp were removed.");
    QTest::newRow("result-over-input") << std::function<void()>([this] {
      const std::string input = QDir(dir_.path()).filePath("joined.bmp").toStdString();
      testing_support::WriteFileBytes(input, testing_support::MakeBmp({}));
      struct One : app::ImageList {
        std::string path;
        int32_t Count() const override { return 1; }
        std::string RowText(int32_t) const override { return path; }
      } list;
      list.path = input;
      seam_.ShowMessage(join::ResultOverInputProblem(input, list));
    }) << QString("Please select another folder or name.");
    QTest::newRow("samples-question") << std::function<void()>([this] {
      NoRows rows;
      intake::IntakeServices services{rows, settings_, dialogs_, urls_, pump_, [](bool) {}, dir_.path().toStdString()};
      intake::LoadSampleFiles(services);
    }) << QString("before working with them)?");
    QTest::newRow("folder-prompt") << std::function<void()>([this] {
      NoRows rows;
      intake::IntakeServices services{rows, settings_, dialogs_, urls_, pump_, [](bool) {}, dir_.path().toStdString()};
      intake::AddFolder(services);  // cancelled at the prompt
    }) << QString("doc for all doc files, etc.)");
  }

  void boxesShowTheirWholeText() {
    QFETCH(std::function<void()>, open);
    QFETCH(QString, shows);
    QString text, shown;
    Run(open, {Check(QTest::currentDataTag(), [&](QDialog& box) {
          text = TextLabel(box)->text();
          QTextDocument document;
          document.setHtml(Qt::mightBeRichText(text) ? text : text.toHtmlEscaped());
          shown = document.toPlainText();
          box.reject();
        })});
    QVERIFY2(shown.contains(shows), qPrintable(shown));
    if (shows.startsWith("http")) QVERIFY2(text.contains("<a href=\"" + shows + "\">"), qPrintable(text));
  }

  // Open and Show in Folder on a desktop with nothing to open the result: a box says so, naming it.
  void nothingToOpenTheResultIsSaid_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("named");
    QTest::newRow("open") << "Open" << "No program could open " + dir_.path() + "/joined.bmp";
    QTest::newRow("show-in-folder") << "Show in Folder" << "No program could show the folder " + dir_.path() + "/";
  }

  void nothingToOpenTheResultIsSaid() {
    QFETCH(QString, button);
    QFETCH(QString, named);
    NoDraw random;
    NoEnd end;
    urls_.works = false;
    MainWindow window(MainWindowServices{settings_, dialogs_, random, urls_, end, pump_, dir_.path().toStdString()});
    dialogs_.SetOwner(&window);
    window.show();
    const std::string picture = QDir(dir_.path()).filePath("in/picture.bmp").toStdString();
    QDir(dir_.path()).mkpath("in");
    testing_support::WriteFileBytes(picture, testing_support::MakeBmp({.width = 2, .height = 2, .pixels = testing_support::Bytes(16)}));
    window.List()->AppendRow(picture);
    window.findChild<QLineEdit*>("Text1")->setText(dir_.path());
    QString said;
    Run([&] { window.startJoining(); },
        {Press(button), Check("cannot-" + QString(QTest::currentDataTag()), [&](QDialog& box) {
           said = TextLabel(box)->text();
           box.reject();
         })});
    dialogs_.SetOwner(nullptr);
    urls_.works = true;
    QVERIFY2(said.startsWith(named), qPrintable(said));
    QCOMPARE(urls_.opened.size(), size_t{1});
    urls_.opened.clear();
  }

  // A row's tooltip says "1 bit per pixel" or "N bits per pixel", and wraps nowhere inside it.
  void rowTipKeepsTheDepthTogether_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("phrase");
    QTest::newRow("1") << 1 << "1 bit per pixel";
    QTest::newRow("8") << 8 << "8 bits per pixel";
  }

  void rowTipKeepsTheDepthTogether() {
    QFETCH(int, bits);
    QFETCH(QString, phrase);
    const std::string path = QDir(dir_.path()).filePath("picture.bmp").toStdString();
    testing_support::BmpRecipe recipe{.bitsPerPixel = static_cast<uint16_t>(bits), .pixels = testing_support::Bytes(4)};
    recipe.colourTable = testing_support::Bytes(4u << bits);
    testing_support::WriteFileBytes(path, testing_support::MakeBmp(recipe));
    ImageListView list(nullptr, [] { return false; });
    list.AppendRow(path);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QRect row = list.visualItemRect(list.topLevelItem(0));
    QHelpEvent help(QEvent::ToolTip, row.center(), list.viewport()->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(list.viewport(), &help);
    QVERIFY(list.RowTip() && list.RowTip()->isVisible());
    const QLabel* words = list.RowTip()->findChildren<QLabel*>().at(1);
    const QString text = words->text();
    QVERIFY2(QString(text).replace(QChar::Nbsp, ' ').endsWith(phrase), qPrintable(text));
    // Wrapped at any width the phrase fits in, its last line holds the whole phrase.
    const QFontMetrics metrics(words->font());
    for (int width = metrics.horizontalAdvance(phrase) + 1; width < metrics.horizontalAdvance(text); width += 2) {
      QTextLayout layout(text, words->font());
      layout.beginLayout();
      QTextLine last;
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        last = line;
      }
      layout.endLayout();
      const QString lastLine = text.mid(last.textStart(), last.textLength()).replace(QChar::Nbsp, ' ');
      QVERIFY2(lastLine.contains(phrase), qPrintable(QString("at %1: %2").arg(width).arg(lastLine)));
    }
  }
};

QTEST_MAIN(MessageBoxTest)
#include "MessageBoxTest.moc"
