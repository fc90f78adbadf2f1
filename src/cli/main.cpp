// pictoweave-cli: the join from a command line, for scripts and headless machines.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Contacts.h"
#include "DibSectionSave.h"
#include "Encoders.h"
#include "ErrorReport.h"
#include "FileHelpers.h"
#include "FolderWalk.h"
#include "JoinJob.h"
#include "StartupServices.h"

namespace {

const char* const kUsage =
    "usage: pictoweave-cli [--vertical] [--reduce PERCENT] [--output FOLDER | -o FILE]\n"
    "                      [--format bmp|png|jpeg|webp|tiff] [--quality Q]\n"
    "                      [--align start|center|end] [--gap PIXELS] [--margin PIXELS]\n"
    "                      [--background COLOUR] [--fit [largest|smallest]] [--columns N]\n"
    "                      [--reduction none|diffuse|auto] [--max-pixels N] [--extension EXT]\n"
    "                      FILE... | --folder DIR... | --samples...\n"
    "\n"
    "Joins the pictures FILE... in the order given into one BMP picture, \"joined.bmp\" in FOLDER\n"
    "(default: the current folder). A side-by-side picture wider than 16383 pixels is written as\n"
    "numbered parts \"joined-1.bmp\", \"joined-2.bmp\" and so on. The result has 1, 4, 8 or 24 bits\n"
    "per pixel, after the deepest input.\n"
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

class ListOfFiles : public join::ImageList {
 public:
  std::vector<std::string> files;
  int32_t Count() const override { return static_cast<int32_t>(files.size()); }
  std::string RowText(int32_t row) const override { return files.at(static_cast<size_t>(row - 1)); }
};

class FixedOptions : public join::JoinOptions {
 public:
  bool reduced = false;
  int32_t percent = 100;
  bool Reduced() const override { return reduced; }
  int32_t Percent() const override { return percent; }
};

class ProgressOnStderr : public join::ProgressDisplay {
 public:
  void SetValue(double) override {}
  void SetText(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
};

class ReportsOnStderr : public app::ErrorReportSeam {
 public:
  int shown = 0;
  void ShowErrorReport(const std::string& text) override {
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {  // CR LF and CR are line breaks
      if (text[i] == '\r') {
        lines += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        lines += text[i];
      }
    }
    std::fprintf(stderr, "Application Error: %s\n", lines.c_str());
    ++shown;
  }
};

// The whole number the text is, when it is one from low to high.
std::optional<long long> WholeNumberIn(const char* text, long long low, long long high) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "pictoweave-cli: %s\n\n", problem);
  std::fputs(kUsage, problem ? stderr : stdout);
  return problem ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  ListOfFiles list;
  FixedOptions options;
  bool vertical = false;
  std::string folder = ".";
  std::optional<imaging::eColourReductionMethod> reduction;
  int64_t maxPixels = imaging::kDefaultMaxPixels;
  std::string resultFile;  // -o
  join::Align align = join::Align::Start;
  int32_t gap = 0, margin = 0;
  join::Fit fit = join::Fit::None;
  int32_t columns = 0;
  imaging::Colour background = imaging::kDefaultBackground;
  std::optional<converter::OutputFormat> format;
  int quality = 90;
  bool onlyFiles = false;
  std::string extension = "bmp";
  enum class Kind { File, Folder, Samples };
  std::vector<std::pair<Kind, std::string>> items;  // in the order given
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
      items.emplace_back(Kind::File, argument);
    } else if (argument == "--folder") {
      const char* text = value();
      if (!text) return Usage("--folder takes a folder");
      items.emplace_back(Kind::Folder, text);
    } else if (argument == "--extension") {
      const char* text = value();
      if (!text || !*text) return Usage("--extension takes an extension");
      extension = text;
    } else if (argument == "--samples") {
      items.emplace_back(Kind::Samples, "");
    } else if (argument == "--") {
      onlyFiles = true;
    } else if (argument == "--help") {
      return Usage(nullptr);
    } else if (argument == "--version") {
      std::printf("pictoweave-cli %s\n", app::kVersion);
      return 0;
    } else if (argument == "--vertical") {
      vertical = true;
    } else if (argument == "--reduce") {
      const auto percent = WholeNumberIn(value(), 1, 100);
      if (!percent) return Usage("--reduce takes a whole percentage from 1 to 100");
      options.reduced = true;
      options.percent = static_cast<int32_t>(*percent);
    } else if (argument == "--max-pixels") {
      const auto limit = WholeNumberIn(value(), 1, INT64_MAX);
      if (!limit) return Usage("--max-pixels takes a positive whole number");
      maxPixels = *limit;
    } else if (argument == "--output") {
      const char* text = value();
      if (!text) return Usage("--output takes a folder");
      folder = text;
    } else if (argument == "--align") {
      const std::string where = value() ? argv[i] : "";
      if (where == "start") align = join::Align::Start;
      else if (where == "center" || where == "centre") align = join::Align::Center;
      else if (where == "end") align = join::Align::End;
      else return Usage("--align takes start, center or end");
    } else if (argument == "--gap" || argument == "--margin") {
      const auto pixels = WholeNumberIn(value(), 0, 16383);
      if (!pixels) return Usage((argument + " takes 0 to 16383 pixels").c_str());
      (argument == "--gap" ? gap : margin) = static_cast<int32_t>(*pixels);
    } else if (argument == "--columns") {
      const auto n = WholeNumberIn(value(), 1, 16383);
      if (!n) return Usage("--columns takes a whole number from 1 on");
      columns = static_cast<int32_t>(*n);
    } else if (argument == "--fit") {
      fit = join::Fit::Largest;
      if (i + 1 < argc && std::strcmp(argv[i + 1], "smallest") == 0) fit = join::Fit::Smallest, ++i;
      else if (i + 1 < argc && std::strcmp(argv[i + 1], "largest") == 0) ++i;
    } else if (argument == "--background") {
      const char* text = value();
      const auto colour = text ? imaging::ColourNamed(text) : std::nullopt;
      if (!colour) return Usage("--background takes #rrggbb or a colour's name");
      background = *colour;
    } else if (argument == "-o") {
      const char* text = value();
      if (!text || !*text) return Usage("-o takes a file name");
      resultFile = text;
    } else if (argument == "--format") {
      const char* text = value();
      format = text ? converter::OutputFormatNamed(text) : std::nullopt;
      if (!format) return Usage("--format takes bmp, png, jpeg, webp or tiff");
    } else if (argument == "--quality") {
      const auto q = WholeNumberIn(value(), 1, 100);
      if (!q) return Usage("--quality takes a whole number from 1 to 100");
      quality = static_cast<int>(*q);
    } else if (argument == "--reduction") {
      const char* text = value();
      const std::string method = text ? text : "";
      if (method == "none") reduction = imaging::ReductionNone;
      else if (method == "diffuse") reduction = imaging::ReductionDiffuse;
      else if (method == "auto") reduction = imaging::ReductionAuto;
      else return Usage("--reduction takes none, diffuse or auto");
    } else {
      return Usage(("unknown option " + argument).c_str());
    }
  }

  ReportsOnStderr reports;
  app::NoEventPump pump;
  for (const auto& [kind, text] : items) {
    if (kind == Kind::File) {
      list.files.push_back(text);
    } else if (kind == Kind::Folder) {
      for (const std::string& row : intake::FilesOfTree(text, "*." + extension, pump, reports)) list.files.push_back(row);
    } else {
      const std::string samples = app::DataFolder() + "/Samples";
      for (const std::string& name : intake::ListFiles(samples, "*.*")) list.files.push_back(samples + "/" + name);
    }
  }

  if (list.files.empty()) {
    std::fprintf(stderr, "No files added.\n");
    return 2;
  }
  // -o FILE names the result (its folder must exist); its extension gives the format unless
  // --format does. Otherwise "joined." and the format's extension in the output folder.
  if (!resultFile.empty()) {
    const auto slash = resultFile.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : resultFile.substr(0, slash);
    if (!format) format = converter::OutputFormatNamed(app::ExtensionOf(app::FileNameOf(resultFile)));
  }
  if (!app::FolderExists(folder)) {
    std::fprintf(stderr, "Folder does not exist. Please select another folder.\n");
    return 2;
  }
  const converter::OutputFormat chosen = format.value_or(converter::OutputFormat::Bmp);
  const std::string output = !resultFile.empty() ? resultFile
                                                 : folder + (folder.back() == '/' ? "" : "/") + "joined." +
                                                       converter::ExtensionOf(chosen);

  ProgressOnStderr progress;
  join::JoinRequest request;
  request.output = output;
  request.vertical = vertical;
  request.reduced = options.reduced;
  request.percent = options.percent;
  request.reduction = reduction;
  request.maxPixels = maxPixels;
  request.format = chosen;
  request.quality = quality;
  request.align = align;
  request.gap = gap;
  request.margin = margin;
  request.background = background;
  request.fit = fit;
  request.columns = columns;
  request.optionsFixed = true;
  join::JoinServices services{list, options, progress, reports, pump};
  const join::JoinResult result = join::JoinImages(request, services);
  std::printf("%s\n", join::ClosingMessage(result).c_str());
  return reports.shown > 0 || result.written.empty() ? 1 : 0;
}
