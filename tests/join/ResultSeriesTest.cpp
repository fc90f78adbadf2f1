// A result is a series (joined.bmp, or joined-1.bmp to joined-N.bmp) replaced whole: a new series
// leaves no file of the earlier one beside it, and a join that fails, is stopped or is killed
// leaves the earlier series as it was (or, killed while putting the new one in place, the new one
// whole after the next job's sweep).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "JoinJobFixture.h"
#include "ResultSeries.h"
#include "SeriesJournal.h"
#include "WorkFolder.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kCli = PW_CLI_PATH;

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// "joined-1.bmp" to "joined-N.bmp", and "joined.bmp" when `whole`.
std::set<std::string> Series(int parts, bool whole = false) {
  std::set<std::string> names;
  for (int i = 1; i <= parts; ++i) names.insert("joined-" + std::to_string(i) + ".bmp");
  if (whole) names.insert("joined.bmp");
  return names;
}

// Stops the join when row `stopAt` is reached.
class StoppingOptions : public join::JoinOptions {
 public:
  explicit StoppingOptions(int32_t stopAt) : stopAt_(stopAt) {}
  bool Reduced() const override { return false; }
  int32_t Percent() const override { return 100; }
  bool StopRequested() const override { return ++asked_ >= stopAt_; }

 private:
  int32_t stopAt_;
  mutable int32_t asked_ = 0;
};

}  // namespace

class ResultSeries : public JoinJob {
 protected:
  // An earlier series of `parts` small files (and joined.bmp when `whole`), each holding its name.
  void WriteEarlier(int parts, bool whole = false) {
    for (const auto& entry : fs::directory_iterator(Output())) fs::remove_all(entry.path());
    for (const std::string& name : Series(parts, whole)) WriteFileBytes(Joined(name), Bytes(name.begin(), name.end()));
  }
  void ExpectEarlierWhole(int parts, bool whole, const std::string& what) {
    EXPECT_EQ(FilesIn(Output()), Series(parts, whole)) << what;
    for (const std::string& name : Series(parts, whole)) {
      EXPECT_EQ(ReadFileBytes(Joined(name)), Bytes(name.begin(), name.end())) << what << ": " << name;
    }
  }
  // 8000 pixels wide: two of them fill a part side by side.
  void WideInputs(int count) { ListInputs(std::vector<std::string>(static_cast<size_t>(count), "wide.bmp")); }
  void SetUp() override {
    JoinJob::SetUp();
    WriteBmp(In("wide.bmp"), 8000, 2, kRed);
    WriteBmp(In("small.bmp"), 5, 3, kBlue);
  }
};

// The new series replaces the earlier whole, and the closing note says what replaced what.
TEST_F(ResultSeries, ANewSeriesLeavesNothingOfTheEarlierBesideIt) {
  struct Case {
    const char* what;
    int earlierParts;
    bool earlierWhole;
    int wideInputs;  // 0: one small picture, joined.bmp
    std::set<std::string> files;
    std::string message;
  } cases[] = {
      {"3 parts after 20", 20, false, 6, Series(3),
       "Done. The result was written in 3 parts: joined-1.bmp to joined-3.bmp; the earlier joined-4.bmp to joined-20.bmp "
       "were removed."},
      {"2 parts after 3", 3, false, 3, Series(2),
       "Done. The result was written in 2 parts: joined-1.bmp to joined-2.bmp; the earlier joined-3.bmp was removed."},
      {"parts after one file", 0, true, 3, Series(2),
       "Done. The result was written in 2 parts: joined-1.bmp to joined-2.bmp, in place of joined.bmp."},
      {"parts over as many", 2, false, 4, Series(2), "Done. The result was written in 2 parts: joined-1.bmp to joined-2.bmp."},
      {"one file after parts", 20, false, 0, Series(0, true),
       "Done. The result was written as joined.bmp, in place of joined-1.bmp to joined-20.bmp."},
      {"one file over one file", 0, true, 0, Series(0, true), "Done."},
  };
  for (const Case& c : cases) {
    WriteEarlier(c.earlierParts, c.earlierWhole);
    if (c.wideInputs > 0) {
      WideInputs(c.wideInputs);
    } else {
      ListInputs({"small.bmp"});
    }
    const join::JoinResult result = join_.Run(Output(), false);
    EXPECT_TRUE(join_.reports.texts.empty()) << c.what;
    EXPECT_EQ(join::ClosingMessage(result), c.message) << c.what;
    EXPECT_EQ(FilesIn(Output()), c.files) << c.what;
    const int width = c.wideInputs == 0 ? 5 : 16000;
    EXPECT_EQ(LoadWithQt(Joined(*c.files.begin())).width(), width) << c.what << ": the new files are in place";
  }
  ExpectNothingLeft();
}

// Stopped (Esc) at any row, the earlier series stays as it was: no part of the new one replaces
// any of it.
TEST_F(ResultSeries, AStoppedJoinLeavesTheEarlierSeriesWhole) {
  for (const int stopAt : {1, 3, 5}) {
    WriteEarlier(20);
    WideInputs(6);
    StoppingOptions options(stopAt);
    join::JoinRequest request;
    request.output = Joined();
    join::JoinServices services{join_.list, options, join_.progress, join_.reports, join_.pump};
    const join::JoinResult result = join::JoinImages(request, services);
    EXPECT_EQ(join::ClosingMessage(result), "Joining was stopped: nothing was written.");
    ExpectEarlierWhole(20, false, "stopped at row " + std::to_string(stopAt));
  }
  ExpectNothingLeft();
}

