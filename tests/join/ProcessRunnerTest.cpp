#include <gtest/gtest.h>

#include <cerrno>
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
