// The command line of pictoweave-cli, parsed in-process: what each option puts into the request,
// what is refused and with which words, and the list's items in the order given.

#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"

namespace cli {
// Lets gtest print a ListItem in failure messages as its kind's number, a colon, then its text.
void PrintTo(const ListItem& item, std::ostream* out) { *out << int(item.kind) << ":" << item.text; }
}  // namespace cli

using cli::CommandLine;
using cli::ListItem;
using Arguments = std::vector<std::string>;

namespace {

// Supplies the program name that the parser expects as argv[0]. The argv pointers point into
// arguments, which lives until ParseArguments returns.
CommandLine Parse(Arguments arguments) {
  arguments.insert(arguments.begin(), "pictoweave-cli");
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return cli::ParseArguments(static_cast<int>(argv.size()), argv.data());
}

// Every field of the request, so that a case shows all it changed and nothing else.
std::string Described(const join::JoinRequest& r) {
  std::ostringstream text;
  // An absent reduction is printed as -1. Comparing these texts shows every field that differs in
  // one failure message.
  text << "output=" << r.output << " vertical=" << r.vertical << " reduced=" << r.reduced << " percent=" << r.percent
       << " reduction=" << (r.reduction ? int(*r.reduction) : -1) << " maxPixels=" << r.maxPixels
       << " format=" << int(r.format) << " quality=" << r.quality << " align=" << int(r.align) << " gap=" << r.gap
       << " margin=" << r.margin << " background=" << int(r.background.red) << "," << int(r.background.green) << ","
       << int(r.background.blue) << " fit=" << int(r.fit) << " columns=" << r.columns << " fixed=" << r.optionsFixed;
  return text.str();
}

}  // namespace

