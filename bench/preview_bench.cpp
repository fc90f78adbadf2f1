// Times the window's preview with many pictures: the real window on the offscreen platform, every
// regular file of FOLDER a row. For each of `rounds` changes of the Gap box it measures the time
// from the change to the preview drawn again (planned and painted), first while the thumbnails are
// still being made (none held yet: placeholders, and the workers busy), then once every thumbnail
// has come. Also: the time until all thumbnails came, the bytes they hold, and the process's
// resident memory.
//
//   QT_QPA_PLATFORM=offscreen preview_bench FOLDER [rounds]

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QSpinBox>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FolderFiles.h"
#include "../tests/ui/QuietDesktop.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "SettingsStore.h"

namespace {

// "VmRSS" or "VmHWM" of this process, in MB.
double MemoryMb(const char* key) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith(key)) return line.mid(static_cast<int>(std::strlen(key)) + 1).trimmed().split(' ')[0].toDouble() / 1024;
  }
  return 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// One change of the Gap box to the preview drawn: the planning timer's turn, then a paint.
double TimeOneChange(MainWindow& window, int round) {
  auto* gap = window.findChild<QSpinBox*>("GapBox");
  QElapsedTimer timer;
  timer.start();
  gap->setValue(round % 2 ? 3 : 5);
  QCoreApplication::processEvents();  // the plan
  window.Preview()->repaint();        // the drawing, at once
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: preview_bench FOLDER [rounds]\n");
    return 2;
  }
  const std::vector<std::string> files = FilesOf(argv[1]);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 21;
  app::MemorySettingsStore store;
  store.values = {{"Snapshot", "x"}, {"Text1", "/tmp/"}};
  QuietDialogs dialogs;
  NoVisit random;
  NoUrls urls;
  NoEnd end;
  WatchedPump pump;
  MainWindow window(MainWindowServices{store, dialogs, random, urls, end, pump, "/nonexistent"});
  window.load();
  window.show();
  const double before = MemoryMb("VmRSS:");

  QElapsedTimer total;
  total.start();
  for (const std::string& file : files) window.List()->AppendRow(file);
  window.findChild<QCheckBox*>("PreviewBox")->setChecked(true);
  QCoreApplication::processEvents();
  window.Preview()->repaint();
  const double firstDrawn = static_cast<double>(total.nsecsElapsed()) / 1e6;

  // Counted by path: a thumbnail that came before the count started counts too, once held.
  QSet<QString> ready;
  QObject::connect(&window.List()->Thumbs(), &Thumbnails::Ready, [&ready](const QString& path) { ready.insert(path); });
  std::vector<double> cold;
  for (int i = 0; i < rounds; ++i) cold.push_back(TimeOneChange(window, i));
  const size_t readyDuringCold = static_cast<size_t>(ready.size());
  while (static_cast<size_t>(ready.size()) < files.size() && total.elapsed() < 300'000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    window.Preview()->repaint();  // a paint asks for what it shows, as on screen
  }
  const double allThumbnails = static_cast<double>(total.nsecsElapsed()) / 1e6;
  std::vector<double> warm;
  for (int i = 0; i < rounds; ++i) warm.push_back(TimeOneChange(window, i));

  std::printf("pictures: %zu\n", files.size());
  std::printf("list added and preview first drawn: %.1f ms\n", firstDrawn);
  std::printf("option change to preview drawn, thumbnails being made: median %.2f ms, worst %.2f ms (%zu thumbnails came meanwhile)\n",
              Median(cold), *std::max_element(cold.begin(), cold.end()), readyDuringCold);
  std::printf("all thumbnails came after: %.0f ms\n", allThumbnails);
  std::printf("option change to preview drawn, thumbnails held: median %.2f ms, worst %.2f ms\n", Median(warm),
              *std::max_element(warm.begin(), warm.end()));
  std::printf("thumbnails held: %.1f MB; resident: %.0f MB (%.0f MB before the list), peak %.0f MB\n",
              static_cast<double>(window.List()->Thumbs().BytesHeld()) / 1048576, MemoryMb("VmRSS:"), before,
              MemoryMb("VmHWM:"));
  return 0;
}
