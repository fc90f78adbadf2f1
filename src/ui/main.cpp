// Pictoweave: joins several pictures into one picture (BMP, PNG, JPEG, WebP or TIFF, whole or in parts).

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Contacts.h"
#include "MainWindow.h"
#include "QtDesktop.h"
#include "SettingsStore.h"
#include "StartupServices.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("pictoweave %s\n", app::kVersion);
    return 0;
  }
  QApplication application(argc, argv);
  app::QtSettingsStore settings;
  QtDialogs dialogs;
  QtRandomDraw random;
  QtUrlOpener urls;
  QtProgramEnd programEnd;
  QtEventPump pump;
  MainWindow window(MainWindowServices{settings, dialogs, random, urls, programEnd, pump, app::DataFolder()});
  dialogs.SetOwner(&window);
  window.load();
  std::vector<std::string> opened;  // what is left once Qt has taken its own options
  for (const QString& argument : QCoreApplication::arguments().mid(1)) {
    opened.push_back(QFileInfo(argument).absoluteFilePath().toStdString());
  }
  window.AddOpenedFiles(opened);
  // Where it was last time, when that is still on a screen; else in the middle.
  const std::optional<QPoint> stored = window.StoredPosition();
  if (stored && QGuiApplication::screenAt(*stored + QPoint(20, 20))) {
    window.move(*stored);
  } else {
    window.move(window.screen()->availableGeometry().center() - window.rect().center());
  }
  window.show();

  // For the smoke test: a picture of the window, then the end. With PICTOWEAVE_SCREENSHOT_JOIN, a
  // join of the opened files first, and a picture of its closing message too.
  if (const char* screenshot = std::getenv("PICTOWEAVE_SCREENSHOT")) {
    const char* message = std::getenv("PICTOWEAVE_SCREENSHOT_JOIN");
    QTimer::singleShot(800, &window, [&window, screenshot, message] {
      window.grab().save(screenshot, "PNG");
      if (!message) return QApplication::quit();
      // Every box the join shows is pictured, the last one (its closing message) kept, and closed.
      QTimer* boxes = new QTimer(&window);
      QObject::connect(boxes, &QTimer::timeout, [message] {
        if (QWidget* box = QApplication::activeModalWidget()) {
          box->grab().save(message, "PNG");
          box->close();
        }
      });
      boxes->start(500);
      window.startJoining();
      QApplication::quit();
    });
  }
  return application.exec();
}