// Each case starts from a default JoinRequest and sets only what its options should change.
// --output "out/" gives "out/joined.png" without a doubled slash. The -o file's extension picks
// the format without regard to case, so ".JPG" gives Jpeg. Names without a usable extension, such
// as "png", ".tif" or "res.", keep the default format. An explicit --format decides the format in
// either order: "--format png -o res.xyz" gives Png, and "-o res.png --format bmp" keeps the
// default. A repeated --align keeps the last value.
TEST(CommandLine, EachOptionFillsItsPartOfTheRequest) {
  using join::JoinRequest;
  using Format = converter::OutputFormat;
  struct Case {
    Arguments arguments;
    std::string folder;
    void (*expect)(JoinRequest&);
  } cases[] = {
      {{}, ".", [](JoinRequest& r) { r.output = "./joined.bmp"; }},
      {{"--vertical"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.vertical = true; }},
      {{"--reduce", "1"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.reduced = true, r.percent = 1; }},
      {{"--reduce", "100"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.reduced = true, r.percent = 100; }},
      {{"--max-pixels", "9223372036854775807"}, ".",
       [](JoinRequest& r) { r.output = "./joined.bmp", r.maxPixels = INT64_MAX; }},
      {{"--output", "out"}, "out", [](JoinRequest& r) { r.output = "out/joined.bmp"; }},
      {{"--output", "/"}, "/", [](JoinRequest& r) { r.output = "/joined.bmp"; }},
      {{"--output", "out/", "--format", "PNG"}, "out/", [](JoinRequest& r) { r.output = "out/joined.png", r.format = Format::Png; }},
      {{"--format", "jpeg", "--quality", "1"}, ".",
       [](JoinRequest& r) { r.output = "./joined.jpg", r.format = Format::Jpeg, r.quality = 1; }},
      {{"--format", "tiff"}, ".", [](JoinRequest& r) { r.output = "./joined.tif", r.format = Format::Tiff; }},
      {{"-o", "dir/photo.JPG"}, "dir", [](JoinRequest& r) { r.output = "dir/photo.JPG", r.format = Format::Jpeg; }},
      {{"-o", "/r.webp"}, "/", [](JoinRequest& r) { r.output = "/r.webp", r.format = Format::Webp; }},
      {{"-o", "a/b/result"}, "a/b", [](JoinRequest& r) { r.output = "a/b/result"; }},
      {{"-o", "png"}, ".", [](JoinRequest& r) { r.output = "png"; }},
      {{"-o", ".tif"}, ".", [](JoinRequest& r) { r.output = ".tif"; }},
      {{"-o", "out.d/res."}, "out.d", [](JoinRequest& r) { r.output = "out.d/res."; }},
      {{"--format", "png", "-o", "res.xyz"}, ".", [](JoinRequest& r) { r.output = "res.xyz", r.format = Format::Png; }},
      {{"-o", "res.png", "--format", "bmp"}, ".", [](JoinRequest& r) { r.output = "res.png"; }},
      {{"--align", "centre"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.align = join::Align::Center; }},
      {{"--align", "center", "--align", "end"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.align = join::Align::End; }},
      {{"--gap", "0", "--margin", "16383"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.margin = 16383; }},
      {{"--gap", "007"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.gap = 7; }},
      {{"--columns", "1"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.columns = 1; }},
      {{"--fit"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.fit = join::Fit::Largest; }},
      {{"--fit", "largest"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.fit = join::Fit::Largest; }},
      {{"--fit", "smallest"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.fit = join::Fit::Smallest; }},
      {{"--background", "navy"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.background = {0, 0, 128}; }},
      {{"--background", "#102030"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.background = {16, 32, 48}; }},
      {{"--reduction", "none"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.reduction = imaging::ReductionNone; }},
      {{"--reduction", "diffuse"}, ".",
       [](JoinRequest& r) { r.output = "./joined.bmp", r.reduction = imaging::ReductionDiffuse; }},
      {{"--reduction", "auto"}, ".", [](JoinRequest& r) { r.output = "./joined.bmp", r.reduction = imaging::ReductionAuto; }},
  };
  for (const Case& c : cases) {
    Arguments arguments = c.arguments;
    // Adds one file so the list is never empty.
    arguments.push_back("a.bmp");
    const CommandLine line = Parse(arguments);
    const std::string what = testing::PrintToString(c.arguments);
    // ASSERT ends the whole test at the first case that does not parse as a join, because later
    // checks would be meaningless.
    ASSERT_EQ(line.action, CommandLine::Action::Join) << what << ": " << line.problem;
    JoinRequest expected;
    expected.optionsFixed = true;  // a command line's sizes never change during the join
    c.expect(expected);
    EXPECT_EQ(Described(line.request), Described(expected)) << what;
    // The folder comes from --output or from the folder part of the -o file, and is "." when
    // neither gives one. For example, "-o a/b/result" gives "a/b" and "-o /r.webp" gives "/".
    EXPECT_EQ(line.outputFolder, c.folder) << what;
    // Every option is consumed with its value, so only the appended file remains in the list.
    EXPECT_EQ(line.items, (std::vector<ListItem>{{ListItem::Kind::File, "a.bmp"}})) << what;
  }
}

