// pictoweave-cli run as a user runs it, where the join meets things it must not trust or harm: a
// result named over one of its pictures, a missing folder, anything under the converter's name in
// the private folder, a kill in the middle of a conversion, a temporary folder too small.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "ConverterStaging.h"
#include "JoinFixtures.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kCli = PW_CLI_PATH;

std::string PrivateFolderIn(const TempDir& temp) { return temp.File("pictoweave-" + std::to_string(::geteuid())); }

// The state letter of /proc/PID/stat and its parent, or "" for a process that is gone.
struct ProcessState {
  std::string name, state;
  pid_t parent = 0;
};
ProcessState StateOf(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string pid;
  ProcessState read;
  if (!(stat >> pid >> read.name >> read.state >> read.parent)) return {};
  return read;
}

// The children of a process that run the program of that name (its first 15 bytes, as /proc
// gives it): a child between its start and the program's is not yet that program.
std::vector<pid_t> ChildrenRunning(pid_t parent, const std::string& program) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const ProcessState state = StateOf(pid);
    if (state.parent == parent && state.name == "(" + program.substr(0, 15) + ")") children.push_back(pid);
  }
  return children;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

// A result that would land on a picture of the list is refused before any work, naming both, and
// the picture stays as it was: by its own name, through a link either way, as a hard link, or as a
// numbered part of the result's series.
TEST(JoinSafety, AResultOverAnInputIsRefusedNamingBoth) {
  TempDir dir;
  const ScopedEnvironment temp("TEMP", dir.Path().string());
  fs::create_directories(dir.File("out"));
  WriteWithQt(dir.File("a.png"), "PNG", 3, 2, {255, 0, 0});
  WriteBmp(dir.File("b.bmp"), 2, 2, {0, 0, 255});
  WriteBmp(dir.File("out/joined.bmp"), 2, 2, {0, 255, 0});
  WriteBmp(dir.File("out/joined-2.bmp"), 2, 2, {0, 255, 0});
  fs::create_symlink(dir.File("a.png"), dir.File("link.png"));
  fs::create_symlink(dir.File("out/joined.bmp"), dir.File("to-result.bmp"));
  fs::create_hard_link(dir.File("b.bmp"), dir.File("hard.bmp"));
  const std::string out = " --output " + Quoted(dir.File("out")) + " ";
  struct Case {
    std::string arguments, result, input;
  } cases[] = {
      {"-o " + Quoted(dir.File("a.png")) + " " + Quoted(dir.File("a.png")) + " " + Quoted(dir.File("b.bmp")),
       dir.File("a.png"), dir.File("a.png")},
      {"-o " + Quoted(dir.File("link.png")) + " " + Quoted(dir.File("b.bmp")) + " " + Quoted(dir.File("a.png")),
       dir.File("link.png"), dir.File("a.png")},
      {"-o " + Quoted(dir.File("hard.bmp")) + " " + Quoted(dir.File("b.bmp")), dir.File("hard.bmp"), dir.File("b.bmp")},
      {out + Quoted(dir.File("b.bmp")) + " " + Quoted(dir.File("to-result.bmp")), dir.File("out/joined.bmp"),
       dir.File("to-result.bmp")},
      {out + Quoted(dir.File("out/joined-2.bmp")), dir.File("out/joined-2.bmp"), dir.File("out/joined-2.bmp")},
  };
  const Bytes a = ReadFileBytes(dir.File("a.png")), b = ReadFileBytes(dir.File("b.bmp"));
  const Bytes joined = ReadFileBytes(dir.File("out/joined.bmp"));
  for (const Case& c : cases) {
    const Outcome run = RunProgram(kCli + " " + c.arguments, dir);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.err, "The result " + c.result + " would replace the picture " + c.input +
                           ". Please select another folder or name.\n") << c.arguments;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFileBytes(dir.File("a.png")), a);
  EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), b);
  EXPECT_EQ(ReadFileBytes(dir.File("out/joined.bmp")), joined);
  EXPECT_TRUE(fs::is_symlink(dir.File("link.png")));
  EXPECT_FALSE(fs::exists(PrivateFolderIn(dir))) << "refused before any work";

  // A result of the same name in another folder is no input.
  const Outcome run = RunProgram(kCli + out + Quoted(dir.File("b.bmp")), dir);
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(JoinSafety, AMissingFolderIsNamed) {
  TempDir dir;
  WriteBmp(dir.File("a.bmp"), 2, 2, {0, 0, 255});
  fs::create_directories(dir.File("empty"));
  Outcome run = RunProgram(kCli + " " + Quoted(dir.File("a.bmp")) + " --folder " + Quoted(dir.File("nowhere")), dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Folder does not exist: " + dir.File("nowhere") + "\n");
  run = RunProgram(kCli + " --folder " + Quoted(dir.File("empty")), dir);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "No files added. No *.bmp file in " + dir.File("empty") + ".\n");
}

