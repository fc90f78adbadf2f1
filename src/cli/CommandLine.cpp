/*
 * Turns the program's arguments into a CommandLine. A Parser walks argv once and sends each option
 * to its handler through a name table. Files, folders and sample markers are collected in order as
 * list items, and the join request is filled as options arrive. Help, Version or a refusal ends
 * the walk at once. Only a walk that is still a join gets its result named at the end, where -o,
 * --output and --format are settled together.
 */
#include "CommandLine.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "FileHelpers.h"

namespace cli {

namespace {

// Printed for --help; the option list here should stay in step with the handler table in
// Parser::Take.
const char* const kUsage =
    "usage: pictoweave-cli [--vertical] [--reduce PERCENT] [--output FOLDER | -o FILE]\n"
    "                      [--format bmp|png|jpeg|webp|tiff] [--quality Q]\n"
    "                      [--align start|center|end] [--gap PIXELS] [--margin PIXELS]\n"
    "                      [--background COLOUR] [--fit [largest|smallest]] [--columns N]\n"
    "                      [--reduction none|diffuse|auto] [--max-pixels N] [--extension EXT]\n"
    "                      FILE... | --folder DIR... | --samples...\n"
    "\n"
    "Joins the pictures FILE... in the order given into one picture, \"joined.bmp\" in FOLDER\n"
    "(default: the current folder), or a PNG, JPEG, WebP or TIFF picture as --format or -o FILE\n"
    "names it. A side-by-side picture wider than 16383 pixels is written as numbered parts\n"
    "\"joined-1.bmp\", \"joined-2.bmp\" and so on. A BMP result has 1, 4, 8 or 24 bits per pixel,\n"
    "after the deepest input.\n"
    "\n"
    "  --vertical           stack the pictures top to bottom (default: side by side)\n"
    "  --reduce PERCENT     scale every picture to PERCENT (1 to 100) of its size\n"
    "  --output FOLDER      the folder for the result\n"
    "  -o FILE              the result's own name (numbered parts: NAME-1.EXT, NAME-2.EXT, ...)\n"
    "  --format FORMAT      the result's format: bmp (the default, or what -o FILE's extension\n"
    "                       names), png, jpeg, webp or tiff; PNG and TIFF keep a result of 1, 4 or\n"
    "                       8 bits indexed with its colours\n"
    "  --quality Q          for JPEG and WebP: 1 to 100 (default 90; WebP at 100 is lossless)\n"
    "  --align WHERE        where a picture sits across the join: start (top side by side, left\n"
    "                       stacked; the default), center or end\n"
    "  --gap PIXELS         space between neighbouring pictures, filled with the background\n"
    "  --margin PIXELS      space around the whole result\n"
    "  --columns N          a grid of N columns, filled row by row; each cell as large as the\n"
    "                       largest picture of its column and row, --align within the cell; a\n"
    "                       grid wider than 16383 pixels goes on in a new numbered part\n"
    "  --fit [largest|smallest]  scale every picture to one size across the join first: the\n"
    "                       widest width when stacked, the tallest height side by side (or the\n"
    "                       smallest); with --reduce, fitting comes first\n"
    "  --background COLOUR  #rrggbb or a name (white, black, grey, navy, ...): what shows between\n"
    "                       and around the pictures and under transparent parts (default #f0f0f0)\n"
    "  --reduction METHOD   how a result below 24 bits gets its colours. Without it: the fixed\n"
    "                       palette of the depth (black and white, 16 colours, half-tone) when it\n"
    "                       holds every colour of the pictures; else exactly the pictures' colours\n"
    "                       when they fit the depth (nothing lost); else an optimal palette.\n"
    "                       none: nearest colours of the fixed palette; diffuse: the fixed palette\n"
    "                       with error diffusion; auto: dithered black and white or 16 colours, an\n"
    "                       optimal palette of 236 colours at 8 bits\n"
    "  --max-pixels N       refuse any picture larger than N pixels (default 256000000), before\n"
    "                       memory is taken for it\n"
    "  --folder DIR         every file of DIR and of all folders below it whose extension is EXT\n"
    "                       (folder by folder, names in natural order; dot-files and names\n"
    "                       beginning with \"~\" left out), as the window's folder import does\n"
    "  --extension EXT      the extension for --folder: bmp by default, * for every file\n"
    "  --samples            the sample pictures that come with the program\n"
    "  --help               this text\n"
    "  --version            the version of this program\n"
    "\n"
    "FILE, --folder and --samples may be mixed; the pictures come in the order given.\n"
    "\n"
    "Exit status: 0 when the join ended without an error report, 1 when any was shown or no result\n"
    "could be written, 2 for a wrong command line, an empty list or a missing output folder.\n";

// The whole number the text is, when it is one from low to high: plain digits only (no sign, no
// space), and a number past the type's range is refused rather than cut to it.
std::optional<int64_t> WholeNumberIn(const char* text, int64_t low, int64_t high) {
  const std::string_view digits = text ? text : "";
  // The digit test refuses signs, spaces and empty text before parsing, so "+5", " 5" and "-1" all
  // give nothing.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars reports a value past int64_t as an error, so "99999999999999999999" is refused, not
  // cut to the type's range.
  if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high) return std::nullopt;
  return value;
}

// The extension of a file name: after its last dot, unless the dot begins the name (a dot-file).
std::string ExtensionOfName(const std::string& name) {
  const auto dot = name.rfind('.');
  // Example: "pic.png" gives "png", ".png" gives "", "noext" gives "".
  return dot == std::string::npos || dot == 0 ? std::string{} : name.substr(dot + 1);
}

// Holds the walk's position and the settings that only NameTheResult can decide (the -o name,
// --format, whether --output was seen), so each CommandLine is built by one Parser.
class Parser {
 public:
  Parser(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}

