// Joins through pictoweave-cli with inputs meant to do harm: the user's files stay as they were,
// nothing of ours runs in their place, joins at once keep apart, nothing blocks, nothing large is
// allocated for a small file, nothing is left behind, and every failure is told as one.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <thread>

#include "JoinFixtures.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kCli = PW_CLI_PATH;
const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizers' own memory says nothing about ours
#else
constexpr bool kSanitized = false;
#endif

// A run of a shell command line with the peak memory of everything it started (kilobytes).
struct Measured {
  int status = -1;
  long peakKilobytes = 0;
  double seconds = 0;
};

Measured RunMeasured(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()};
}

// Each test joins in folders of its own, with a temporary folder of its own.
class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& folder : {In(""), Out(""), Temp()}) fs::create_directories(folder);
  }
  std::string In(const std::string& name) const { return dir_.File("in/" + name); }
  std::string Out(const std::string& name) const { return dir_.File("out/" + name); }
  std::string Temp() const { return dir_.File("temp"); }
  std::string UserFolder() const { return Temp() + "/pictoweave-" + std::to_string(geteuid()); }

  // The command line that joins `files` into the output folder.
  std::string JoinCommand(const std::vector<std::string>& files, const std::string& options = "") const {
    std::string command = kCli + " " + options + " --output " + Quoted(Out(""));
    for (const std::string& file : files) command += " " + Quoted(file);
    return command;
  }
  Outcome Join(const std::vector<std::string>& files, const std::string& options = "") const {
    return RunProgram(JoinCommand(files, options), dir_);
  }

  std::vector<std::string> JobFolders() const {
    std::vector<std::string> found;
    if (!fs::exists(UserFolder())) return found;
    for (const auto& entry : fs::directory_iterator(UserFolder())) {
      if (entry.path().filename().string().rfind("job-", 0) == 0) found.push_back(entry.path());
    }
    return found;
  }
  // Only the shared converter and the sweep's lock stay in the temporary folder, and no temporary
  // result in the output folder.
  void ExpectNothingLeft(const std::string& after) const {
    if (fs::exists(UserFolder())) {
      for (const auto& entry : fs::directory_iterator(UserFolder())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "sweep.lock" || name.rfind("pictoweave-convert-", 0) == 0) << after << ": left " << name;
      }
    }
    for (const auto& entry : fs::directory_iterator(Out(""))) {
      EXPECT_NE(entry.path().filename().string()[0], '.') << after << ": left " << entry.path();
    }
  }

  TempDir dir_;
  ScopedEnvironment temp_{"TEMP", dir_.File("temp")};
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Hand-made pictures that claim far more than they hold.
Bytes GifBomb() {  // 35 bytes, a screen of 26000 x 26000
  return {'G', 'I', 'F', '8', '9', 'a', 0x90, 0x65, 0x90, 0x65, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
          ',', 0, 0, 0, 0, 0x90, 0x65, 0x90, 0x65, 0, 2, 2, 0x4C, 0x01, 0, ';'};
}

Bytes TiffBomb() {  // an uncompressed grey page of 26000 x 26000 with a few bytes of data
  Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0};
  const uint32_t entries[8][3] = {{256, 4, 26000}, {257, 4, 26000}, {258, 3, 8},   {259, 3, 1},
                                  {262, 3, 1},     {273, 4, 110},   {278, 4, 26000}, {279, 4, 676000000}};
  for (const auto& [tag, type, value] : entries) {
    const size_t at = tiff.size();
    tiff.resize(at + 12);
    PutU16(tiff, at, static_cast<uint16_t>(tag));
    PutU16(tiff, at + 2, static_cast<uint16_t>(type));
    PutU32(tiff, at + 4, 1);
    PutU32(tiff, at + 8, value);
  }
  tiff.insert(tiff.end(), {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  return tiff;
}

// A real JPEG whose frame header is made to claim 26000 x 26000, cut a little after the start of
// its scan.
Bytes JpegBomb(const std::string& scratch) {
  WriteJpeg(scratch, 16, 16, kRed);
  Bytes jpeg = ReadFileBytes(scratch);
  for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 5] = 0x65, jpeg[i + 6] = 0x90, jpeg[i + 7] = 0x65, jpeg[i + 8] = 0x90;
    }
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
      jpeg.resize(std::min(jpeg.size(), i + 24));
      break;
    }
  }
  return jpeg;
}

