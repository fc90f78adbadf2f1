#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "ConverterStaging.h"
#include "ResultFile.h"
#include "RuntimeError.h"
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

// A result is renamed into place only when written whole; a failed write leaves nothing, and says
// what failed: the system's reason when there is one, else that the picture could not be made.
TEST(WorkFolder, ResultsAreWrittenWholeOrNotAtAll) {
  TempDir temp, out;
  const ScopedEnvironment tempVariable("TEMP", temp.Path().string());
  join::JobFolder job;
  WriteFileBytes(out.File("joined.bmp"), Bytes{1});
  join::WriteWholeFile(out.File("joined.bmp"), job, [](const std::string& path) {
    WriteFileBytes(path, Bytes{2, 2});
    return true;
  });
  EXPECT_EQ(ReadFileBytes(out.File("joined.bmp")), (Bytes{2, 2}));

  struct Case {
    const char* what;
    int errnoValue;
    std::string said;
  } cases[] = {{"a full disk", ENOSPC, out.File("joined.bmp") + ": No space left on device"},
               {"no system error", 0, out.File("joined.bmp") + ": the picture could not be made at its colour depth"}};
  for (const Case& c : cases) {
    try {
      join::WriteWholeFile(out.File("joined.bmp"), job, [&](const std::string& path) {
        WriteFileBytes(path, Bytes{3});
        errno = c.errnoValue;
        return false;
      });
      ADD_FAILURE() << c.what << ": no report";
    } catch (const imaging::RuntimeError& error) {
      EXPECT_EQ(error.Description(), c.said) << c.what;
    }
    EXPECT_EQ(ReadFileBytes(out.File("joined.bmp")), (Bytes{2, 2})) << c.what << ": the earlier result stays";
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(out.Path())) ++files;
    EXPECT_EQ(files, 1u) << c.what << ": a temporary file was left";
  }
}

// When the usual private folder is squatted, a job's fallback folder goes with the job; one left
// by a killed job is swept (with the temporary result it recorded) by the next job.
TEST(WorkFolder, AFallbackFolderGoesWithItsJob) {
  TempDir temp, elsewhere, out;
  const ScopedEnvironment tempVariable("TEMP", temp.Path().string());
  const std::string usual = temp.Path().string() + "/pictoweave-" + std::to_string(geteuid());
  fs::create_directory_symlink(elsewhere.Path(), usual);
  const auto fallbacks = [&] {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(temp.Path())) count += entry.path().string().rfind(usual + "-", 0) == 0;
    return count;
  };
  std::string used;
  {
    join::JobFolder job;
    used = job.UserFolder();
    EXPECT_EQ(used.rfind(usual + "-", 0), 0u);
    WriteFileBytes(used + "/pictoweave-convert-x", Bytes{1});
    join::JobFolder other;
    EXPECT_NE(other.UserFolder(), used) << "a fallback is one job's alone";
    EXPECT_TRUE(fs::exists(used + "/pictoweave-convert-x")) << "a live job's fallback stays";
  }
  EXPECT_EQ(fallbacks(), 0u);

  const std::string dead = usual + "-dead01";
  fs::create_directories(dead + "/job-dead01");
  fs::permissions(dead, fs::perms::owner_all);
  WriteFileBytes(out.File(".joined.bmp.x1"), Bytes{1, 2});
  fs::create_symlink(out.File(".joined.bmp.x1"), dead + "/job-dead01/pending-1");
  { join::JobFolder next; }
  EXPECT_EQ(fallbacks(), 0u);
  EXPECT_FALSE(fs::exists(out.File(".joined.bmp.x1")));
  EXPECT_TRUE(fs::is_empty(elsewhere.Path()));
}