  // at_ starts at 0 and is pre-incremented, so argv[0] is skipped. The loop stops as soon as the
  // action leaves Join, and later arguments are never read: "--help --bogus" gives Help, while
  // "--bogus --help" gives Refuse. A null entry is taken as "".
  CommandLine Run() {
    while (++at_ < argc_ && line_.action == CommandLine::Action::Join) Take(argv_[at_] ? argv_[at_] : "");
    // A refused, help or version line is returned without naming the result, so its request keeps
    // optionsFixed unset.
    if (line_.action == CommandLine::Action::Join) NameTheResult();
    return line_;
  }

 private:
  using Handler = void (Parser::*)(const std::string& option);

  void Take(const std::string& argument) {
    // After "--", and for empty text, a lone "-" or text not starting with '-', the argument is a
    // file, kept at its place in the list.
    if (onlyFiles_ || argument.empty() || argument[0] != '-' || argument == "-") {
      line_.items.push_back({ListItem::Kind::File, argument});
      return;
    }
    // Built once on first use. Each handler receives the option's own text, which lets Spacing
    // serve both --gap and --margin.
    static const std::map<std::string_view, Handler> handlers = {
        {"--folder", &Parser::Folder},         {"--extension", &Parser::Extension},
        {"--samples", &Parser::Samples},       {"--", &Parser::EndOfOptions},
        {"--help", &Parser::Help},             {"--version", &Parser::Version},
        {"--vertical", &Parser::Vertical},     {"--reduce", &Parser::Reduce},
        {"--max-pixels", &Parser::MaxPixels},  {"--output", &Parser::Output},
        {"--align", &Parser::AlignOption},     {"--gap", &Parser::Spacing},
        {"--margin", &Parser::Spacing},        {"--columns", &Parser::Columns},
        {"--fit", &Parser::FitOption},         {"--background", &Parser::Background},
        {"-o", &Parser::ResultFile},           {"--format", &Parser::Format},
        {"--quality", &Parser::Quality},       {"--reduction", &Parser::Reduction},
    };
    const auto handler = handlers.find(argument);
    if (handler == handlers.end()) return Refuse("unknown option " + argument);
    (this->*handler->second)(argument);
  }

  // The option's value: the next argument, or null at the end.
  const char* Value() { return at_ + 1 < argc_ ? argv_[++at_] : nullptr; }
  std::string TextValue() {
    const char* text = Value();
    return text ? text : "";
  }
  // The walk stops after the first refusal, so the reported problem is the first one met.
  void Refuse(std::string problem) {
    line_.action = CommandLine::Action::Refuse;
    line_.problem = std::move(problem);
  }

  void Folder(const std::string&) {
    const char* text = Value();
    if (!text) return Refuse("--folder takes a folder");
    line_.items.push_back({ListItem::Kind::Folder, text});
  }
  // A single field, so the last --extension given applies to every --folder, wherever it stands.
  void Extension(const std::string&) {
    const std::string text = TextValue();
    if (text.empty()) return Refuse("--extension takes an extension");
    line_.extension = text;
  }
  void Samples(const std::string&) { line_.items.push_back({ListItem::Kind::Samples, ""}); }
  void EndOfOptions(const std::string&) { onlyFiles_ = true; }
  void Help(const std::string&) { line_.action = CommandLine::Action::Help; }
  void Version(const std::string&) { line_.action = CommandLine::Action::Version; }

  void Vertical(const std::string&) { Request().vertical = true; }
  // Example: "--reduce 50" sets reduced and percent 50; "--reduce 0" and "--reduce 50%" are
  // refused.
  void Reduce(const std::string&) {
    const auto percent = WholeNumberIn(Value(), 1, 100);
    if (!percent) return Refuse("--reduce takes a whole percentage from 1 to 100");
    Request().reduced = true;
    Request().percent = static_cast<int32_t>(*percent);
  }
  void MaxPixels(const std::string&) {
    // With INT64_MAX as the upper bound, only zero, missing or non-digit values and numbers past
    // int64_t are refused.
    const auto limit = WholeNumberIn(Value(), 1, INT64_MAX);
    if (!limit) return Refuse("--max-pixels takes a positive whole number");
    Request().maxPixels = *limit;
  }

