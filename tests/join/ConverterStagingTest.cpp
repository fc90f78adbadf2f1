// The converter is written to the user's private folder and used only as our own regular file:
// whatever else is under its name is replaced, never followed or opened so that it blocks.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ConverterStaging.h"
#include "JoinFixtures.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Compares the whole file with the converter the program carries; giving std::equal both ends
// makes a shorter or longer file fail too.
bool HoldsTheCarriedBytes(const std::string& path) {
  const Bytes held = ReadFileBytes(path);
  const auto carried = join::CarriedConverter();
  return std::equal(held.begin(), held.end(), carried.begin(), carried.end());
}

// Writes the carried converter's bytes, then sets the mode, so a case can plant a copy whose
// content matches but whose mode differs.
void WriteCarriedBytes(const std::string& path, mode_t mode) {
  const auto carried = join::CarriedConverter();
  WriteFileBytes(path, Bytes(carried.begin(), carried.end()));
  ::chmod(path.c_str(), mode);
}

}  // namespace

TEST(ConverterStaging, AnythingButOurOwnFileUnderItsNameIsReplaced) {
  alarm(60);  // a FIFO opened so that it blocks would hang here: fail instead
  struct Case {
    const char* what;
    std::function<void(const std::string& name, const TempDir& dir)> put;
  } cases[] = {
      {"a FIFO", [](const std::string& name, const TempDir&) { ASSERT_EQ(::mkfifo(name.c_str(), 0700), 0); }},
      {"a link to a copy of the converter",
       [](const std::string& name, const TempDir& dir) {
         // The copy lies outside the private folder, so the check at the end can tell whether
         // extraction wrote through the link.
         WriteCarriedBytes(dir.File("elsewhere"), 0700);
         fs::create_symlink(dir.File("elsewhere"), name);
       }},
      {"a dangling link", [](const std::string& name, const TempDir& dir) { fs::create_symlink(dir.File("none"), name); }},
      {"a folder with a file in it",
       [](const std::string& name, const TempDir&) {
         // A folder that is not empty cannot be removed by a plain unlink, so this case checks
         // that its contents go as well.
         fs::create_directory(name);
         WriteFileBytes(name + "/inside", Bytes{1});
       }},
      {"the converter's bytes, mode 0755", [](const std::string& name, const TempDir&) { WriteCarriedBytes(name, 0755); }},
      {"another program", [](const std::string& name, const TempDir&) { WriteFileBytes(name, Bytes{'#', '!'}); }},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh folder, so nothing one case leaves can change another.
    TempDir dir;
    fs::create_directory(dir.File("private"));
    const std::string folder = dir.File("private");
    c.put(join::ConverterPathIn(folder), dir);
    app::NoEventPump pump;
    const std::string path = join::ExtractConverter(folder, pump);
    EXPECT_EQ(path, join::ConverterPathIn(folder)) << c.what;
    struct stat info {};
    // lstat, not stat, so a link still under the name is seen as a link and fails S_ISREG.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << c.what;
    // The mask keeps the permission and special bits; only exactly 0700 passes, so the 0755 copy
    // must have been replaced.
    EXPECT_EQ(info.st_mode & 07777, 0700u) << c.what;
    EXPECT_TRUE(HoldsTheCarriedBytes(path)) << c.what;
    size_t left = 0;
    for (const auto& entry : fs::directory_iterator(folder)) left += entry.path() != path;
    EXPECT_EQ(left, 0u) << c.what << ": nothing beside the converter";
    // Only the link case makes "elsewhere".
    if (fs::exists(dir.File("elsewhere"))) {
      EXPECT_TRUE(HoldsTheCarriedBytes(dir.File("elsewhere"))) << c.what << ": a link is never written through";
    }
  }
  // Cancels the alarm so it cannot fire later in this process.
  alarm(0);
}

TEST(ConverterStaging, OurOwnCopyIsKeptAndAFailureNamesTheFolder) {
  TempDir dir;
  app::NoEventPump pump;
  const std::string path = join::ExtractConverter(dir.Path().string(), pump);
  struct stat first {}, again {};
  ::stat(path.c_str(), &first);
  join::ExtractConverter(dir.Path().string(), pump);
  ::stat(path.c_str(), &again);
  // Same inode: the second call kept the first file instead of writing a new one.
  EXPECT_EQ(again.st_ino, first.st_ino) << "a good copy is used as it is, never rewritten";

  // The folder is never created, so extraction must throw ErrFileNotFound and name this path.
  const std::string missing = dir.File("missing");
  try {
    join::ExtractConverter(missing, pump);
    ADD_FAILURE() << "no folder, no converter";
  } catch (const imaging::RuntimeError& error) {
    EXPECT_EQ(error.Number(), imaging::ErrFileNotFound);
    EXPECT_NE(error.Description().find(missing), std::string::npos) << error.Description();
  }
}
