#pragma once
// The command line of pictoweave-cli as a value: what to join and how, or what to do instead
// (the help, the version, or a refusal of a wrong command line). Parsing reads no files: the list's
// folders are walked and the output folder is checked by the program afterwards.

#include <string>
#include <vector>

#include "JoinRequest.h"

namespace cli {

// One item of the list, in the order given: a file, --folder DIR, or --samples.
struct ListItem {
  enum class Kind { File, Folder, Samples };
  Kind kind = Kind::File;
  std::string text;  // the file or the folder; empty for the samples

  bool operator==(const ListItem&) const = default;
};

struct CommandLine {
  enum class Action { Join, Help, Version, Refuse };
  Action action = Action::Join;
  // Refuse: what is wrong, one line ("--reduce takes a whole percentage from 1 to 100").
  std::string problem;

  // Join: the request, its output named ("FOLDER/joined.EXT", or -o FILE), and the folder the
  // result goes to, which must exist.
  join::JoinRequest request;
  std::string outputFolder = ".";
  std::vector<ListItem> items;
  std::string extension = "bmp";  // of the files --folder takes; "*" for every file
};

CommandLine ParseArguments(int argc, const char* const* argv);

// The help: the options, what they do and the exit statuses.
const char* UsageText();

}  // namespace cli