// A part that cannot be written (here: past the largest file the process may write, as on a full
// disk) ends the join: one report naming that part, exit 1, and the earlier series untouched.
TEST_F(ResultSeries, APartThatCannotBeWrittenEndsTheJoinAndReplacesNothing) {
  WriteBmp(In("tall.bmp"), 16000, 4, kBlue);  // its part is twice the size of the first
  WriteEarlier(3, true);
  const std::string command = "trap '' XFSZ; exec prlimit --fsize=150000 " + kCli + " --output " + Quoted(Output()) + " " +
                              Quoted(In("wide.bmp")) + " " + Quoted(In("wide.bmp")) + " " + Quoted(In("tall.bmp"));
  const Outcome run = RunProgram(command, dir_);
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.out, "No result was written: the earlier result, if any, was kept.\n");
  const std::string report = "Application Error: " + Joined("joined-2.bmp") + ": File too large\n";
  EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Application Error", run.err.find(report) + 1), std::string::npos) << "one report: " << run.err;
  ExpectEarlierWhole(3, true, "a part past the file size limit");
  ExpectNothingLeft();
}

// A job killed while putting its series in place leaves its journal: the next job's sweep
// completes it, whether no rename or some were done.
TEST_F(ResultSeries, AKilledJobsSeriesIsCompletedByTheNextJob) {
  const std::string dead = join::PrivateWorkFolder() + "/job-dead01";
  const Bytes first{1}, second{2};
  for (const int renamedBefore : {0, 1, 2}) {
    WriteEarlier(3, true);
    fs::create_directories(dead);
    const std::string temporaries[] = {Output() + "/.joined-1.bmp.aaaaaa", Output() + "/.joined-2.bmp.bbbbbb"};
    WriteFileBytes(temporaries[0], first);
    WriteFileBytes(temporaries[1], second);
    join::SeriesJournal journal;
    journal.renames = {{temporaries[0], Joined("joined-1.bmp")}, {temporaries[1], Joined("joined-2.bmp")}};
    journal.removals = {Joined("joined.bmp"), Joined("joined-3.bmp")};
    for (int i = 0; i < renamedBefore; ++i) fs::rename(journal.renames[static_cast<size_t>(i)].first, journal.renames[static_cast<size_t>(i)].second);
    for (int i = 0; i < 2; ++i) fs::create_symlink(temporaries[i], dead + "/pending-" + std::to_string(i + 1));
    join::WriteJournal(dead, journal);

    { join::JobFolder next; }
    const std::string what = std::to_string(renamedBefore) + " renamed before the kill";
    EXPECT_FALSE(fs::exists(dead)) << what;
    EXPECT_EQ(FilesIn(Output()), Series(2)) << what;
    EXPECT_EQ(ReadFileBytes(Joined("joined-1.bmp")), first) << what;
    EXPECT_EQ(ReadFileBytes(Joined("joined-2.bmp")), second) << what;
  }
}

// Parts are numbered on the file's name, never on a folder above it, also for relative paths.
TEST(PartPath, NumbersTheFileNameOnly) {
  struct Case {
    std::string output, part;
  } cases[] = {{"out/joined.bmp", "out/joined-2.bmp"}, {"dir.d/res", "dir.d/res-2"}, {"./res", "./res-2"},
               {"../out", "../out-2"},                 {"a.b/c.tar.png", "a.b/c.tar-2.png"}, {"dir/.hidden", "dir/.hidden-2"},
               {"res.png", "res-2.png"}};
  for (const Case& c : cases) EXPECT_EQ(join::PartPath(c.output, 2), c.part) << c.output;
}

// The same through the program: a result named under a dotted folder and through "./" and "../".
TEST_F(ResultSeries, PartsUnderDottedAndRelativeFolders) {
  fs::create_directories(Output() + "/dir.d");
  fs::create_directories(Output() + "/sub");
  const std::string inputs = " " + Quoted(In("wide.bmp")) + " " + Quoted(In("wide.bmp")) + " " + Quoted(In("wide.bmp"));
  struct Case {
    std::string workingFolder, output;
    std::vector<std::string> parts;  // under Output()
  } cases[] = {{Output(), "dir.d/res.bmp", {"dir.d/res-1.bmp", "dir.d/res-2.bmp"}},
               {Output(), "./res.bmp", {"res-1.bmp", "res-2.bmp"}},
               {Output() + "/sub", "../up.bmp", {"up-1.bmp", "up-2.bmp"}}};
  for (const Case& c : cases) {
    const Outcome run = RunProgram("cd " + Quoted(c.workingFolder) + " && " + kCli + " -o " + Quoted(c.output) + inputs, dir_);
    EXPECT_EQ(run.status, 0) << c.output << ": " << run.err;
    for (const std::string& part : c.parts) EXPECT_TRUE(fs::is_regular_file(Output() + "/" + part)) << c.output << ": " << part;
  }
  EXPECT_FALSE(fs::exists(Output() + "/dir-1.d")) << "never a numbered folder";
}
