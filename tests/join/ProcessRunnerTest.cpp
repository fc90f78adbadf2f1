#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <filesystem>
#include <iterator>

#include "JoinFixtures.h"
#include "ProcessRunner.h"

using namespace join_testing;

// The converter gets its arguments as a vector: quotes, spaces, shell syntax and any other byte
// arrive as they are (nothing runs them), and what it says on its error output lands in the log.
TEST(ProcessRunner, ArgumentsArriveWholeAndTheErrorOutputIsKept) {
  testing_support::TempDir dir;
  CountingPump pump;
  const std::string odd = "a \"b\" 'c' $(d) \xff";
  const int64_t child = join::StartProgram({"/bin/sh", "-c", "printf '%s' \"$0\" >&2; exit 4", odd}, dir.File("log"));
  EXPECT_EQ(join::WaitForProcess(child, pump), 4);
  const auto said = testing_support::ReadFileBytes(dir.File("log"));
  EXPECT_EQ(std::string(said.begin(), said.end()), odd);
  EXPECT_LT(join::StartProgram({"/no/such/program"}), 0);
}

TEST(ProcessRunner, WaitsForTheChildWhileTheWindowGetsItsEvents) {
  CountingPump pump;
  auto run = [&](std::vector<std::string> arguments) { return join::WaitForProcess(join::StartProgram(arguments), pump); };
  EXPECT_EQ(run({"/bin/sh", "-c", "exit 3"}), 3);
  EXPECT_GE(pump.rounds, 1);
  EXPECT_EQ(run({"/bin/sh", "-c", "sleep 0.2"}), 0);
  EXPECT_EQ(run({"/bin/sh", "-c", "kill -9 $$"}), 128 + 9);
  // A program that cannot be started: its errno plus 0x80040000, at once.
  EXPECT_EQ(run({"/no/such/program"}), ENOENT + static_cast<int32_t>(0x80040000u));
  EXPECT_EQ(run({}), ENOENT + static_cast<int32_t>(0x80040000u));
}

TEST(ProcessRunner, AProcessThatIsNotOurChildIsAFailedWaitNotASuccess) {
  CountingPump pump;
  const auto openDescriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
  };
  const auto before = openDescriptors();
  EXPECT_EQ(join::WaitForProcess(1, pump), ECHILD + static_cast<int32_t>(0x80040000u));
  EXPECT_EQ(openDescriptors(), before) << "the process descriptor was left open";
}

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
static bool HasEnded(pid_t process) {
  std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
  std::string pid, name, state;
  return !(stat >> pid >> name >> state) || state == "Z";
}

// A started program dies with the process that started it, also when that is killed outright.
TEST(ProcessRunner, TheChildDiesWithItsParent) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t parent = ::fork();
  if (parent == 0) {
    const int64_t child = join::StartProgram({"/bin/sleep", "30"});
    [[maybe_unused]] const auto written = ::write(pipe[1], &child, sizeof child);
    ::pause();
    ::_exit(0);
  }
  int64_t child = -1;
  ASSERT_EQ(::read(pipe[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(pipe[0]);
  ::close(pipe[1]);
  ASSERT_GT(child, 0);
  EXPECT_FALSE(HasEnded(static_cast<pid_t>(child)));
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!HasEnded(static_cast<pid_t>(child)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(HasEnded(static_cast<pid_t>(child))) << "the program ran on after its parent was killed";
  if (!HasEnded(static_cast<pid_t>(child))) ::kill(static_cast<pid_t>(child), SIGKILL);
}
