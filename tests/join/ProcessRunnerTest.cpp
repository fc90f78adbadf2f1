#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>

#include "JoinFixtures.h"
#include "ProcessRunner.h"

using namespace join_testing;

TEST(ProcessRunner, SplitsTheCommandLineByItsQuotes) {
  struct Case {
    std::string line;
    std::vector<std::string> arguments;
  } cases[] = {
      {"\"/tmp/a b/pictoweave-convert\" -out bmp \"/tmp/a b/x y.jpg\"",
       {"/tmp/a b/pictoweave-convert", "-out", "bmp", "/tmp/a b/x y.jpg"}},
      {"prog  one\ttwo", {"prog", "one", "two"}},
      {"prog \"\"", {"prog", ""}},
      {"\"a\"b\"c d\"", {"abc d"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(join::SplitCommandLine(c.line), c.arguments) << c.line;
}

// The converter gets its arguments as a vector: quotes, spaces and any other byte arrive as they
// are, and what it says on its error output lands in the log.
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
  EXPECT_EQ(join::ShellAndWait("/bin/sh -c \"exit 3\"", pump, 0), 3);
  EXPECT_GE(pump.rounds, 1);
  EXPECT_EQ(join::ShellAndWait("/bin/sh -c \"sleep 0.2\"", pump, -1), 0) << "style -1 counts as 6";
  EXPECT_EQ(join::ShellAndWait("/bin/sh -c \"kill -9 $$\"", pump, 7), 128 + 9);
  // A program that cannot be started: its errno plus 0x80040000, at once.
  EXPECT_EQ(join::ShellAndWait("/no/such/program", pump), ENOENT + static_cast<int32_t>(0x80040000u));
  EXPECT_EQ(join::ShellAndWait("", pump), ENOENT + static_cast<int32_t>(0x80040000u));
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

TEST(ProcessRunner, FileNamesAreArgumentsNotCode) {
  testing_support::TempDir dir;
  const std::string marker = dir.File("ran");
  CountingPump pump;
  // Shell syntax in a name reaches the program as text; nothing runs it.
  join::ShellAndWait("/bin/echo \"x; touch " + marker + "\"", pump);
  join::ShellAndWait("/bin/echo $(touch " + marker + ")", pump);
  EXPECT_FALSE(std::filesystem::exists(marker));
}
