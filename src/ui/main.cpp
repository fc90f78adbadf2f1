// Pictoweave: joins several pictures into one BMP picture.

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <cstdlib>

#include "Form1.h"
#include "QtDesktop.h"
#include "SettingsStore.h"
#include "StartupServices.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  app::QtSettingsStore settings;
  QtDialogs dialogs;
  QtRandomDraw random;
  QtUrlOpener urls;
  QtProgramEnd programEnd;
  QtEventPump pump;
  Form1 window(Form1Services{settings, dialogs, random, urls, programEnd, pump, app::ProgramFolder()});
  dialogs.SetOwner(&window);
  window.Form_Load();
  window.move(window.screen()->availableGeometry().center() - window.rect().center());
  window.show();

  // For the smoke test: a picture of the window, then the end.
  if (const char* screenshot = std::getenv("PICTOWEAVE_SCREENSHOT")) {
    QTimer::singleShot(800, &window, [&window, screenshot] {
      window.grab().save(screenshot, "PNG");
      QApplication::quit();
    });
  }
  return application.exec();
}
