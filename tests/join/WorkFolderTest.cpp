#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "ConverterStaging.h"
#include "JoinFixtures.h"
#include "WorkFolder.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}
}  // namespace

TEST(WorkFolder, IsAPrivateFolderInTheTemporaryFolder) {
  TempDir temp;
  std::optional<ScopedEnvironment> tempVariable(std::in_place, "TEMP", temp.Path().string() + "/");
  const std::string folder = join::PrivateWorkFolder();
  EXPECT_EQ(folder, temp.Path().string() + "/pictoweave-" + std::to_string(geteuid()));
  EXPECT_EQ(ModeOf(folder), 0700u);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(join::PrivateWorkFolder(), folder) << "the same folder the next time";

  tempVariable.reset();
  const ScopedEnvironment noTemp("TEMP", "");
  {
    const ScopedEnvironment tmpdir("TMPDIR", temp.Path().string());
    EXPECT_EQ(join::PrivateWorkFolder(), folder);
  }
  const ScopedEnvironment noTmpdir("TMPDIR", "");
  EXPECT_EQ(join::TemporaryFolder(), "/tmp");
}

// Something planted under the folder's name is never used: a fresh private folder is made instead.
TEST(WorkFolder, PlantedLinksAndOpenFoldersAreNotUsed) {
  TempDir temp, elsewhere;
  const ScopedEnvironment tempVariable("TEMP", temp.Path().string());
  const std::string name = temp.Path().string() + "/pictoweave-" + std::to_string(geteuid());
  struct Case {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a link to another folder", [&] { fs::create_directory_symlink(elsewhere.Path(), name); }},
      {"a folder open to everyone", [&] { fs::create_directory(name); ::chmod(name.c_str(), 0777); }},
      {"a file", [&] { WriteFileBytes(name, Bytes{1, 2, 3}); }},
  };
  for (const Case& c : cases) {
    fs::remove_all(name);
    c.plant();
    const std::string folder = join::PrivateWorkFolder();
    EXPECT_NE(folder, name) << c.what;
    EXPECT_EQ(folder.rfind(name + "-", 0), 0u) << c.what;
    EXPECT_EQ(ModeOf(folder), 0700u) << c.what;
    fs::remove_all(folder);
  }
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}

TEST(WorkFolder, TheConverterIsWrittenPrivatelyAndOnlyOurOwnIsUsed) {
  TempDir temp;
  app::NoEventPump pump;
  const std::string path = join::ExtractConverter(temp.Path().string(), pump);
  EXPECT_EQ(ModeOf(path), 0700u);
  EXPECT_EQ(ReadFileBytes(path).size(), join::CarriedConverter().size());
  EXPECT_GT(join::CarriedConverter().size(), 1000u);

  // A different program under its name is replaced before anything runs it.
  WriteFileBytes(path, Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'});
  join::ExtractConverter(temp.Path().string(), pump);
  const Bytes written = ReadFileBytes(path);
  const auto carried = join::CarriedConverter();
  EXPECT_TRUE(std::equal(written.begin(), written.end(), carried.begin(), carried.end()));

  // WriteBytesToFile itself leaves an existing file alone.
  WriteFileBytes(temp.File("x"), Bytes{7});
  join::WriteBytesToFile(carried, temp.File("x"), pump);
  EXPECT_EQ(ReadFileBytes(temp.File("x")), Bytes{7});
}

// Every job has a folder of its own, removed when the job ends; a folder whose job is gone (its
// lock free) is removed by the next job, with the temporary results it recorded; a live job's
// folder is never touched.
TEST(WorkFolder, AFolderPerJobAndTheFoldersOfDeadJobsSwept) {
  TempDir temp, out;
  const ScopedEnvironment tempVariable("TEMP", temp.Path().string());
  std::string first;
  {
    join::JobFolder running;
    first = running.Path();
    EXPECT_EQ(ModeOf(first), 0700u);
    WriteFileBytes(first + "/1.jpg", Bytes{1});
    join::JobFolder second;
    EXPECT_NE(second.Path(), first);
    EXPECT_TRUE(fs::exists(first + "/1.jpg")) << "a running job's folder stays";
  }
  EXPECT_FALSE(fs::exists(first));

  // What a killed job leaves: its folder, unlocked, and a half-written result it recorded.
  const std::string user = join::PrivateWorkFolder();
  fs::create_directory(user + "/job-dead01");
  WriteFileBytes(out.File(".joined.bmp.x1"), Bytes{1, 2});
  fs::create_symlink(out.File(".joined.bmp.x1"), user + "/job-dead01/pending-1");
  WriteFileBytes(out.File("joined.bmp"), Bytes{3});
  join::JobFolder next;
  EXPECT_FALSE(fs::exists(user + "/job-dead01"));
  EXPECT_FALSE(fs::exists(out.File(".joined.bmp.x1")));
  EXPECT_TRUE(fs::exists(out.File("joined.bmp"))) << "only what was recorded goes";
}
