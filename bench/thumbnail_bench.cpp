// Times the thumbnails the preview draws from.
//
//   thumbnail_bench one FILE       makes one thumbnail on this thread (run under /usr/bin/time -v
//                                  for the peak memory of making it)
//   thumbnail_bench all FOLDER     asks for a thumbnail of every regular file of FOLDER, as the
//                                  preview does, and waits until all have come: prints the time,
//                                  the bytes held after, and the time of asking again for all of
//                                  them at the small size (what one paint of a zoomed-out view costs)

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FolderFiles.h"
#include "Thumbnails.h"

namespace {

int MakeOne(const std::string& path) {
  QElapsedTimer clock;
  clock.start();
  const QImage image = Thumbnails::Make(path);
  std::printf("%d x %d in %lld ms\n", image.width(), image.height(), static_cast<long long>(clock.elapsed()));
  return image.isNull() ? 1 : 0;
}

int MakeAll(const std::vector<std::string>& files) {
  Thumbnails thumbnails;
  size_t arrived = 0;
  QObject::connect(&thumbnails, &Thumbnails::Ready, [&](const QString&) { ++arrived; });
  QElapsedTimer clock;
  clock.start();
  for (const std::string& file : files) thumbnails.Get(file);
  while (arrived < files.size()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double made = clock.nsecsElapsed() / 1e9;
  size_t missing = 0;
  clock.restart();
  for (const std::string& file : files) missing += thumbnails.Get(file, Thumbnails::kSmallSize).isNull();
  const double asked = clock.nsecsElapsed() / 1e6;
  std::printf("%zu thumbnails in %.2f s (%.1f ms each), %zu missing, %.1f MB held; asking again for all small: %.2f ms\n",
              files.size(), made, 1000 * made / double(files.size()), missing, thumbnails.BytesHeld() / 1e6, asked);
  return missing > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "one") != 0 && std::strcmp(argv[1], "all") != 0)) {
    std::fprintf(stderr, "usage: thumbnail_bench one FILE | all FOLDER\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  if (std::strcmp(argv[1], "one") == 0) return MakeOne(argv[2]);
  try {
    return MakeAll(FilesOf(argv[2]));
  } catch (const std::filesystem::filesystem_error& error) {
    std::fprintf(stderr, "thumbnail_bench: %s\n", error.what());
    return 2;
  }
}
