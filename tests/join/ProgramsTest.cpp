// The two programs of the join, run as a user runs them.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QImage>
#include <filesystem>

#include "JoinFixtures.h"

using namespace join_testing;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kConvert = PW_CONVERTER_PATH;
const std::string kCli = PW_CLI_PATH;

}  // namespace

TEST(Converter, WritesAPlain24BitBmpBesideItsInput) {
  TempDir dir;
  WriteJpeg(dir.File("photo.jpg"), 5, 4, {10, 200, 30});
  WriteBmp(dir.File("eight.bmp"), 5, 4, {255, 0, 0}, 8);
  WriteBmp(dir.File("plain.bmp"), 5, 4, {0, 0, 255}, 24);
  WriteBmp(dir.File("named.dib"), 5, 4, {0, 0, 255}, 4);
  const Bytes eight = ReadFileBytes(dir.File("eight.bmp")), plain = ReadFileBytes(dir.File("plain.bmp"));
  // The inode is kept as well as the bytes, because identical bytes alone would not show that
  // plain.bmp was left alone: a copy written anew and renamed over it would have the same bytes
  // but another inode.
  struct stat before {};
  ::stat(dir.File("plain.bmp").c_str(), &before);

  for (const char* name : {"photo.jpg", "eight.bmp", "plain.bmp", "named.dib"}) {
    // Each input is converted beside itself under its stem with a .bmp extension, so photo.jpg
    // gives photo.bmp and named.dib gives named.bmp.
    const Outcome run = RunProgram(kConvert + " -out bmp " + Quoted(dir.File(name)), dir);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
  }
  EXPECT_EQ(BitsPerPixelOf(dir.File("photo.bmp")), 24);
  // named.dib was written at 4 bits per pixel and comes out at 24, so the converter goes by the
  // file's content and the bits it needs, not by the extension.
  EXPECT_EQ(BitsPerPixelOf(dir.File("named.bmp")), 24) << "a BMP under another name is written out";
  // A BMP that the picture loader reads is left as it is.
  EXPECT_EQ(ReadFileBytes(dir.File("eight.bmp")), eight);
  EXPECT_EQ(ReadFileBytes(dir.File("plain.bmp")), plain);
  struct stat after {};
  ::stat(dir.File("plain.bmp").c_str(), &after);
  // The same inode after the runs means plain.bmp was never replaced, not even by a file of the
  // same bytes.
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// Each bad input must end with status 1, exactly one line on the error output, no stem.bmp and no
// temporary left behind. The inputs are text under a .jpg name, a JPEG cut to its first 40 bytes,
// a PNG missing its last 30 bytes, two files of little more than a header, and a file that does
// not exist.
TEST(Converter, BadInputFailsWithOneLineAndLeavesNoFile) {
  TempDir dir;
  const std::string text = "hello";
  WriteFileBytes(dir.File("text.jpg"), Bytes(text.begin(), text.end()));
  WriteJpeg(dir.File("cut.jpg"), 64, 64, {1, 2, 3});
  Bytes cut = ReadFileBytes(dir.File("cut.jpg"));
  cut.resize(40);
  WriteFileBytes(dir.File("cut.jpg"), cut);
  WritePngWithAlpha(dir.File("cut.png"), 64, 64, {1, 2, 3}, 255);
  Bytes png = ReadFileBytes(dir.File("cut.png"));
  png.resize(png.size() - 30);
  WriteFileBytes(dir.File("cut.png"), png);
  Bytes huge = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 8, 2, 0, 0, 0, 0, 0, 0, 0};
  WriteFileBytes(dir.File("huge.png"), huge);
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  WriteFileBytes(dir.File("huge.gif"), gif);
  for (const char* name : {"text.jpg", "cut.jpg", "cut.png", "huge.png", "huge.gif", "missing.tif"}) {
    const Outcome run = RunProgram(kConvert + " -out bmp " + Quoted(dir.File(name)), dir);
    EXPECT_EQ(run.status, 1) << name;
    // Counting newlines proves the error is a single line, however deep the failure was.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << name << ": " << run.err;
    const std::string stem = fs::path(name).stem().string();
    EXPECT_FALSE(fs::exists(dir.File(stem + ".bmp"))) << name;
  }
  // The converter's temporaries carry ".bmp." in their names, so any such name left in the folder
  // is a temporary that was not removed after a failure.
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().string().find(".bmp."), std::string::npos) << "a temporary left: " << entry.path();
  }
  // An output format other than bmp is a usage error (status 2), which tells it apart from a bad
  // picture (status 1).
  EXPECT_EQ(RunProgram(kConvert + " -out png x", dir).status, 2);
}

