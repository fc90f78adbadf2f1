/*
 * Drives join::JoinImages through the JoinJob fixture, which gives each test its own input, output
 * and temporary folders and a harness that records progress, reports and event rounds. Each test
 * writes its inputs with the fixture writers, lists them as rows and runs the join side by side or
 * stacked. It then reads joined.bmp, or its numbered parts, back through Qt to check sizes, depths
 * and single pixels. Several tests also check the reports, the JoinResult, the closing message,
 * that no work files are left behind and that inputs stay byte for byte the same.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "JoinJobFixture.h"
#include "RuntimeError.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// Two colours match when each channel differs by no more than `tolerance`; this is used for the
// lossy formats.
bool Near(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
         std::abs(a.blue - b.blue) <= tolerance;
}

}  // namespace

// Side by side, the width is the sum 100 + 60 = 160 and the height is the taller 80; stacked, the
// size is 100 wide and 50 + 80 = 130 high. Uncovered areas get the background colour.
TEST_F(JoinJob, SideBySideAndStackedPlaceEachPictureAgainstTheEdge) {
  WriteBmp(In("a.bmp"), 100, 50, kRed);
  WriteBmp(In("b.bmp"), 60, 80, kBlue);
  join_.list.rows = {In("a.bmp"), In("b.bmp")};

  join_.Run(Output(), false);
  ASSERT_TRUE(join_.reports.texts.empty()) << join_.reports.texts[0];
  QImage side = LoadWithQt(Joined());
  ASSERT_EQ(side.size(), QSize(160, 80));
  EXPECT_EQ(PixelInFile(Joined(), 0, 0), kRed);
  EXPECT_EQ(PixelInFile(Joined(), 99, 49), kRed);
  EXPECT_EQ(PixelInFile(Joined(), 100, 0), kBlue);
  EXPECT_EQ(PixelInFile(Joined(), 159, 79), kBlue);
  EXPECT_EQ(PixelInFile(Joined(), 0, 50), kBackground) << "the strip below the lower picture";
  EXPECT_EQ(PixelInFile(Joined(), 99, 79), kBackground);

  // The same output folder is reused, so this run replaces the joined.bmp of the side-by-side run.
  join_.Run(Output(), true);
  QImage stacked = LoadWithQt(Joined());
  ASSERT_EQ(stacked.size(), QSize(100, 130));
  EXPECT_EQ(PixelInFile(Joined(), 0, 0), kRed);
  EXPECT_EQ(PixelInFile(Joined(), 0, 50), kBlue);
  EXPECT_EQ(PixelInFile(Joined(), 59, 129), kBlue);
  EXPECT_EQ(PixelInFile(Joined(), 60, 50), kBackground) << "the strip right of the narrower picture";
  EXPECT_EQ(PixelInFile(Joined(), 99, 129), kBackground);
}

// Depths 1, 4 and 8 carry over, any true-colour input, 32-bit BMP or JPEG, gives 24, and a GIF
// counts by the map its frame uses. The two-colour global map gives 1, while a frame's 256-entry
// map gives 8.
TEST_F(JoinJob, TheDeepestInputChoosesTheDepth) {
  WriteBmp(In("1.bmp"), 4, 3, kRed, 1);
  WriteBmp(In("4.bmp"), 4, 3, kRed, 4);
  WriteBmp(In("8.bmp"), 4, 3, kRed, 8);
  WriteBmp(In("24.bmp"), 4, 3, kRed, 24);
  WriteBmp(In("32.bmp"), 4, 3, kRed, 32);
  WriteJpeg(In("photo.jpg"), 4, 3, kRed);
  WriteGif(In("global.gif"), 4, 3, kRed);
  WriteGif(In("local.gif"), 4, 3, kRed, 256);  // the frame's own map decides, not the global one
  struct Case {
    std::vector<std::string> inputs;
    int bits;
  } cases[] = {{{"1.bmp"}, 1},          {{"1.bmp", "4.bmp"}, 4},  {{"1.bmp", "8.bmp"}, 8},
               {{"8.bmp", "1.bmp"}, 8}, {{"4.bmp", "24.bmp"}, 24}, {{"1.bmp", "32.bmp"}, 24},
               {{"8.bmp", "photo.jpg"}, 24}, {{"global.gif"}, 1}, {{"local.gif"}, 8}};
  for (const Case& c : cases) {
    ListInputs(c.inputs);
    join_.Run(Output(), false);
    // The message names the first input and how many follow, since one output name serves every
    // case.
    EXPECT_EQ(BitsPerPixelOf(Joined()), c.bits) << c.inputs[0] << " + " << c.inputs.size() - 1 << " more";
    EXPECT_FALSE(LoadWithQt(Joined()).isNull());
  }
  EXPECT_TRUE(join_.reports.texts.empty());
}

TEST_F(JoinJob, WideSideBySideJoinsAreSplitIntoParts) {
  WriteBmp(In("wide.bmp"), 8000, 2, kRed);
  WriteBmp(In("rest.bmp"), 383, 2, kBlue);
  // 8000 + 8000 + 383 = 16383 pixels, the most one file may hold side by side, so no part is made.
  join_.list.rows = {In("wide.bmp"), In("wide.bmp"), In("rest.bmp")};  // exactly 16383: one file
  join_.Run(Output(), false);
  EXPECT_EQ(LoadWithQt(Joined()).width(), 16383);
  EXPECT_FALSE(fs::exists(Joined("joined-1.bmp")));

  join_.list.rows = {In("wide.bmp"), In("wide.bmp"), In("wide.bmp")};
  // Three times 8000 is 24000, too wide for one file. The first part takes two pictures (16000),
  // since a third would pass 16383, and the second part takes the last 8000.
  join_.Run(Output(), false);
  EXPECT_FALSE(fs::exists(Joined())) << "the earlier joined.bmp is deleted at the start";
  EXPECT_EQ(LoadWithQt(Joined("joined-1.bmp")).width(), 16000);
  EXPECT_EQ(LoadWithQt(Joined("joined-2.bmp")).width(), 8000);
  EXPECT_FALSE(fs::exists(Joined("joined-3.bmp")));

  join_.list.rows = {In("wide.bmp"), In("wide.bmp"), In("wide.bmp")};
  join_.Run(Output(), true);  // stacked joins are never split
  EXPECT_EQ(LoadWithQt(Joined()).size(), QSize(8000, 6));
  EXPECT_TRUE(join_.reports.texts.empty());
}

// Every part holds what one file may: at most 16383 pixels side by side, at most what a BMP holds
// (here made small) stacked; a picture reduced to no pixels is reported and neither makes a part
// nor hides one.
TEST_F(JoinJob, PartsNeverPassTheirLimits) {
  WriteBmp(In("8000.bmp"), 8000, 2, kRed);
  WriteBmp(In("384.bmp"), 384, 2, kBlue);
  WriteBmp(In("20000x1.bmp"), 20000, 1, kRed);
  WriteBmp(In("16000x2.bmp"), 16000, 2, kBlue);
  WriteBmp(In("square.bmp"), 100, 100, kGreen);
  struct Case {
    const char* what;
    std::vector<std::string> inputs;
    bool vertical;
    int percent;  // 0: full size
    int64_t largestFile;
    std::vector<QSize> files;  // joined.bmp alone, or the parts in order
    std::string message;
    std::string report = {};  // the start of the one report there is; none when empty
  } cases[] = {
      {"one past the limit", {"8000.bmp", "8000.bmp", "384.bmp"}, false, 0, INT32_MAX, {{16000, 2}, {384, 2}},
       "Done. The result was written in 2 parts: joined-1.bmp to joined-2.bmp."},
      {"a reduced picture of no height", {"20000x1.bmp", "16000x2.bmp"}, false, 50, INT32_MAX, {{8000, 1}}, "Done.",
       "20000x1.bmp: nothing is left of it at 50 %"},
      {"stacked past what a file holds", {"square.bmp", "square.bmp", "square.bmp"}, true, 0, 70000,
       {{100, 200}, {100, 100}}, "Done. The result was written in 2 parts: joined-1.bmp to joined-2.bmp."},
  };
  for (const Case& c : cases) {
    // The output folder is emptied first, so each case's file checks see only that case's files.
    for (const auto& entry : fs::directory_iterator(Output())) fs::remove(entry.path());
    ListInputs(c.inputs);
    join_.reports.texts.clear();
    join_.options.reduced = c.percent > 0;
    // Without a reduction the percent is set to 100, so a leftover value from an earlier case
    // cannot shrink anything.
    join_.options.percent = c.percent > 0 ? c.percent : 100;
    join_.largestFile = c.largestFile;
    const join::JoinResult result = join_.Run(Output(), c.vertical);
    if (c.report.empty()) {
      EXPECT_TRUE(join_.reports.texts.empty()) << c.what << ": " << join_.reports.texts[0];
    } else {
      ASSERT_EQ(join_.reports.texts.size(), 1u) << c.what;
      EXPECT_EQ(join_.reports.texts[0].rfind(c.report, 0), 0u) << join_.reports.texts[0];
    }
    EXPECT_EQ(join::ClosingMessage(result), c.message) << c.what;
    ASSERT_EQ(result.written.size(), c.files.size()) << c.what;
    for (size_t i = 0; i < c.files.size(); ++i) {
      // A single result keeps the name joined.bmp; several are numbered joined-1.bmp, joined-2.bmp
      // and so on.
      const std::string name = c.files.size() == 1 ? "joined.bmp" : "joined-" + std::to_string(i + 1) + ".bmp";
      EXPECT_EQ(result.written[i], Joined(name)) << c.what;
      EXPECT_EQ(LoadWithQt(Joined(name)).size(), c.files[i]) << c.what << ": " << name;
    }
  }
}

TEST_F(JoinJob, ReducedSizesFollowTheSliderExactly) {
  WriteBmp(In("a.bmp"), 101, 51, kRed);
  WriteBmp(In("b.bmp"), 5, 15, kBlue);
  struct Case {
    std::string input;
    int percent;
    QSize size;
  } cases[] = {{"a.bmp", 50, {50, 26}}, {"b.bmp", 10, {1, 2}}, {"a.bmp", 100, {101, 51}}};
  join_.options.reduced = true;
  for (const Case& c : cases) {
    join_.options.percent = c.percent;
    join_.list.rows = {In(c.input)};
    join_.Run(Output(), false);
    EXPECT_EQ(LoadWithQt(Joined()).size(), c.size) << c.input << " at " << c.percent;
  }
  // Reducing works on intermediates in the work folder; none of them may remain after the runs.
  ExpectNothingLeft();

  // At 100 % every pixel stays as it was.
  imaging::cDIBSection pattern;
  pattern.Create(37, 23);
  FillPattern(pattern);
  pattern.SavePicture(In("pattern.bmp"));
  // The last case left the reduction on at 100 %, so this run goes through the reducing path with
  // nothing to shrink.
  join_.list.rows = {In("pattern.bmp")};
  join_.Run(Output(), false);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(PixelInFile(Joined(), x, y), PixelOf(pattern, x, y)) << x << "," << y;
  EXPECT_TRUE(join_.reports.texts.empty());
}

TEST_F(JoinJob, ShrinkingAveragesTheArea) {
  imaging::cDIBSection stripes;  // one-pixel black and white columns become grey
  stripes.Create(40, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 40; ++x) SetPixel(stripes, x, y, x % 2 ? Rgb{255, 255, 255} : Rgb{0, 0, 0});
  stripes.SavePicture(In("stripes.bmp"));
  join_.options.reduced = true;
  join_.options.percent = 50;
  join_.list.rows = {In("stripes.bmp")};
  // At 50 % the 40 x 4 stripes become 20 x 2, and each output pixel averages one black and one
  // white column. (0 + 255) / 2 = 127.5, which is expected as 128.
  join_.Run(Output(), false);
  EXPECT_EQ(PixelInFile(Joined(), 5, 1), (Rgb{128, 128, 128}));
}

TEST_F(JoinJob, PictureFormatsAreConverted) {
  // Orientation 6 shows the stored 8 x 4 picture as 4 x 8; the black corner stored top left must
  // appear at x = 3, y = 0.
  WriteJpeg(In("turned.jpg"), 8, 4, kGreen, 6, {0, 0, 0});  // stored 8 x 4, shown turned right: 4 x 8
  WritePngWithAlpha(In("clear.png"), 3, 3, kRed, 0);
  WritePngWithAlpha(In("solid.png"), 3, 3, kRed, 255);
  WriteGif(In("pic.gif"), 3, 3, kBlue);
  WriteWithQt(In("pic.tif"), "tiff", 3, 3, kGreen);
  WriteWithQt(In("pic.webp"), "webp", 3, 3, kRed);
  join_.list.rows = {In("turned.jpg"), In("clear.png"), In("solid.png"), In("pic.gif"), In("pic.tif"), In("pic.webp")};
  join_.Run(Output(), false);
  ASSERT_TRUE(join_.reports.texts.empty()) << join_.reports.texts[0];
  // The rotated JPEG takes x 0 to 3; the five 3-pixel pictures follow at 4, 7, 10, 13 and 16, and
  // each is checked at its middle column.
  ASSERT_EQ(LoadWithQt(Joined()).size(), QSize(4 + 3 * 5, 8));
  EXPECT_TRUE(Near(PixelInFile(Joined(), 3, 0), {0, 0, 0}, 40)) << "the stored top-left corner is now top right";
  EXPECT_TRUE(Near(PixelInFile(Joined(), 0, 7), kGreen, 40));
  EXPECT_EQ(PixelInFile(Joined(), 5, 1), kBackground) << "transparent PNG";
  EXPECT_EQ(PixelInFile(Joined(), 8, 1), kRed);
  EXPECT_EQ(PixelInFile(Joined(), 11, 1), kBlue) << "GIF";
  EXPECT_EQ(PixelInFile(Joined(), 14, 1), kGreen) << "TIFF";
  // JPEG gets a tolerance of 40 and WebP one of 3, as both are lossy; the lossless formats must
  // match exactly.
  EXPECT_TRUE(Near(PixelInFile(Joined(), 17, 1), kRed, 3)) << "WebP";
  ExpectNothingLeft();
}

TEST_F(JoinJob, PathsWithSpacesAndOtherLettersAndTheSameNameTwice) {
  const std::string odd = Input() + "/mit Leerzeichen/äöü 写真";
  fs::create_directories(odd);
  fs::create_directories(In("other"));
  WriteBmp(odd + "/bild 1.bmp", 2, 2, kRed);
  WriteJpeg(odd + "/a.b.c.jpg", 2, 2, kGreen, 1, kGreen);
  WriteBmp(In("other") + "/bild 1.bmp", 2, 2, kBlue);
  // Both files named bild 1.bmp, from different folders, are listed; each 2-pixel picture lands at
  // x 0, 2 and 4.
  join_.list.rows = {odd + "/bild 1.bmp", odd + "/a.b.c.jpg", In("other") + "/bild 1.bmp"};
  join_.Run(Output(), false);
  ASSERT_TRUE(join_.reports.texts.empty()) << join_.reports.texts[0];
  EXPECT_EQ(PixelInFile(Joined(), 0, 0), kRed);
  EXPECT_TRUE(Near(PixelInFile(Joined(), 2, 0), kGreen, 8));
  EXPECT_EQ(PixelInFile(Joined(), 4, 0), kBlue) << "each of the two is placed with its own picture";
  // The progress text shows only the file name, not its folder, so the two bild 1.bmp rows read
  // alike.
  EXPECT_EQ(join_.progress.texts, (std::vector<std::string>{"Processing: bild 1.bmp", "Processing: a.b.c.jpg",
                                                            "Processing: bild 1.bmp"}));
  EXPECT_EQ(join_.progress.values.size(), 3u);
  // One value is reported per row: 100 / 3 after the first, and exactly 100 after the last.
  EXPECT_NEAR(join_.progress.values[0], 100.0 / 3, 1e-9);
  EXPECT_EQ(join_.progress.values[2], 100);
  EXPECT_GT(join_.pump.rounds, 3) << "the window gets its events during the join";
}

TEST_F(JoinJob, BadInputsAreReportedAndTheRestIsJoined) {
  WriteBmp(In("first.bmp"), 10, 5, kRed);
  WriteBmp(In("last.bmp"), 7, 5, kBlue);
  const std::string text = "this is not a picture";
  WriteFileBytes(In("text.jpg"), Bytes(text.begin(), text.end()));
  WriteBmp(In("cut.bmp"), 50, 50, kGreen);
  Bytes cut = ReadFileBytes(In("cut.bmp"));
  cut.resize(cut.size() / 2);
  WriteFileBytes(In("cut.bmp"), cut);
  Bytes huge = MakeBmp({.width = 2000000000, .height = 2000000000, .pixels = Bytes(64, 1)});
  WriteFileBytes(In("huge.bmp"), huge);
  // The empty string stands for a row with no text. huge.bmp declares 2000000000 x 2000000000
  // pixels but holds only 64 bytes of pixels.
  join_.list.rows = {In("first.bmp"), In("missing.bmp"), In("text.jpg"), In("cut.bmp"), "", In("huge.bmp"), In("last.bmp")};
  join_.Run(Output(), false);

  // One report for each bad file, naming it and saying why: what the headers show first, then
  // what only the pixels do.
  const std::vector<std::string> expected = {"missing.bmp: File not found", "text.jpg: not a picture format",
                                             "File not found\r\n" /* a row without text */,
                                             "huge.bmp: the picture is too large", "cut.bmp: a damaged picture"};
  // cut.bmp comes before huge.bmp in the list but is reported last, because a truncated file shows
  // only when its pixels are read.
  ASSERT_EQ(join_.reports.texts.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string& report = join_.reports.texts[i];
    EXPECT_EQ(report.rfind(expected[i], 0), 0u) << report;
    // Each report also carries where in the join it was raised, after the reason.
    EXPECT_NE(report.find("in Tilvane2021/08/31.modJoinImages.JoinImages at line "), std::string::npos) << report;
  }
  ExpectNothingLeft();
  const QImage joined = LoadWithQt(Joined());
  // Only first.bmp (10) and last.bmp (7) are placed: 17 x 5, with blue starting at x = 10.
  EXPECT_EQ(joined.size(), QSize(17, 5)) << "the good pictures, and nothing for the bad ones";
  EXPECT_EQ(PixelInFile(Joined(), 10, 0), kBlue);
}