TEST(CommandLine, AWrongCommandLineIsRefusedWithItsReason) {
  // The percent must be bare digits: " 5", "+5", "5 " and "" are all refused.
  const std::string reduce = "--reduce takes a whole percentage from 1 to 100";
  const std::string maxPixels = "--max-pixels takes a positive whole number";
  struct Case {
    Arguments arguments;
    std::string problem;
  } cases[] = {
      {{"--reduce", "0"}, reduce},
      {{"--reduce", "101"}, reduce},
      {{"--reduce", "x"}, reduce},
      {{"--reduce", " 5"}, reduce},
      {{"--reduce", "+5"}, reduce},
      {{"--reduce", "5 "}, reduce},
      {{"--reduce", ""}, reduce},
      {{"--reduce"}, reduce},
      {{"--max-pixels", "0"}, maxPixels},
      {{"--max-pixels", "-1"}, maxPixels},
      {{"--max-pixels", "9223372036854775808"}, maxPixels},
      {{"--max-pixels", "18446744073709551616"}, maxPixels},
      {{"--gap", "-1"}, "--gap takes 0 to 16383 pixels"},
      {{"--margin", "16384"}, "--margin takes 0 to 16383 pixels"},
      {{"--columns", "0"}, "--columns takes a whole number from 1 on"},
      {{"--quality", "101"}, "--quality takes a whole number from 1 to 100"},
      {{"--align", "middle"}, "--align takes start, center or end"},
      {{"--background", "nocolour"}, "--background takes #rrggbb or a colour's name"},
      {{"--format", "gif"}, "--format takes bmp, png, jpeg, webp or tiff"},
      {{"--reduction", "some"}, "--reduction takes none, diffuse or auto"},
      {{"--folder"}, "--folder takes a folder"},
      {{"--extension", ""}, "--extension takes an extension"},
      {{"--output"}, "--output takes a folder"},
      {{"-o"}, "-o takes a file name"},
      {{"-o", ""}, "-o takes a file name"},
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"-o", "res.png", "--output", "out"}, "-o and --output cannot be used together: -o FILE names the result's folder too"},
      {{"--output", "out", "-o", "res.png"}, "-o and --output cannot be used together: -o FILE names the result's folder too"},
      {{"-o", "res.xyz"}, "-o res.xyz: unknown format; add --format or use .bmp, .png, .jpg, .webp or .tif"},
      {{"--frobnicate", "--help"}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.arguments);  // nothing after them: a missing value is refused too
    // The first problem found decides the result: "--frobnicate --help" is refused before --help
    // is reached.
    EXPECT_EQ(line.action, CommandLine::Action::Refuse) << testing::PrintToString(c.arguments);
    EXPECT_EQ(line.problem, c.problem) << testing::PrintToString(c.arguments);
  }
}

TEST(CommandLine, ListItemsKeepTheirOrderAndDoubleDashEndsTheOptions) {
  // Items keep their order of appearance. --samples adds a Samples item with empty text, while "-"
  // and "" are plain files. --extension sets the extension without adding an item. After "--",
  // every argument is a file.
  const CommandLine line = Parse({"b.bmp", "--folder", "pictures", "--samples", "-", "", "--extension", "*", "a.bmp", "--",
                                  "--samples", "-o", "--folder"});
  ASSERT_EQ(line.action, CommandLine::Action::Join) << line.problem;
  using Kind = ListItem::Kind;
  EXPECT_EQ(line.items, (std::vector<ListItem>{{Kind::File, "b.bmp"},
                                               {Kind::Folder, "pictures"},
                                               {Kind::Samples, ""},
                                               {Kind::File, "-"},
                                               {Kind::File, ""},
                                               {Kind::File, "a.bmp"},
                                               {Kind::File, "--samples"},
                                               {Kind::File, "-o"},
                                               {Kind::File, "--folder"}}));
  EXPECT_EQ(line.extension, "*");
  // The parser accepts an empty list and leaves refusing it to the program.
  EXPECT_EQ(Parse({}).items, std::vector<ListItem>{}) << "an empty list is the program's to refuse";
}

TEST(CommandLine, HelpAndVersionStopTheParsingWhereTheyStand) {
  EXPECT_EQ(Parse({"--help", "--frobnicate"}).action, CommandLine::Action::Help);
  // Parsing stops at --version, so the bad "--reduce 0" after it is never checked.
  EXPECT_EQ(Parse({"a.bmp", "--version", "--reduce", "0"}).action, CommandLine::Action::Version);
  // The unknown-format check on -o is not made before --help is reached, so --help still wins
  // here.
  EXPECT_EQ(Parse({"-o", "res.xyz", "--help"}).action, CommandLine::Action::Help);
  // After "--", "--help" is taken as a file name, so the action is a join.
  EXPECT_EQ(Parse({"--", "--help"}).action, CommandLine::Action::Join);
  // Checks that the usage text documents the --max-pixels option.
  EXPECT_NE(std::string(cli::UsageText()).find("--max-pixels N"), std::string::npos);
}