Bytes RleBomb() {  // about 1 KB of runs for a picture of 20000 x 20000
  Bytes runs;
  for (int i = 0; i < 500; ++i) runs.insert(runs.end(), {255, 1});
  return MakeBmp({.width = 20000, .height = 20000, .bitsPerPixel = 8, .compression = 1, .coloursUsed = 2,
                  .colourTable = {0, 0, 255, 0, 255, 0, 0, 0}, .pixels = runs});
}

}  // namespace

// Each case: a small fixture made by `make`, which returns the files to join (and the options);
// `check` looks at what the join did.
TEST_F(HostileInput, EveryHarmfulInputIsRefusedOrJoinedSafely) {
  struct Case {
    const char* what;
    std::function<std::pair<std::vector<std::string>, std::string>()> make;
    std::function<void(const Outcome&)> check;
  };
  std::map<std::string, Bytes> originals;
  auto remember = [&](const std::vector<std::string>& files) {
    for (const std::string& file : files) originals[file] = ReadFileBytes(file);
    return files;
  };
  const Case cases[] = {
      {"inputs named like the job's own files, reduced",
       [&] {
         WriteBmp(In("001.bmp"), 40, 20, kRed);
         WriteBmp(In("002.bmp"), 40, 20, kBlue);
         WriteBmp(In("2.bmp"), 40, 20, kGreen);  // the staged name of another row
         WriteJpeg(In("1.jpg"), 40, 20, kGreen);
         return std::pair{remember({In("2.bmp"), In("001.bmp"), In("002.bmp"), In("1.jpg")}), std::string("--reduce 50")};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_EQ(LoadWithQt(Out("joined.bmp")).size(), QSize(80, 10));
         for (const auto& [file, bytes] : originals) EXPECT_EQ(ReadFileBytes(file), bytes) << file << " was changed";
       }},
      {"an input named like the converter",
       [&] {
         const std::string script = "#!/bin/sh\necho ran > '" + In("ran") + "'\n";
         WriteFileBytes(In("pictoweave-convert"), Bytes(script.begin(), script.end()));
         ::chmod(In("pictoweave-convert").c_str(), 0755);
         WriteBmp(In("a.bmp"), 4, 4, kRed);
         return std::pair{std::vector<std::string>{In("pictoweave-convert"), In("a.bmp")}, std::string()};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_TRUE(Contains(run.err, "pictoweave-convert: not a picture format")) << run.err;
         EXPECT_FALSE(fs::exists(In("ran"))) << "the planted program was run";
         EXPECT_EQ(LoadWithQt(Out("joined.bmp")).size(), QSize(4, 4));
       }},
      {"a FIFO and a device given as pictures",
       [&] {
         ::mkfifo(In("fifo.bmp").c_str(), 0600);
         WriteFileBytes(Out("joined.bmp"), Bytes{'B', 'M', 1, 2, 3});  // an earlier result stays
         return std::pair{std::vector<std::string>{In("fifo.bmp"), "/dev/zero"}, std::string()};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 1) << "a status of 124 means the join hung";
         EXPECT_TRUE(Contains(run.err, "fifo.bmp: not a picture file")) << run.err;
         EXPECT_TRUE(Contains(run.err, "zero: not a picture file")) << run.err;
         EXPECT_EQ(ReadFileBytes(Out("joined.bmp")), (Bytes{'B', 'M', 1, 2, 3}));
       }},
      {"quotes and names of 255 bytes",
       [&] {
         WriteJpeg(In("say \"cheese\".jpg"), 5, 4, kGreen);
         WriteBmp(In(std::string(251, 'n') + ".bmp"), 3, 4, kBlue);
         WriteJpeg(In(std::string(251, 'j') + ".jpg"), 2, 4, kRed);
         return std::pair{std::vector<std::string>{In("say \"cheese\".jpg"), In(std::string(251, 'n') + ".bmp"),
                                                   In(std::string(251, 'j') + ".jpg")},
                          std::string()};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 0) << run.err;
         EXPECT_EQ(LoadWithQt(Out("joined.bmp")).size(), QSize(10, 4));
       }},
      {"a truncated JPEG, TIFF and JPEG XL",
       [&] {
         // libjxl prints lines of its own before the converter's reason; the reason is reported.
         Bytes jxl = ReadFileBytes(std::string(PW_CONVERTER_FIXTURES) + "/plain.jxl");
         jxl.resize(jxl.size() / 2);
         WriteFileBytes(In("cut.jxl"), jxl);
         WriteJpeg(In("cut.jpg"), 64, 64, kRed);
         Bytes jpeg = ReadFileBytes(In("cut.jpg"));
         jpeg.resize(jpeg.size() * 7 / 10);
         WriteFileBytes(In("cut.jpg"), jpeg);
         WriteWithQt(In("cut.tif"), "tiff", 64, 64, kBlue);
         Bytes tiff = ReadFileBytes(In("cut.tif"));
         tiff.resize(tiff.size() / 2);
         WriteFileBytes(In("cut.tif"), tiff);
         WriteBmp(In("a.bmp"), 4, 4, kRed);
         return std::pair{std::vector<std::string>{In("cut.jpg"), In("cut.tif"), In("cut.jxl"), In("a.bmp")}, std::string()};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_TRUE(Contains(run.err, "cut.jpg: damaged JPEG data")) << run.err;
         EXPECT_TRUE(Contains(run.err, "cut.jxl: a damaged JPEG XL")) << run.err;
         EXPECT_TRUE(Contains(run.err, "cut.tif: ")) << run.err;
         EXPECT_EQ(LoadWithQt(Out("joined.bmp")).size(), QSize(4, 4)) << "only the whole picture";
       }},
      {"the only picture reduces to nothing",
       [&] {
         WriteBmp(In("dot.bmp"), 1, 1, kRed);
         return std::pair{std::vector<std::string>{In("dot.bmp")}, std::string("--reduce 10")};
       },
       [&](const Outcome& run) {
         EXPECT_EQ(run.status, 1);
         EXPECT_EQ(run.out, "No result was written: no picture could be joined.\n");
         EXPECT_FALSE(fs::exists(Out("joined.bmp")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(In(""));
    fs::remove_all(Out(""));
    SetUp();
    originals.clear();
    const auto [files, options] = c.make();
    const Outcome run = RunProgram("timeout 20 " + JoinCommand(files, options), dir_);
    c.check(run);
    ExpectNothingLeft(c.what);
  }
}

// A picture that claims gigabytes in a file of a few bytes is refused before anything is allocated.
TEST_F(HostileInput, PictureBombsAreRefusedWithTheirSizeNamed) {
  const struct {
    const char* name;
    Bytes bytes;
  } bombs[] = {{"screen.gif", GifBomb()},
               {"page.tif", TiffBomb()},
               {"frame.jpg", JpegBomb(dir_.File("scratch.jpg"))},
               {"runs.bmp", RleBomb()}};
  for (const auto& bomb : bombs) {
    WriteFileBytes(In(bomb.name), bomb.bytes);
    const std::string err = dir_.File("stderr");
    const Measured run = RunMeasured(JoinCommand({In(bomb.name)}) + " > /dev/null 2> " + Quoted(err));
    const Bytes said = ReadFileBytes(err);
    const std::string text(said.begin(), said.end());
    EXPECT_EQ(run.status, 1) << bomb.name;
    EXPECT_TRUE(Contains(text, std::string(bomb.name) + ": the picture is too large: ")) << text;
    if (!kSanitized) {
      EXPECT_LT(run.peakKilobytes, 100 * 1024) << bomb.name;
    }
    std::printf("%s (%zu bytes): refused in %.3f s, peak %ld KB\n", bomb.name, bomb.bytes.size(), run.seconds,
                run.peakKilobytes);
  }
  const Outcome lower = Join({In("runs.bmp")}, "--max-pixels 1000");
  EXPECT_TRUE(Contains(lower.err, "(the limit is 1000 pixels)")) << lower.err;
  ExpectNothingLeft("bombs");
}

// Two joins of one user at once, ten times over, give exactly what each gives alone.
TEST_F(HostileInput, JoinsAtTheSameTimeKeepApart) {
  std::vector<std::string> photos, pictures;
  for (int i = 0; i < 6; ++i) {
    photos.push_back(In("photo" + std::to_string(i) + ".jpg"));
    WriteJpeg(photos.back(), 60 + i, 40, {40 * i, 255 - 40 * i, 90});
    pictures.push_back(In("picture" + std::to_string(i) + ".bmp"));
    WriteBmp(pictures.back(), 30, 20 + i, {255 - 40 * i, 40 * i, 30}, i % 2 ? 8 : 24);
  }
  auto command = [&](const std::vector<std::string>& files, const std::string& options, const std::string& out) {
    std::string line = kCli + " " + options + " --output " + Quoted(out);
    for (const std::string& file : files) line += " " + Quoted(file);
    return line;
  };
  fs::create_directories(dir_.File("aloneA"));
  fs::create_directories(dir_.File("aloneB"));
  ASSERT_EQ(RunProgram(command(photos, "--vertical", dir_.File("aloneA")), dir_).status, 0);
  ASSERT_EQ(RunProgram(command(pictures, "", dir_.File("aloneB")), dir_).status, 0);
  const Bytes aloneA = ReadFileBytes(dir_.File("aloneA/joined.bmp")), aloneB = ReadFileBytes(dir_.File("aloneB/joined.bmp"));
  for (int round = 0; round < 10; ++round) {
    const std::string a = dir_.File("a" + std::to_string(round)), b = dir_.File("b" + std::to_string(round));
    fs::create_directories(a);
    fs::create_directories(b);
    const Outcome both = RunProgram("(" + command(photos, "--vertical", a) + " 2>/dev/null; echo $? > " + Quoted(a + "/status") +
                                        ") & (" + command(pictures, "", b) + " 2>/dev/null; echo $? > " +
                                        Quoted(b + "/status") + ") & wait",
                                    dir_);
    EXPECT_EQ(ReadFileBytes(a + "/status"), (Bytes{'0', '\n'})) << "round " << round;
    EXPECT_EQ(ReadFileBytes(b + "/status"), (Bytes{'0', '\n'})) << "round " << round;
    EXPECT_EQ(ReadFileBytes(a + "/joined.bmp"), aloneA) << "round " << round;
    EXPECT_EQ(ReadFileBytes(b + "/joined.bmp"), aloneB) << "round " << round;
  }
  ExpectNothingLeft("joins at once");
}

// A job killed at any moment leaves either the earlier result or the whole new one, never a part;
// what it leaves in its folders is removed by the next job.
TEST_F(HostileInput, AKilledJobLeavesNoPartialResultAndTheNextJobCleansUp) {
  std::vector<std::string> files;
  for (int i = 0; i < 12; ++i) {
    files.push_back(In("p" + std::to_string(i) + (i % 3 ? ".bmp" : ".jpg")));
    if (i % 3) {
      WriteBmp(files.back(), 600, 400, {20 * i, 100, 255 - 20 * i});
    } else {
      WriteJpeg(files.back(), 600, 400, {20 * i, 100, 255 - 20 * i});
    }
  }
  const std::string command = JoinCommand(files, "--vertical");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(command, dir_).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const Bytes whole = ReadFileBytes(Out("joined.bmp"));
  std::mt19937 random(9);
  bool leftAFolder = false;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + command + " > /dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A moment somewhere in each eighth of a whole join's time, so the kills fall all through it
    // however fast this machine joins.
    const auto eighth = took.count() / 8;
    std::this_thread::sleep_for(std::chrono::microseconds(round * eighth + random() % std::max<int64_t>(eighth, 1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    leftAFolder |= !JobFolders().empty();
    EXPECT_EQ(ReadFileBytes(Out("joined.bmp")), whole) << "round " << round << ": only a whole result";
  }
  EXPECT_TRUE(leftAFolder) << "no kill came while a job ran";
  // Whatever the killed jobs left, in the temporary folder and in the output folder, goes now.
  ASSERT_EQ(RunProgram(command, dir_).status, 0);
  EXPECT_EQ(ReadFileBytes(Out("joined.bmp")), whole);
  EXPECT_TRUE(JobFolders().empty());
  ExpectNothingLeft("the job after killed ones");
}

// A join of parts killed at any moment, then swept by the next job's start, leaves one whole series
// in the folder: the earlier one or the new one, never a mix of both or a series cut short.
TEST_F(HostileInput, AKilledPartJoinLeavesOneWholeSeries) {
  auto series = [&] {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(Out(""))) files[entry.path().filename().string()] = ReadFileBytes(entry.path());
    return files;
  };
  std::vector<std::string> earlier, later;
  for (int i = 0; i < 4; ++i) {  // four parts: each picture past half the width limit
    earlier.push_back(In("e" + std::to_string(i) + ".bmp"));
    WriteBmp(earlier.back(), 9000, 40, {40 * i, 10, 200});
  }
  for (int i = 0; i < 6; ++i) {  // three parts of two, two of them converted
    later.push_back(In("l" + std::to_string(i) + (i % 3 ? ".bmp" : ".jpg")));
    i % 3 ? WriteBmp(later.back(), 6000, 300, {10, 30 * i, 90}) : WriteJpeg(later.back(), 6000, 300, {10, 30 * i, 90});
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunProgram(JoinCommand(later), dir_).status, 0);
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  const auto laterSeries = series();
  ASSERT_EQ(laterSeries.size(), 3u);
  ASSERT_EQ(RunProgram(JoinCommand(earlier), dir_).status, 0);
  const auto earlierSeries = series();
  ASSERT_EQ(earlierSeries.size(), 4u);
  const std::string sweep = JoinCommand({In("missing.bmp")});  // starts a job, writes nothing
  std::mt19937 random(21);
  for (int round = 0; round < 8; ++round) {
    for (const auto& entry : fs::directory_iterator(Out(""))) fs::remove(entry.path());
    ASSERT_EQ(RunProgram(JoinCommand(earlier), dir_).status, 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/bin/sh", "sh", "-c", ("exec " + JoinCommand(later) + " > /dev/null 2>&1").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // A moment somewhere in each eighth of a whole join's time, renames and all.
    const auto eighth = took.count() / 8;
    std::this_thread::sleep_for(std::chrono::microseconds(round * eighth + random() % std::max<int64_t>(eighth, 1)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    RunProgram(sweep, dir_);
    const auto now = series();
    EXPECT_TRUE(now == earlierSeries || now == laterSeries) << "round " << round << ": " << now.size() << " files";
  }
}

// The temporary folder that cannot be had is named in the report.
TEST_F(HostileInput, AMissingTemporaryFolderIsNamed) {
  WriteBmp(In("a.bmp"), 2, 2, kRed);
  const ScopedEnvironment missing("TEMP", dir_.File("no such folder"));
  const Outcome run = Join({In("a.bmp")});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "The temporary folder cannot be used: " + dir_.File("no such folder") + ": No such file or directory"))
      << run.err;
}

// Any byte of the temporary folder's name reaches the converter as it is.
TEST_F(HostileInput, ATemporaryFolderWithAQuoteInItsName) {
  const std::string odd = dir_.File("te\"mp 'x'");
  fs::create_directories(odd);
  const ScopedEnvironment temp("TEMP", odd);
  WriteJpeg(In("a.jpg"), 3, 2, kGreen);
  const Outcome run = Join({In("a.jpg")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(LoadWithQt(Out("joined.bmp")).size(), QSize(3, 2));
}