TEST_F(JoinJob, AnOutputThatCannotBeWrittenIsReportedAndLeavesNoFile) {
  WriteBmp(In("a.bmp"), 3, 3, kRed);
  join_.list.rows = {In("a.bmp")};
  fs::create_directories(Joined());  // "joined.bmp" is a folder: the file cannot be made
  join_.Run(Output(), false);
  ASSERT_EQ(join_.reports.texts.size(), 1u);
  // The report starts with the output path and the system's message for it, followed by a line
  // break.
  EXPECT_EQ(join_.reports.texts[0].rfind(Joined() + ": Is a directory\r\n", 0), 0u) << join_.reports.texts[0];
  EXPECT_TRUE(fs::is_directory(Joined()));
  ExpectNothingLeft();

  join_.reports.texts.clear();
  join_.Run("/proc", false);  // not writable, even for root
  EXPECT_EQ(join_.reports.texts.size(), 1u);
  // No output may be created in an unwritable folder, and exactly one report must be made for it.
  EXPECT_FALSE(fs::exists("/proc/joined.bmp"));
}

// The size options are read for every row: a change applies to the rows still to come. Stacked,
// the first picture is drawn before the change, and drawn again where the narrower part puts it.
TEST_F(JoinJob, OptionsChangedDuringTheJoinApplyToTheRowsStillToCome) {
  WriteBmp(In("a.bmp"), 20, 10, kRed);
  WriteBmp(In("wide.bmp"), 40, 10, kBlue);
  // The second row's progress text comes before its size is read: switch to half size then.
  struct SwitchingProgress : RecordingProgress {
    Options* options = nullptr;
    void SetText(const std::string& text) override {
      RecordingProgress::SetText(text);
      // The switch happens at the second progress text, which comes before the second row's size
      // is read. Only the second picture is halved.
      if (texts.size() == 2) options->reduced = true, options->percent = 50;
    }
  };
  struct Case {
    bool vertical;
    std::vector<std::string> inputs;
    QSize size;
  } cases[] = {{false, {"a.bmp", "a.bmp"}, {30, 10}}, {true, {"a.bmp", "wide.bmp"}, {20, 15}}};
  for (const Case& c : cases) {
    ListInputs(c.inputs);
    join_.options.reduced = false, join_.options.percent = 100;
    SwitchingProgress progress;
    progress.options = &join_.options;
    // The services are built here instead of with the harness, so that the switching progress
    // display is used in place of the recording one.
    join::JoinServices services{join_.list, join_.options, progress, join_.reports, join_.pump};
    join::JoinRequest request;
    request.output = Joined();
    request.vertical = c.vertical;
    join::JoinImages(request, services);
    EXPECT_EQ(LoadWithQt(Joined()).size(), c.size) << "stacked: " << c.vertical;
    if (c.vertical) {
      EXPECT_EQ(PixelInFile(Joined(), 19, 0), kRed);
      EXPECT_EQ(PixelInFile(Joined(), 19, 14), kBlue);
    }
  }
}

