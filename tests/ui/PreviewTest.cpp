// The preview in the window, on the offscreen platform: where it draws each picture is where the
// join puts it (read back from the files the join writes), a click selects the picture's row, its
// state is kept, the picture being placed is outlined, and every text of the window fits its box.
// Run at 1 x and again at 1.5 x (QT_SCALE_FACTOR).

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <QWheelEvent>
#include <functional>

#include "MainWindow.h"
#include "PreviewPanel.h"
#include "QuietDesktop.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  QRgb Qt() const { return qRgb(r, g, b); }
};
constexpr Rgb kColours[] = {{200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 200, 30}, {200, 40, 200}, {30, 200, 210}};
Rgb ColourOf(size_t i) { return i < std::size(kColours) ? kColours[i] : Rgb{static_cast<uint8_t>(i), 90, 90}; }

void WriteSolidBmp(const QString& path, int width, int height, Rgb colour) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(colour.Qt());
  QVERIFY(picture.save(path, "BMP"));  // 24 bits per pixel
}

// One join of the table: the window's controls as a user sets them, the pictures' sizes, and a
// change made while the preview shows.
struct Arrangement {
  const char* name;
  bool stacked = false;
  int gap = 0, margin = 0, columns = 1, align = 0;
  bool sameSize = false;
  int reducedTo = 0;  // percent; 0: full size
  std::vector<QSize> sizes;
  int parts = 1;
  std::function<void(MainWindow&)> change = nullptr;
};

}  // namespace

class PreviewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  app::MemorySettingsStore store_;
  QuietDialogs dialogs_;
  NoVisit random_;
  NoUrls urls_;
  NoEnd end_;
  WatchedPump pump_;
  std::unique_ptr<MainWindow> window_;

  MainWindow& Make() {
    window_ = std::make_unique<MainWindow>(
        MainWindowServices{store_, dialogs_, random_, urls_, end_, pump_, dir_.path().toStdString()});
    window_->load();
    window_->show();
    return *window_;
  }
  template <typename T>
  T* Find(const char* name) const {
    T* control = window_->findChild<T*>(name);
    if (!control) qFatal("no control %s", name);
    return control;
  }
  PreviewPanel& Panel() const { return *window_->Preview(); }
  // The timer that plans the preview again, and the thumbnails, have their turn.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QString Pictures(const std::vector<QSize>& sizes) {
    const QString folder = dir_.path() + "/pictures";
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    for (size_t i = 0; i < sizes.size(); ++i) {
      const QString path = folder + QString("/p%1.bmp").arg(i + 1);
      WriteSolidBmp(path, sizes[i].width(), sizes[i].height(), ColourOf(i));
      window_->List()->AppendRow(path.toStdString());
    }
    return folder;
  }

 private slots:
  void init() {
    store_.values = {{"Snapshot", "x"}, {"Background", "#101010"}};  // samples recorded: no question
    dialogs_ = QuietDialogs();
    pump_.every = nullptr;
    qputenv("HOME", dir_.path().toUtf8());
    qputenv("TEMP", (dir_.path() + "/temp").toUtf8());
    QDir(dir_.path()).mkpath("temp");
  }
  void cleanup() { window_.reset(); }

  // For each arrangement, the preview's rectangles read back from the panel are the rectangles the
  // join fills in its files: every corner of a picture's rectangle has its colour, and each pixel
  // just outside it has another. The parts, their sizes and a BMP's size in bytes agree too.
  void picturesLandWhereTheJoinPutsThem() {
    auto moveFirstDown = [](MainWindow& w) {
      w.List()->setCurrentItem(w.List()->topLevelItem(0));
      w.List()->MoveSelectedDown();
    };
    const Arrangement table[] = {
        {.name = "stacked with gap, margin, centred", .stacked = true, .gap = 6, .margin = 4, .align = 1,
         .sizes = {{30, 10}, {12, 7}, {21, 5}}},
        {.name = "a grid of two columns", .gap = 3, .columns = 2, .align = 2, .sizes = {{10, 8}, {6, 4}, {9, 9}, {4, 12}, {7, 3}}},
        {.name = "side by side in three parts", .sizes = {{9000, 3}, {9000, 5}, {9000, 2}}, .parts = 3},
        {.name = "reduced to 50 %", .stacked = true, .gap = 2, .reducedTo = 50, .sizes = {{40, 20}, {16, 8}}},
        {.name = "same size", .gap = 1, .sameSize = true, .sizes = {{30, 10}, {6, 20}, {15, 5}}},
        {.name = "a row moved while it shows", .margin = 2, .sizes = {{5, 9}, {8, 4}, {3, 3}}, .change = moveFirstDown},
    };
    for (const Arrangement& a : table) {
      Make();
      const QString folder = Pictures(a.sizes);
      (a.stacked ? Find<QRadioButton>("Option2") : Find<QRadioButton>("Option1"))->setChecked(true);
      Find<QSpinBox>("GapBox")->setValue(a.gap);
      Find<QSpinBox>("MarginBox")->setValue(a.margin);
      Find<QSpinBox>("ColumnsBox")->setValue(a.columns);
      Find<QComboBox>("AlignBox")->setCurrentIndex(a.align);
      Find<QCheckBox>("SameSizeBox")->setChecked(a.sameSize);
      Find<QRadioButton>(a.reducedTo ? "Option7" : "Option6")->setChecked(true);
      if (a.reducedTo) Find<QSlider>("Slider2")->setValue(a.reducedTo);
      QDir().mkpath(folder + "/out");
      Find<QLineEdit>("Text1")->setText(folder + "/out/");
      Find<QCheckBox>("PreviewBox")->setChecked(true);
      Settle();
      if (a.change) {
        a.change(*window_);
        Settle();
      }
      const int rows = window_->List()->Count();
      std::vector<PreviewPanel::Placed> placed;
      for (int row = 1; row <= rows; ++row) placed.push_back(Panel().PlacedOf(row));
      const int64_t bytes = Panel().Shown().bytes;

      window_->startJoining();
      std::vector<QImage> parts;
      int64_t written = 0;
      for (int p = 1; p <= a.parts; ++p) {
        const QString file = folder + "/out/" + (a.parts == 1 ? QString("joined.bmp") : QString("joined-%1.bmp").arg(p));
        parts.emplace_back(file);
        written += QFileInfo(file).size();
        QVERIFY2(!parts.back().isNull(), qPrintable(file));
      }
      QCOMPARE(Panel().Shown().plan.parts.size(), size_t(a.parts));
      QVERIFY2(!QFileInfo::exists(folder + QString("/out/joined-%1.bmp").arg(a.parts + 1)), a.name);
      QCOMPARE(bytes, written);
      for (int row = 1; row <= rows; ++row) {
        const PreviewPanel::Placed& at = placed[static_cast<size_t>(row) - 1];
        QVERIFY2(at.part >= 0 && at.part < a.parts, a.name);
        const QImage& image = parts[static_cast<size_t>(at.part)];
        const QRgb colour = image.pixel(at.rect.center());
        const QRect r = at.rect;
        for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
          QVERIFY2(image.pixel(corner) == colour, qPrintable(QString("%1, row %2").arg(a.name).arg(row)));
        }
        for (const QPoint outside : {r.topLeft() - QPoint(1, 0), r.topLeft() - QPoint(0, 1), r.bottomRight() + QPoint(1, 0),
                                     r.bottomRight() + QPoint(0, 1)}) {
          if (image.rect().contains(outside)) QVERIFY2(image.pixel(outside) != colour, qPrintable(QString("%1, row %2").arg(a.name).arg(row)));
        }
        // The row's own picture, also after the move.
        const int picture = QFileInfo(QString::fromStdString(window_->List()->RowText(row))).baseName().mid(1).toInt();
        QCOMPARE(colour, kColours[picture - 1].Qt());
      }
      QVERIFY2(dialogs_.reports.empty(), a.name);
    }
  }

  // A click on a picture selects its row; a drag pans and selects nothing; a double-click shows the
  // whole again, as does 0 after the keyboard's zoom; the tooltip names the picture.
  void aClickSelectsTheRowADragPans() {
    Make();
    Pictures({{40, 30}, {20, 30}, {30, 30}});
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    for (int row : {3, 1, 2}) {
      QTest::mouseClick(&Panel(), Qt::LeftButton, {}, Panel().PictureRect(row).center().toPoint());
      QCOMPARE(window_->List()->SelectedPosition(), row);
    }
    const QRectF before = Panel().PictureRect(1);
    const QPoint from = Panel().PictureRect(3).center().toPoint();
    QTest::mousePress(&Panel(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(25, 10)), QPointF(), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&Panel(), &move);
    QTest::mouseRelease(&Panel(), Qt::LeftButton, {}, from + QPoint(25, 10));
    QCOMPARE(window_->List()->SelectedPosition(), 2);
    QCOMPARE(Panel().PictureRect(1).topLeft(), before.topLeft() + QPointF(25, 10));
    QTest::mouseDClick(&Panel(), Qt::LeftButton, {}, from);  // the whole again
    QCOMPARE(Panel().PictureRect(1), before);
    QTest::keyClick(&Panel(), Qt::Key_Plus);  // the keyboard zooms, and 0 shows the whole
    QCOMPARE(Panel().Zoom(), 1.25);
    QTest::keyClick(&Panel(), Qt::Key_0);
    QCOMPARE(Panel().PictureRect(1), before);
    // The tooltip names the picture and where it lands.
    const QPoint over = Panel().PictureRect(2).center().toPoint();
    QHelpEvent help(QEvent::ToolTip, over, Panel().mapToGlobal(over));
    QCoreApplication::sendEvent(&Panel(), &help);
    QCOMPARE(QToolTip::text(), QString("p2.bmp\n20 x 30 pixels at 40, 0 in joined.bmp"));
  }

  // Forty parts side by side wrap into lines that fill the panel, none off it, none a hairline.
  void manyPartsWrapIntoLines() {
    Make();
    Pictures(std::vector<QSize>(40, QSize(9000, 2)));
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    QCOMPARE(Panel().Shown().plan.parts.size(), size_t(40));
    const QRect summary = Panel().findChild<QLabel*>("PreviewSummary")->geometry();
    const QRectF canvas(0, 0, Panel().width(), summary.top());
    for (int row = 1; row <= 40; ++row) {
      const QRectF drawn = Panel().PictureRect(row);
      QVERIFY2(canvas.contains(drawn), qPrintable(QString::number(row)));
      QVERIFY2(drawn.width() > 40, qPrintable(QString::number(drawn.width())));
    }
  }

  // Shown or hidden and the zoom are kept; the window grows by the panel and its controls stay.
  void theSwitchAndTheZoomAreKept() {
    Make();
    QCOMPARE(window_->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
    Pictures({{40, 30}, {20, 30}});
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    QCOMPARE(window_->size(), QSize(MainWindow::kWidth + MainWindow::kPreviewWidth, MainWindow::kHeight));
    QCOMPARE(Find<QWidget>("PushButton2")->geometry(), QRect(8, 530, 520, 27));
    const QPointF centre = Panel().PictureRect(1).center();
    const double width = Panel().PictureRect(1).width();
    QWheelEvent wheel(centre, Panel().mapToGlobal(centre), {}, {0, 240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&Panel(), &wheel);
    QCOMPARE(store_.Get("PreviewZoom", ""), std::string("156"));  // 1.25 x 1.25
    QVERIFY(std::abs(Panel().PictureRect(1).width() - width * 1.5625) < 0.01);
    QVERIFY((Panel().PictureRect(1).center() - centre).manhattanLength() < 0.01);  // about the pointer
    QCOMPARE(store_.Get("Preview", ""), std::string("True"));

    Make();
    QVERIFY(Find<QCheckBox>("PreviewBox")->isChecked());
    QVERIFY(Panel().isVisible());
    QCOMPARE(Panel().Zoom(), 1.56);
    Find<QCheckBox>("PreviewBox")->setChecked(false);
    QCOMPARE(window_->size(), QSize(MainWindow::kWidth, MainWindow::kHeight));
    QCOMPARE(store_.Get("Preview", ""), std::string("False"));
  }

  // During a join the picture being placed is outlined, in turn; none once it is over.
  void theJoinShowsThePictureBeingPlaced() {
    Make();
    const QString folder = Pictures({{8, 8}, {8, 8}, {8, 8}});
    Find<QLineEdit>("Text1")->setText(folder + "/");
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    std::vector<int> seen;
    pump_.every = [&] {
      if (seen.empty() || seen.back() != Panel().PlacingRow()) seen.push_back(Panel().PlacingRow());
    };
    window_->startJoining();
    QCOMPARE(seen, (std::vector<int>{1, 2, 3}));
    QCOMPARE(Panel().PlacingRow(), 0);
  }

  // The summary says what the join will write, and what it cannot use.
  void theSummaryTellsSizeDepthFormatAndProblems() {
    Make();
    const QString folder = Pictures({{100, 50}, {60, 50}});
    QFile bad(folder + "/bad.bmp");
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("BMnot really");
    bad.close();
    window_->List()->AppendRow((folder + "/bad.bmp").toStdString());
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    QCOMPARE(Panel().Summary(), QString("160 x 50 pixels, 24 bits per pixel, BMP, 23 KB\nCannot be read: bad.bmp"));
    Find<QComboBox>("SaveAsBox")->setCurrentIndex(2);
    Settle();
    QVERIFY2(Panel().Summary().startsWith("160 x 50 pixels, 24 bits per pixel, JPEG, about "), qPrintable(Panel().Summary()));
    window_->List()->ClearRows();
    Settle();
    QCOMPARE(Panel().Summary(), QString("Add pictures to see the result here."));
  }

  // No text of the window is cut: each label, option, check box, spin box and list box has room for
  // its text (the spin boxes for their largest value), and the preview's summary for its lines.
  void everyTextFitsItsBox() {
    Make();
    const QString folder = Pictures({{9000, 3}, {9000, 5}, {9000, 2}});
    Find<QCheckBox>("PreviewBox")->setChecked(true);
    Settle();
    QStringList cut;
    for (QWidget* w : window_->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      int needed = 0, room = w->width();
      if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull()) {
        needed = label->fontMetrics().horizontalAdvance(label->text().remove('&')) + 2 * label->margin();
      } else if (auto* option = qobject_cast<QAbstractButton*>(w); option && (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))) {
        // The text's room is what the style leaves beside the indicator.
        QStyleOptionButton style;
        style.initFrom(option);
        style.text = option->text();
        const bool check = qobject_cast<QCheckBox*>(w);
        room = option->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &style, option).width();
        needed = option->fontMetrics().horizontalAdvance(option->text().remove('&'));
      } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spin->setValue(spin->maximum());
        needed = spin->sizeHint().width();
      } else if (qobject_cast<QComboBox*>(w)) {
        needed = w->sizeHint().width();
      }
      if (needed > room) cut << QString("%1 needs %2, has %3").arg(w->objectName()).arg(needed).arg(room);
    }
    auto* summary = Panel().findChild<QLabel*>("PreviewSummary");
    if (summary->heightForWidth(summary->width()) > summary->height()) cut << "PreviewSummary";
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join("; ")));
  }

  // The real program under a window manager: pictures of the window with the preview, for a stacked
  // join with gap, margin and background, a grid, and a join side by side in three parts, at 1 x
  // and at 1.5 x.
  void screenshotsUnderAWindowManager() {
    if (!QFileInfo::exists(PW_UNDER_WM) || QStandardPaths::findExecutable("openbox").isEmpty()) {
      QSKIP("no window manager to run under");
    }
    const struct Shot {
      const char* name;
      const char* settings;
      std::vector<QSize> sizes;
    } shots[] = {
        {"preview-stacked", "Option1=False\nOption2=True\nGap=12\nMargin=20\nBackground=#3060a0\nAlign=1\n",
         {{320, 200}, {200, 300}, {400, 250}, {300, 300}}},
        {"preview-grid", "Columns=3\nGap=8\nMargin=8\nBackground=#f0f0f0\n",
         {{320, 200}, {200, 300}, {400, 250}, {300, 300}, {250, 180}, {360, 240}}},
        {"preview-parts", "Gap=4\nBackground=#ffffff\n", {{9000, 600}, {9000, 500}, {9000, 400}}},
    };
    for (const double scale : {1.0, 1.5})
    for (const Shot& shot : shots) {
      QTemporaryDir home;
      QDir(home.path()).mkpath(".config");
      QFile ini(home.path() + "/.config/Marnwick.ini");
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write(QByteArray("[Pictoweave]\nSnapshot=x\nPreview=True\n") + shot.settings);
      ini.close();
      QStringList arguments{QString::number(scale), PW_PROGRAM_PATH};
      for (size_t i = 0; i < shot.sizes.size(); ++i) {
        const QString path = home.path() + QString("/p%1.bmp").arg(i + 1);
        WriteSolidBmp(path, shot.sizes[i].width(), shot.sizes[i].height(), kColours[i]);
        arguments << path;
      }
      const QString picture = QString(PW_TEST_OUTPUT) + "/" + shot.name + (scale == 1 ? "" : "-1.5x") + ".png";
      QFile::remove(picture);
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      environment.insert("PICTOWEAVE_SCREENSHOT", picture);
      environment.insert("HOME", home.path());
      environment.remove("XDG_CONFIG_HOME");
      environment.remove("QT_QPA_PLATFORM");
      environment.remove("QT_SCALE_FACTOR");
      program.setProcessEnvironment(environment);
      program.start("bash", QStringList{PW_UNDER_WM} + arguments);
      QVERIFY(program.waitForFinished(60000));
      QVERIFY2(program.exitCode() == 0, program.readAllStandardError().constData());
      const QImage shown(picture);
      QCOMPARE(shown.size(), QSize(MainWindow::kWidth + MainWindow::kPreviewWidth, MainWindow::kHeight) * scale);
      // The first picture's colour shows in the panel.
      bool found = false;
      for (int y = 0; y < shown.height() && !found; y += 2)
        for (int x = static_cast<int>(MainWindow::kWidth * scale); x < shown.width() && !found; x += 2) found = shown.pixel(x, y) == kColours[0].Qt();
      QVERIFY2(found, shot.name);
    }
  }
};

QTEST_MAIN(PreviewTest)
#include "PreviewTest.moc"