// A FIFO, a link or a folder under the converter's name neither hangs nor fails the join.
TEST(JoinSafety, WhateverIsUnderTheConvertersNameTheJoinGoesOn) {
  const std::function<void(const std::string&)> squatters[] = {
      [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0700), 0); },
      [](const std::string& name) { fs::create_symlink("/dev/zero", name); },
      [](const std::string& name) { fs::create_directories(name + "/inner"); },
  };
  for (const auto& squat : squatters) {
    TempDir dir;
    const ScopedEnvironment temp("TEMP", dir.Path().string());
    fs::create_directory(PrivateFolderIn(dir));
    fs::permissions(PrivateFolderIn(dir), fs::perms::owner_all);
    squat(join::ConverterPathIn(PrivateFolderIn(dir)));
    WriteJpeg(dir.File("photo.jpg"), 6, 4, {10, 200, 30});
    const Outcome run = RunProgram("timeout 60 " + kCli + " --output " + Quoted(dir.Path().string()) + " " +
                                       Quoted(dir.File("photo.jpg")), dir);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(LoadWithQt(dir.File("joined.bmp")).size(), QSize(6, 4));
  }
}

// A join killed while its converter works takes the converter with it.
TEST(JoinSafety, AKilledJoinsConverterIsGoneWithinASecond) {
  TempDir dir;
  const ScopedEnvironment temp("TEMP", dir.Path().string());
  WriteJpeg(dir.File("big.jpg"), 6000, 6000, {10, 200, 30});
  const pid_t join = ::fork();
  if (join == 0) {
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    const std::string output = dir.Path().string(), picture = dir.File("big.jpg");
    ::execl(kCli.c_str(), kCli.c_str(), "--output", output.c_str(), picture.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t converter = 0;
  const bool started = WaitFor([&] {
    const auto children = ChildrenRunning(join, "pictoweave-convert");
    converter = children.empty() ? 0 : children.front();
    return converter != 0;
  }, std::chrono::seconds(30));
  // Held still, so that only its join's end can end it, however fast it would have been.
  if (started) ::kill(converter, SIGSTOP);
  ::kill(join, SIGKILL);
  ::waitpid(join, nullptr, 0);
  ASSERT_TRUE(started) << "the converter never started";
  const auto gone = [&] {
    const ProcessState state = StateOf(converter);
    return state.state.empty() || state.state == "Z";
  };
  EXPECT_TRUE(WaitFor(gone, std::chrono::seconds(1))) << "the converter ran on after its join was killed";
  if (!gone()) ::kill(converter, SIGKILL);
}

// A temporary folder too small for the converter, or for the picture it makes: the join ends with
// one report that says what ran out and where, and the earlier result stays.
TEST(JoinSafety, ATemporaryFolderTooSmallEndsTheJoinNamingIt) {
  struct Case {
    const char* what;
    size_t room;  // bytes of the temporary folder's file system
    std::string said;
  } cases[] = {
      {"no room for the converter", 256 << 10, "Disk full: the converter cannot be written to "},
      {"no room for the converted picture", join::CarriedConverter().size() + (512 << 10), "no room for the converted picture in "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir.File("small"));
    const std::string size = "size=" + std::to_string(c.room);
    if (::mount("tmpfs", dir.File("small").c_str(), "tmpfs", 0, size.c_str()) != 0) {
      GTEST_SKIP() << "no small file system can be mounted here";
    }
    const ScopedEnvironment temp("TEMP", dir.File("small"));
    WriteJpeg(dir.File("photo.jpg"), 800, 600, {10, 200, 30});  // a BMP of 1.4 MB
    WriteBmp(dir.File("joined.bmp"), 2, 2, {1, 2, 3});          // the earlier result
    const Outcome run = RunProgram(kCli + " --output " + Quoted(dir.Path().string()) + " " + Quoted(dir.File("photo.jpg")), dir);
    ::umount2(dir.File("small").c_str(), MNT_DETACH);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_NE(run.err.find(c.said + dir.File("small") + "/pictoweave-"), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.err.find("Application Error:"), run.err.rfind("Application Error:")) << c.what << ": one report";
    EXPECT_EQ(run.out, "No result was written: the earlier result, if any, was kept.\n") << c.what;
    EXPECT_EQ(PixelInFile(dir.File("joined.bmp"), 1, 1), (Rgb{1, 2, 3})) << c.what;
  }
}

// Running out of memory is the machine's failure: the join ends there, reporting the picture it
// could not hold, and replaces nothing; it never writes the pictures that did fit over the earlier
// result. (The address space is limited for the program alone; a sanitizer's reserves would not fit.)
TEST(JoinSafety, RunningOutOfMemoryReplacesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  TempDir dir;
  const ScopedEnvironment temp("TEMP", dir.Path().string());
  WriteBmp(dir.File("huge.bmp"), 5000, 5000, {10, 200, 30});  // 75 MB, read whole to be reduced
  WriteBmp(dir.File("small.bmp"), 20, 20, {200, 10, 30});
  WriteBmp(dir.File("joined.bmp"), 2, 2, {1, 2, 3});  // the earlier result
  const Outcome run = RunProgram("ulimit -v 110000; " + kCli + " --reduce 50 --output " + Quoted(dir.Path().string()) + " " +
                                     Quoted(dir.File("huge.bmp")) + " " + Quoted(dir.File("small.bmp")),
                                 dir);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("Application Error: huge.bmp: Out of memory"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("small.bmp"), std::string::npos) << "the join ended at the picture that did not fit";
  EXPECT_EQ(run.out, "No result was written: the earlier result, if any, was kept.\n");
  EXPECT_EQ(PixelInFile(dir.File("joined.bmp"), 1, 1), (Rgb{1, 2, 3}));
}