TEST_F(JoinJob, InputsAreNeverChanged) {
  WriteBmp(In("eight.bmp"), 6, 4, kRed, 8);  // rewritten to 24 bits in the work folder, not here
  WriteJpeg(In("photo.jpg"), 6, 4, kGreen);
  const Bytes eight = ReadFileBytes(In("eight.bmp")), photo = ReadFileBytes(In("photo.jpg"));
  // eight.bmp is listed twice, so a copy rewritten on the first use must not alter the file used
  // on the second. The width is 6 * 3 = 18.
  join_.list.rows = {In("eight.bmp"), In("photo.jpg"), In("eight.bmp")};
  join_.Run(Output(), false);
  EXPECT_EQ(ReadFileBytes(In("eight.bmp")), eight);
  EXPECT_EQ(ReadFileBytes(In("photo.jpg")), photo);
  EXPECT_EQ(LoadWithQt(Joined()).width(), 18);
  EXPECT_TRUE(join_.reports.texts.empty());
}

// An input whose name is that of a reduced intermediate ("001.bmp") is not mixed up with it.
TEST_F(JoinJob, AnInputNamedLikeAnIntermediate) {
  WriteBmp(In("first.bmp"), 8, 8, kRed);
  WriteBmp(In("001.bmp"), 8, 8, kBlue);
  join_.options.reduced = true;
  join_.options.percent = 50;
  join_.list.rows = {In("first.bmp"), In("001.bmp")};
  // At 50 % both pictures are 4 x 4: red must fill x 0 to 3 and blue x 4 to 7, so the reduced
  // intermediate of the first picture cannot be mistaken for the input 001.bmp.
  join_.Run(Output(), false);
  EXPECT_EQ(PixelInFile(Joined(), 1, 1), kRed);
  EXPECT_EQ(PixelInFile(Joined(), 5, 1), kBlue);
}