TEST(CommandLine, JoinsRefusesAndReports) {
  TempDir dir;
  fs::create_directories(dir.File("out"));
  WriteBmp(dir.File("a.bmp"), 4, 2, {255, 0, 0});
  WriteBmp(dir.File("b.bmp"), 2, 3, {0, 0, 255});
  const ScopedEnvironment temp("TEMP", dir.Path().string());

  // Stacked, a 4x2 and a 2x3 picture give a result as wide as the widest (4) and as tall as both
  // together (2 + 3 = 5). The Processing lines go to the error output and only Done. goes to the
  // standard output.
  Outcome run = RunProgram(kCli + " --vertical --output " + Quoted(dir.File("out")) + " " +
                               Quoted(dir.File("a.bmp")) + " " + Quoted(dir.File("b.bmp")), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Done.\n");
  EXPECT_EQ(run.err, "Processing: a.bmp\nProcessing: b.bmp\n");
  EXPECT_EQ(LoadWithQt(dir.File("out/joined.bmp")).size(), QSize(4, 5));

  // Reducing by 50 halves both sides of the 4x2 picture, giving 2x1.
  run = RunProgram(kCli + " --reduce 50 --output " + Quoted(dir.File("out")) + " " + Quoted(dir.File("a.bmp")), dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(LoadWithQt(dir.File("out/joined.bmp")).size(), QSize(2, 1));

  run = RunProgram(kCli + " --reduction auto --output " + Quoted(dir.File("out")) + " " + Quoted(dir.File("a.bmp")), dir);
  EXPECT_EQ(run.status, 0);

  // A missing input ends with status 1 and an error report that names it, yet the standard output
  // still says Done.
  run = RunProgram(kCli + " --output " + Quoted(dir.File("out")) + " " + Quoted(dir.File("a.bmp")) + " " +
                       Quoted(dir.File("nothing.bmp")), dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Application Error: nothing.bmp: File not found\nin Tilvane2021/08/31.modJoinImages.JoinImages at line"),
            std::string::npos) << run.err;
  EXPECT_EQ(run.out, "Done.\n");

  // Each of these is refused with status 2. An output that names a file instead of a folder gets
  // the same message as a folder that does not exist.
  struct Refusal {
    std::string arguments, message;
  } refusals[] = {{"", "No files added.\n"},
                  {"--output " + Quoted(dir.File("nowhere")) + " x.bmp",
                   "Folder does not exist. Please select another folder.\n"},
                  {"--output " + Quoted(dir.File("a.bmp")) + " x.bmp",
                   "Folder does not exist. Please select another folder.\n"}};
  for (const Refusal& r : refusals) {
    run = RunProgram(kCli + " " + r.arguments, dir);
    EXPECT_EQ(run.status, 2) << r.arguments;
    EXPECT_EQ(run.err, r.message);
  }
  // The values 0 and 101 both fall outside what --reduce accepts, so together they check both ends
  // of its range.
  for (const char* wrong : {"--reduce 0 a.bmp", "--reduce 101 a.bmp", "--reduce x a.bmp", "--reduction some a.bmp",
                            "--frobnicate a.bmp"}) {
    EXPECT_EQ(RunProgram(kCli + " " + wrong, dir).status, 2) << wrong;
  }
  // The intake of the command line: a folder walked by extension, mixed with files, in order.
  fs::create_directories(dir.File("tree/inner"));
  // The walk takes only *.bmp by default, so skip.jpg is not processed. Files named on the command
  // line come first, then the folder's own files, then those of its inner folder.
  WriteBmp(dir.File("tree/inner/c.bmp"), 1, 1, {0, 255, 0});
  WriteBmp(dir.File("tree/b.bmp"), 1, 1, {0, 255, 0});
  WriteJpeg(dir.File("tree/skip.jpg"), 1, 1, {0, 255, 0});
  run = RunProgram(kCli + " --output " + Quoted(dir.File("out")) + " " + Quoted(dir.File("a.bmp")) + " --folder " +
                       Quoted(dir.File("tree")), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Processing: a.bmp\nProcessing: b.bmp\nProcessing: c.bmp\n");
  // The asterisk is quoted so that the shell passes it on instead of expanding it. With it, the
  // jpg is taken too, in the same walking order.
  run = RunProgram(kCli + " --extension '*' --output " + Quoted(dir.File("out")) + " --folder " + Quoted(dir.File("tree")), dir);
  EXPECT_EQ(run.err, "Processing: b.bmp\nProcessing: skip.jpg\nProcessing: c.bmp\n");
  run = RunProgram(kCli + " --samples --output " + Quoted(dir.File("out")), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  // At least ten Processing lines show that the samples were found and joined.
  EXPECT_GE(std::count(run.err.begin(), run.err.end(), '\n'), 10) << "the dozen samples beside the program";

  run = RunProgram(kCli + " --help", dir);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("--vertical"), std::string::npos);
}

// The result in every format: the same pixels (JPEG and lossy WebP nearly), the size, and PNG and
// TIFF keeping an indexed result indexed; -o names the result and its extension the format; BMP
// through -o is the very file the output folder gets.
TEST(CommandLine, ResultsInOtherFormats) {
  TempDir dir;
  const ScopedEnvironment temp("TEMP", dir.Path().string());
  // Side by side, the 24x16 red picture and a 20x8 second picture make a 44x16 result. The second
  // picture lies at x 24 to 43 and y 0 to 7, so (8, 8) is red, (34, 4) is the second picture and
  // (34, 13) is background below it.
  WriteBmp(dir.File("red.bmp"), 24, 16, {255, 0, 0}, 8);
  WriteBmp(dir.File("blue.bmp"), 20, 8, {0, 0, 255}, 8);
  WriteBmp(dir.File("green.bmp"), 20, 8, {0, 255, 0}, 24);
  // An 8-bit result of fixed-table colours gives the background its nearest table colour.
  const QRgb white = qRgb(255, 255, 255), grey = qRgb(240, 240, 240);
  struct Case {
    std::string options, result;
    std::string second;
    int tolerance;
    bool indexed;
    // The background is white when the result stays indexed, because 240 grey is not in the fixed
    // table and its nearest entry there is white. Otherwise it is 240 grey.
    QRgb background;
  } cases[] = {
      {"--format png", "joined.png", "blue.bmp", 0, true, white},
      {"-o " + Quoted(dir.File("out/indexed.tif")), "indexed.tif", "blue.bmp", 0, true, white},
      {"--format tiff", "joined.tif", "green.bmp", 0, false, grey},
      {"-o " + Quoted(dir.File("out/photo.jpg")) + " --quality 95", "photo.jpg", "green.bmp", 40, false, grey},
      {"--format webp --quality 100", "joined.webp", "green.bmp", 0, false, grey},
      {"--format webp", "joined.webp", "green.bmp", 40, false, grey},
  };
  fs::create_directories(dir.File("out"));
  for (const Case& c : cases) {
    // Since -o sets the folder as well as the name, adding --output beside it would be refused;
    // that case is among the wrong ones below.
    const bool named = c.options.starts_with("-o ");  // -o names the folder too: no --output beside it
    const std::string folder = named ? "" : " --output " + Quoted(dir.File("out"));
    const Outcome run = RunProgram(kCli + folder + " " + c.options + " " + Quoted(dir.File("red.bmp")) + " " +
                                       Quoted(dir.File(c.second)), dir);
    ASSERT_EQ(run.status, 0) << c.options << ": " << run.err;
    const QImage picture(QString::fromStdString(dir.File("out/" + c.result)));  // by its own format's reader
    ASSERT_EQ(picture.size(), QSize(44, 16)) << c.options;
    // The tolerance is the sum of the three channel differences: 0 demands exact pixels, and 40
    // allows for JPEG and lossy WebP.
    auto near = [&](int x, int y, QRgb want) {
      const QRgb got = picture.pixel(x, y);
      return std::abs(qRed(got) - qRed(want)) + std::abs(qGreen(got) - qGreen(want)) + std::abs(qBlue(got) - qBlue(want)) <=
             c.tolerance;
    };
    EXPECT_TRUE(near(8, 8, qRgb(255, 0, 0))) << c.options;
    EXPECT_TRUE(near(34, 4, c.second == "blue.bmp" ? qRgb(0, 0, 255) : qRgb(0, 255, 0))) << c.options;
    EXPECT_TRUE(near(34, 13, c.background)) << c.options << ": the background";
    // Only PNG and TIFF made from the 8-bit inputs are expected to stay indexed, as Indexed8 or
    // Mono; green.bmp is 24-bit, so its results are not.
    EXPECT_EQ(picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Mono, c.indexed)
        << c.options << ": format " << picture.format();
  }
  // BMP through -o is byte for byte what the output folder gets.
  RunProgram(kCli + " --output " + Quoted(dir.File("out")) + " " + Quoted(dir.File("red.bmp")), dir);
  // The exit statuses are not checked here; the byte comparison below fails if either run wrote
  // nothing.
  RunProgram(kCli + " -o " + Quoted(dir.File("out/named.bmp")) + " " + Quoted(dir.File("red.bmp")), dir);
  EXPECT_EQ(ReadFileBytes(dir.File("out/joined.bmp")), ReadFileBytes(dir.File("out/named.bmp")));
  // These are a format the result cannot take, quality 0 and 101 outside its range, -o with no
  // name, an unknown extension, and -o together with --output.
  for (const char* wrong : {"--format gif a.bmp", "--quality 0 a.bmp", "--quality 101 a.bmp", "-o", "-o res.xyz a.bmp",
                            "-o res.png --output . a.bmp"}) {
    EXPECT_EQ(RunProgram(kCli + " " + wrong, dir).status, 2) << wrong;
  }
}

// The arrangement options, each with the size it gives and the pixels at its edges and gaps,
// with the combinations that interact: gap and the side-by-side split, alignment and margin, the
// background and transparency.
TEST(CommandLine, ArrangementOptions) {
  TempDir dir;
  const ScopedEnvironment temp("TEMP", dir.Path().string());
  WriteBmp(dir.File("red.bmp"), 4, 2, {255, 0, 0});
  WriteBmp(dir.File("blue.bmp"), 2, 4, {0, 0, 255});
  WriteBmp(dir.File("wide.bmp"), 8000, 1, {0, 255, 0});
  WritePngWithAlpha(dir.File("clear.png"), 3, 3, {10, 20, 30}, 0);
  // Unlike the 240 grey, magenta and white appear only where an option asks for them.
  const Rgb red{255, 0, 0}, blue{0, 0, 255}, grey{240, 240, 240}, white{255, 255, 255}, magenta{255, 0, 255};
  struct Pixel {
    int x, y;
    Rgb colour;
  };
  struct Case {
    const char* what;
    std::string options;
    std::vector<std::string> inputs;
    std::vector<QSize> files;
    std::vector<Pixel> pixels;  // in the first file
  } cases[] = {
      {"a gap side by side", "--gap 3", {"red.bmp", "blue.bmp"}, {{9, 4}},
       {{3, 0, red}, {4, 0, grey}, {6, 0, grey}, {7, 3, blue}, {0, 3, grey}}},
      {"aligned to the end", "--align end", {"red.bmp", "blue.bmp"}, {{6, 4}}, {{0, 3, red}, {0, 1, grey}, {4, 0, blue}}},
      {"centred", "--align center", {"red.bmp", "blue.bmp"}, {{6, 4}}, {{0, 1, red}, {0, 2, red}, {0, 0, grey}, {0, 3, grey}}},
      {"a margin on white, stacked", "--vertical --margin 2 --background white", {"red.bmp", "blue.bmp"}, {{8, 10}},
       {{0, 0, white}, {2, 2, red}, {5, 3, red}, {6, 2, white}, {2, 4, blue}, {4, 5, white}, {7, 9, white}}},
      {"stacked, aligned to the end, with a gap", "--vertical --align end --gap 1", {"red.bmp", "blue.bmp"}, {{4, 7}},
       {{0, 0, red}, {0, 2, grey}, {2, 3, blue}, {0, 3, grey}, {3, 6, blue}}},
      {"a gap that passes the width limit splits", "--gap 400", {"wide.bmp", "wide.bmp"}, {{8000, 1}, {8000, 1}}, {}},
      {"a gap within the width limit", "--gap 300", {"wide.bmp", "wide.bmp"}, {{16300, 1}}, {{8000, 0, grey}, {8299, 0, grey}}},
      {"transparency shows the background", "--background '#ff00ff'", {"clear.png"}, {{3, 3}}, {{1, 1, magenta}}},
      {"fitted to the widest, stacked", "--vertical --fit", {"red.bmp", "blue.bmp"}, {{4, 10}},
       {{3, 1, red}, {0, 2, blue}, {3, 9, blue}}},
      {"fitted to the smallest, side by side", "--fit smallest", {"red.bmp", "blue.bmp"}, {{5, 2}},
       {{3, 1, red}, {4, 0, blue}, {4, 1, blue}}},
      {"fitted, then reduced", "--vertical --fit --reduce 50", {"red.bmp", "blue.bmp"}, {{2, 5}}, {{1, 0, red}, {1, 4, blue}}},
      {"a grid of two columns", "--columns 2", {"red.bmp", "blue.bmp", "red.bmp", "blue.bmp"}, {{6, 8}},
       {{3, 1, red}, {0, 3, grey}, {4, 0, blue}, {5, 3, blue}, {0, 4, red}, {0, 7, grey}, {5, 7, blue}}},
      {"a grid, centred in its cells, with a gap", "--columns 2 --align center --gap 1", {"red.bmp", "blue.bmp"},
       {{7, 4}}, {{0, 0, grey}, {0, 1, red}, {3, 2, red}, {0, 3, grey}, {4, 0, grey}, {5, 0, blue}, {6, 3, blue}}},
      {"a grid wider than the limit goes on in a new part", "--columns 3", {"wide.bmp", "wide.bmp", "wide.bmp"},
       {{16000, 1}, {8000, 1}}, {}},
      {"fitted and centred with a gap", "--fit --align center --gap 2", {"red.bmp", "blue.bmp"}, {{12, 4}},
       {{0, 0, red}, {7, 3, red}, {8, 0, grey}, {9, 3, grey}, {10, 0, blue}, {11, 3, blue}}},
  };
  for (const Case& c : cases) {
    // Each case's index, taken from its place in the array, gives it its own folder, so no case
    // reads a file that an earlier case wrote.
    const std::string out = dir.File(std::string("out-") + std::to_string(&c - cases));
    fs::create_directories(out);
    std::string command = kCli + " --output " + Quoted(out) + " " + c.options;
    for (const std::string& input : c.inputs) command += " " + Quoted(dir.File(input));
    const Outcome run = RunProgram(command, dir);
    ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
    std::vector<std::string> names;
    // A single result is named joined.bmp. When a join is split, the parts are numbered from 1, as
    // joined-1.bmp, joined-2.bmp and so on.
    if (c.files.size() == 1) names = {"joined.bmp"};
    for (size_t i = 0; c.files.size() > 1 && i < c.files.size(); ++i) names.push_back("joined-" + std::to_string(i + 1) + ".bmp");
    for (size_t i = 0; i < names.size(); ++i) {
      // The 8000-wide cases check the split by size alone: 8000 + 300 + 8000 = 16300 fits in one
      // file, 8000 + 400 + 8000 = 16400 does not, and three in a grid (24000) go on 16000 then
      // 8000.
      EXPECT_EQ(LoadWithQt(out + "/" + names[i]).size(), c.files[i]) << c.what << ": " << names[i];
    }
    // The pixels follow from the sizes. Fitted to the widest and stacked, blue 2x4 becomes 4x8
    // under red 4x2, giving 4x10. With the default fit side by side, red becomes 8x4 and, with a
    // gap of 2 before blue, the result is 12x4.
    for (const Pixel& p : c.pixels) {
      EXPECT_EQ(PixelInFile(out + "/" + names[0], p.x, p.y), p.colour) << c.what << " at " << p.x << "," << p.y;
    }
  }
  // Each is refused with status 2: an alignment name the option does not accept, a negative gap, a
  // margin that is no number, and an unknown colour.
  for (const char* wrong : {"--align middle a.bmp", "--gap -1 a.bmp", "--margin x a.bmp", "--background nocolour a.bmp"}) {
    EXPECT_EQ(RunProgram(kCli + " " + wrong, dir).status, 2) << wrong;
  }
}
