// Imports a tree of 20000 files in 2000 folders as "Add All BMP File(s) In Folder" does, beside
// `find` listing the same tree, and prints the time of each and the ratio. Goal: within 2 x of find.
//
//   import_bench [folder]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "EventPump.h"
#include "FolderWalk.h"

namespace {
using Clock = std::chrono::steady_clock;

struct SilentReports : app::ErrorReportSeam {
  void ShowErrorReport(const std::string&) override {}
};

double Best(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path base = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  const std::filesystem::path root = base / "pictoweave-import-bench";
  std::filesystem::remove_all(root);
  // 2000 folders: 20 at the top, 10 below each, 10 below each of those would be too many; so
  // 40 x 50, ten files each.
  for (int a = 0; a < 40; ++a) {
    for (int b = 0; b < 50; ++b) {
      const auto folder = root / ("set " + std::to_string(a)) / ("album " + std::to_string(b));
      std::filesystem::create_directories(folder);
      for (int f = 0; f < 10; ++f) std::ofstream(folder / ("picture " + std::to_string(f) + ".bmp")) << "x";
    }
  }
  app::NoEventPump pump;
  SilentReports reports;
  size_t rows = 0;
  const double ours = Best(5, [&] { rows = intake::FilesOfTree(root.string(), "*.bmp", pump, reports).size(); });
  const std::string find = "find '" + root.string() + "' -type f -iname '*.bmp' > /dev/null";
  const double theirs = Best(5, [&] {
    if (std::system(find.c_str()) != 0) std::fprintf(stderr, "find failed\n");
  });
  std::printf("Importing %zu files in 2000 folders: ours %.1f ms, find %.1f ms: %.2f x find (goal: at most 2)\n", rows,
              1000 * ours, 1000 * theirs, ours / theirs);
  std::filesystem::remove_all(root);
  return 0;
}