TEST_F(JoinJob, AnInputReachedThroughARelativeLink) {
  WriteBmp(In("real.bmp"), 3, 2, kBlue);
  // The link's target is relative, so it resolves against the link's folder and not the working
  // directory. The link must still be a link afterwards.
  fs::create_symlink("real.bmp", In("link.bmp"));
  join_.list.rows = {In("link.bmp")};
  join_.Run(Output(), false);
  ASSERT_TRUE(join_.reports.texts.empty()) << join_.reports.texts[0];
  EXPECT_EQ(PixelInFile(Joined(), 2, 1), kBlue);
  EXPECT_TRUE(fs::is_symlink(In("link.bmp")));
}

// A picture that reducing leaves no pixel of is reported by name, and the join goes on without it:
// it takes no room.
TEST_F(JoinJob, AReductionToNothing) {
  WriteBmp(In("thin.bmp"), 1, 30, kRed);   // at 10 %: 0 x 3
  WriteBmp(In("small.bmp"), 5, 5, kBlue);  // at 10 %: 1 x 1
  join_.options.reduced = true;
  join_.options.percent = 10;
  join_.list.rows = {In("thin.bmp"), In("small.bmp")};
  const join::JoinResult result = join_.Run(Output(), false);
  ASSERT_EQ(join_.reports.texts.size(), 1u);
  // thin.bmp is 1 wide, and 10 % of it is 0, so it is reported; small.bmp becomes 1 x 1 and is the
  // whole result.
  EXPECT_EQ(join_.reports.texts[0].rfind("thin.bmp: nothing is left of it at 10 %\r\n", 0), 0u) << join_.reports.texts[0];
  EXPECT_EQ(result.written, std::vector<std::string>{Joined()});
  EXPECT_EQ(LoadWithQt(Joined()).size(), QSize(1, 1));
  EXPECT_EQ(PixelInFile(Joined(), 0, 0), kBlue);
}