  // A missing value reads as "" and is refused; "centre" is taken as center.
  void AlignOption(const std::string&) {
    const std::string where = TextValue();
    if (where == "start") Request().align = join::Align::Start;
    else if (where == "center" || where == "centre") Request().align = join::Align::Center;
    else if (where == "end") Request().align = join::Align::End;
    else Refuse("--align takes start, center or end");
  }
  void Spacing(const std::string& option) {
    const auto pixels = WholeNumberIn(Value(), 0, 16383);
    if (!pixels) return Refuse(option + " takes 0 to 16383 pixels");
    (option == "--gap" ? Request().gap : Request().margin) = static_cast<int32_t>(*pixels);
  }
  void Columns(const std::string&) {
    const auto columns = WholeNumberIn(Value(), 1, 16383);
    if (!columns) return Refuse("--columns takes a whole number from 1 on");
    Request().columns = static_cast<int32_t>(*columns);
  }
  // The size is optional: the next argument is taken only when it names one.
  void FitOption(const std::string&) {
    Request().fit = join::Fit::Largest;
    const std::string next = at_ + 1 < argc_ && argv_[at_ + 1] ? argv_[at_ + 1] : "";
    if (next == "smallest") Request().fit = join::Fit::Smallest;
    if (next == "smallest" || next == "largest") ++at_;
  }
  void Background(const std::string&) {
    const char* text = Value();
    const auto colour = text ? imaging::ColourNamed(text) : std::nullopt;
    if (!colour) return Refuse("--background takes #rrggbb or a colour's name");
    Request().background = *colour;
  }

  void Output(const std::string&) {
    const char* text = Value();
    if (!text) return Refuse("--output takes a folder");
    line_.outputFolder = text;
    // Kept apart from outputFolder because NameTheResult must know whether --output was given, not
    // just what the folder holds.
    outputGiven_ = true;
  }
  void ResultFile(const std::string&) {
    // The last -o wins; it is only named in NameTheResult.
    resultFile_ = TextValue();
    if (resultFile_.empty()) Refuse("-o takes a file name");
  }
  void Format(const std::string&) {
    const char* text = Value();
    // Held in format_ until the end, so --format overrides what the -o extension names, in
    // whichever order they come.
    format_ = text ? converter::OutputFormatNamed(text) : std::nullopt;
    if (!format_) Refuse("--format takes bmp, png, jpeg, webp or tiff");
  }
  void Quality(const std::string&) {
    const auto quality = WholeNumberIn(Value(), 1, 100);
    if (!quality) return Refuse("--quality takes a whole number from 1 to 100");
    Request().quality = static_cast<int>(*quality);
  }
  void Reduction(const std::string&) {
    const std::string method = TextValue();
    if (method == "none") Request().reduction = imaging::ReductionNone;
    else if (method == "diffuse") Request().reduction = imaging::ReductionDiffuse;
    else if (method == "auto") Request().reduction = imaging::ReductionAuto;
    else Refuse("--reduction takes none, diffuse or auto");
  }

  // -o FILE names the result (its folder must exist) and, unless --format does, its format by its
  // extension; otherwise the result is "joined." and the format's extension in the output folder.
  void NameTheResult() {
    // Set before any refusal below, so a line refused here still has optionsFixed set.
    Request().optionsFixed = true;
    if (resultFile_.empty()) {
      Request().format = format_.value_or(converter::OutputFormat::Bmp);
      const std::string& folder = line_.outputFolder;
      const bool slashed = !folder.empty() && folder.back() == '/';
      // Example: output folder "out" and PNG give "out/joined." plus PNG's extension; a folder
      // "out/" gets no second slash.
      Request().output = folder + (slashed ? "" : "/") + "joined." + converter::ExtensionOf(Request().format);
      return;
    }
    if (outputGiven_) return Refuse("-o and --output cannot be used together: -o FILE names the result's folder too");
    // The extension comes from the file name alone, so a dot in a folder name ("a.b/pic") does not
    // count, and a dot-file such as ".png" has none.
    const std::string extension = ExtensionOfName(app::FileNameOf(resultFile_));
    if (!format_ && !extension.empty()) {
      format_ = converter::OutputFormatNamed(extension);
      if (!format_) {
        return Refuse("-o " + resultFile_ + ": unknown format; add --format or use .bmp, .png, .jpg, .webp or .tif");
      }
    }
    // With neither --format nor an extension ("-o pic"), the result is BMP.
    Request().format = format_.value_or(converter::OutputFormat::Bmp);
    Request().output = resultFile_;
    const auto slash = resultFile_.rfind('/');
    // Examples: "out/pic.png" gives folder "out", "pic.png" gives ".", "/pic.png" gives "/".
    line_.outputFolder = slash == std::string::npos ? "." : slash == 0 ? "/" : resultFile_.substr(0, slash);
  }

  join::JoinRequest& Request() { return line_.request; }

  const int argc_;
  const char* const* argv_;
  int at_ = 0;
  CommandLine line_;
  bool onlyFiles_ = false, outputGiven_ = false;
  std::string resultFile_;
  std::optional<converter::OutputFormat> format_;
};

}  // namespace

// A fresh Parser for each call, so no state carries over from one parse to the next.
CommandLine ParseArguments(int argc, const char* const* argv) { return Parser(argc, argv).Run(); }

const char* UsageText() { return kUsage; }

}  // namespace cli