// A join holds no file of a picture open once it has read a band of it: far more pictures than
// the process may have files open are joined (composed, so each is read, not copied).
TEST_F(JoinJob, MorePicturesThanOpenFiles) {
  WriteBmp(In("tiny.bmp"), 4, 3, kBlue);
  join_.list.rows.assign(120, In("tiny.bmp"));
  join_.margin = 1;
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit few = before;
  few.rlim_cur = 48;
  // 48 open files is far below the 120 rows, so the join fails if it keeps a file open for each
  // picture.
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  const join::JoinResult result = join_.Run(Output(), false);
  // The limit is restored before any assertion, so an ASSERT that returns early cannot leave the
  // test process with the lowered limit.
  setrlimit(RLIMIT_NOFILE, &before);
  EXPECT_TRUE(join_.reports.texts.empty()) << join_.reports.texts[0];
  ASSERT_EQ(result.written, std::vector<std::string>{Joined()});
  // 120 pictures of 4 make 480, plus a 1-pixel margin on each side: 482 x 5. The last picture
  // starts at 1 + 119 * 4 = 477.
  EXPECT_EQ(LoadWithQt(Joined()).size(), QSize(120 * 4 + 2, 5));
  EXPECT_EQ(PixelInFile(Joined(), 1 + 119 * 4, 1), kBlue);
}
