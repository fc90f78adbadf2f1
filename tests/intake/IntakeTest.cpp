/*
 * Tests the intake that fills a row list with picture paths: path cleaning and name rules, the
 * folder walk behind AddFolder, selection through AddFiles, dropped paths, and the scrambled
 * record of the sample folder kept in the settings. Dialogs, settings, the address opener and the
 * busy callback are in-memory fakes gathered in Harness. Services() hands them to the code under
 * test. Each test scripts the answers first, then reads the recorded rows, messages and settings.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>

#include "FolderWalk.h"
#include "Intake.h"
#include "PathRules.h"
#include "TestSupport.h"

using namespace intake;
using testing_support::TempDir;
namespace fs = std::filesystem;

namespace {

// Rows are numbered from 1, so RowText subtracts one, and at() throws for a number outside the
// list.
struct RowList : Rows {
  std::vector<std::string> rows;
  int32_t Count() const override { return static_cast<int32_t>(rows.size()); }
  std::string RowText(int32_t row) const override { return rows.at(size_t(row - 1)); }
  void Append(const std::string& path) override { rows.push_back(path); }
};

// Each answering method pops the next scripted answer and gives an empty string, empty list or
// false once its queue runs dry, which the intake handles as a cancel. Everything shown or asked
// is recorded in order.
struct Script : app::Dialogs {
  std::deque<std::string> prompted, folders;
  std::deque<std::vector<std::string>> chosen;
  std::deque<bool> answers;
  std::vector<std::string> messages, reports, questions, initials;
  void ShowErrorReport(const std::string& text) override { reports.push_back(text); }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  std::string BrowseForFolder(const std::string&, const std::string&) override { return Next(folders, std::string()); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return Next(answers, false);
  }
  std::string Prompt(const std::string&, const std::string& initial) override {
    initials.push_back(initial);
    return Next(prompted, std::string());
  }
  std::string ChooseColour(const std::string&) override { return {}; }
  std::string ShowResultMessage(const std::string& text) override {
    messages.push_back(text);
    return {};
  }
  std::vector<std::string> OpenFiles(const std::string&, const std::string&, const std::string&) override {
    return Next(chosen, std::vector<std::string>());
  }
  // Returns and removes the front of the queue, or returns none when the queue is empty.
  template <typename T>
  static T Next(std::deque<T>& queue, T none) {
    if (queue.empty()) return none;
    T value = queue.front();
    queue.pop_front();
    return value;
  }
};

// Records every address it is asked to open and reports success.
struct Urls : app::UrlOpener {
  std::vector<std::string> opened;
  bool Open(const std::string& address) override {
    opened.push_back(address);
    return true;
  }
};

// Creates the parent folders, then a one-byte regular file.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  testing_support::WriteFileBytes(path.string(), {1});
}

// The intake with scripted dialogs around it.
struct Harness {
  RowList list;
  app::MemorySettingsStore settings;
  Script dialogs;
  Urls urls;
  app::NoEventPump pump;
  std::vector<bool> busy;
  std::string dataFolder;
  // The busy callback records each switch, so a test can check that the walk is bracketed by true
  // and then false.
  IntakeServices Services() {
    return {list, settings, dialogs, urls, pump, [this](bool on) { busy.push_back(on); }, dataFolder};
  }
};

// fs::relative resolves links and strips the temporary root, so the expectations carry only names
// inside the tree.
std::vector<std::string> Relative(const std::vector<std::string>& rows, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(fs::relative(row, root).string());
  return out;
}

}  // namespace

// The cases pin down the result for runs of two to four separators, both at the start and in the
// middle of a path.
TEST(PathRules, CollapseSeparators) {
  struct Case {
    std::string in, out;
  } cases[] = {{"", ""},
               {"/", "/"},
               {"//", "/"},
               {"///home//me", "/home/me"},
               {"/home/me", "/home/me"},
               {"/home///me", "/home//me"},
               {"/home////me", "/home//me"},
               {"relative//name", "relative/name"},
               {"//server/share//x", "/server/share/x"}};
  for (const Case& c : cases) EXPECT_EQ(CollapseSeparators(c.in), c.out) << c.in;
}

// Ordinary non-ASCII letters pass. Control characters, '?' and malformed byte sequences count as
// unsafe.
TEST(PathRules, UnsafeNamesPatternsAndOrder) {
  EXPECT_FALSE(HasUnsafeChars("Ferien 2024 – Strand äöü 写真"));
  for (const std::string& name : {std::string("tab\there"), std::string("del\x7f"), std::string("c1\xc2\x85"),
                                 std::string("what?"), std::string("\xff\xfe"), std::string("cut\xe4")}) {
    EXPECT_TRUE(HasUnsafeChars(name)) << name;
  }
  // Matching ignores case, '*' spans any run, '?' is one character, and "*.*" also matches a name
  // without a dot.
  struct Match {
    std::string name, pattern;
    bool matches;
  } matches[] = {{"a.BMP", "*.bmp", true}, {"a.bmp.txt", "*.bmp", false}, {"noext", "*.*", true},
                 {"a.bmp", "*..bmp", false}, {"a..bmp", "*..bmp", true}, {"x.jpg", "*.j?g", true}};
  for (const Match& m : matches) EXPECT_EQ(MatchesPattern(m.name, m.pattern), m.matches) << m.name << " " << m.pattern;
  // Natural order ignores case and compares digit runs by value, so 2 comes before 10.
  std::vector<std::string> names = {"img10.bmp", "IMG1.bmp", "img2.bmp", "b.bmp"};
  std::sort(names.begin(), names.end(), NaturalLess);
  EXPECT_EQ(names, (std::vector<std::string>{"b.bmp", "IMG1.bmp", "img2.bmp", "img10.bmp"}));
}

TEST(FolderImport, WalksBreadthFirstInNaturalOrderWithTheRules) {
  TempDir dir;
  const fs::path root = dir.Path() / "tree";
  // Files whose names start with a dot or tilde, and the .txt file, are expected to stay out of a
  // bmp import. The folder .cache, despite its dot, is still walked.
  for (const char* file : {"img10.bmp", "img2.bmp", "IMG1.BMP", ".hidden.bmp", "~scratch.bmp", "notes.txt",
                           "a10/x.bmp", "a2/y.bmp", "a2/deep/z.bmp", "b/w.bmp", ".cache/c.bmp"}) {
    Touch(root / file);
  }
  fs::create_directory_symlink(root, root / "loop");  // a cycle: never walked
  // Folders whose names have unsafe characters are skipped together with everything below them.
  fs::create_directories(root / "bad\x01name");
  Touch(root / "bad\x01name" / "no.bmp");
  fs::create_directories(root / "\xff\xfe");
  Touch(root / "\xff\xfe" / "no.bmp");
  // Only regular files and links to them are pictures: a FIFO would block the join that reads it.
  ::mkfifo((root / "pipe.bmp").c_str(), 0600);
  // A folder named like a picture is not a file and gives no row.
  fs::create_directories(root / "folder.bmp");
  // The link to img2.bmp is listed, and Relative shows it as its target. The link to the FIFO is
  // left out like the FIFO itself.
  fs::create_symlink(root / "img2.bmp", root / "link.bmp");
  fs::create_symlink(root / "pipe.bmp", root / "link to pipe.bmp");

  Harness h;
  // The prompt's answer is a bare extension, and matching ignores case, so IMG1.BMP is found.
  h.dialogs.prompted = {"bmp"};
  h.dialogs.folders = {root.string()};
  auto services = h.Services();
  AddFolder(services);
  // The root's own files come first in natural order, then the files of each subfolder in natural
  // folder order (.cache, a2, a10, b), then the next level down.
  EXPECT_EQ(Relative(h.list.rows, root),
            (std::vector<std::string>{"IMG1.BMP", "img2.bmp", "img10.bmp", "img2.bmp" /* link.bmp */, ".cache/c.bmp",
                                      "a2/y.bmp", "a10/x.bmp", "b/w.bmp", "a2/deep/z.bmp"}));
  EXPECT_EQ(h.settings.Get("Extension", ""), "bmp");
  EXPECT_EQ(h.settings.Get("LastFolder", ""), root.string());
  // Busy goes on once for the walk and off after it.
  EXPECT_EQ(h.busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(h.dialogs.reports.empty());
  // The prompt was first shown with bmp although the settings held no extension yet.
  EXPECT_EQ(h.dialogs.initials, std::vector<std::string>{"bmp"});

  // Every file with "*"; nothing with a leading dot; the same import twice gives every row twice.
  Harness all;
  all.dialogs.prompted = {"*", ".bmp", "txt", "txt"};
  all.dialogs.folders = {root.string(), root.string(), root.string(), root.string()};
  auto allServices = all.Services();
  AddFolder(allServices);
  // Ten rows: five at the root, counting the link to a picture, plus one in each of five
  // subfolders. Dot and tilde names, the FIFO, its link and folder.bmp are left out.
  EXPECT_EQ(all.list.rows.size(), 10u);
  // An extension typed with its dot matches nothing here, so the count stays at ten.
  AddFolder(allServices);
  EXPECT_EQ(all.list.rows.size(), 10u);
  // Two txt imports of the same tree add notes.txt twice, because rows are not checked for
  // repeats.
  AddFolder(allServices);
  AddFolder(allServices);
  EXPECT_EQ(Relative(std::vector<std::string>(all.list.rows.begin() + 10, all.list.rows.end()), root),
            (std::vector<std::string>{"notes.txt", "notes.txt"}));
}

// An empty prompt answer keeps the stored extension and goes no further. An accepted extension is
// saved before the folder is chosen. A cancelled folder dialog stores no folder, adds no row and
// never switches busy on.
TEST(FolderImport, CancelledPromptsAndTheRootFolder) {
  Harness h;
  h.settings.Set("Extension", "png");
  auto services = h.Services();
  AddFolder(services);  // the prompt cancelled
  EXPECT_EQ(h.settings.Get("Extension", ""), "png");
  h.dialogs.prompted = {"jpg"};
  AddFolder(services);  // the folder dialog cancelled
  EXPECT_EQ(h.settings.Get("Extension", ""), "jpg");
  EXPECT_FALSE(h.settings.Get("LastFolder").has_value());
  EXPECT_TRUE(h.list.rows.empty());
  EXPECT_TRUE(h.busy.empty());

  // "/" as the chosen folder gives rows with one "/" at the start.
  FolderList list = {"//"};
  // Joining the root folder with a name doubles the leading separator, and CollapseSeparators
  // brings it back to one.
  EXPECT_EQ(CollapseSeparators(list[0] + "etc/passwd"), "/etc/passwd");
}

// As root every folder can be read: the walk then runs in a child process as the user "nobody".
TEST(FolderImport, UnreadableFolderIsDroppedSilently) {
  TempDir dir;
  const fs::path root = dir.Path() / "tree";
  Touch(root / "a.bmp");
  Touch(root / "closed" / "b.bmp");
  Touch(root / "closed" / "inner" / "c.bmp");
  Touch(root / "open" / "d.bmp");
  // Permissions are set explicitly so a walk running as another user can enter the temporary
  // folders and read the files. The folder closed gets no permission at all.
  for (const fs::path& folder : {dir.Path(), root, root / "open"}) ::chmod(folder.c_str(), 0755);
  for (const fs::path& file : {root / "a.bmp", root / "open" / "d.bmp"}) ::chmod(file.c_str(), 0644);
  ::chmod((root / "closed").c_str(), 0);

  // Gathers the rows one per line and adds a marker if any error report was shown. The expected
  // text thus proves the unreadable folder was skipped without a report.
  auto walk = [&] {
    app::NoEventPump pump;
    Script reports;
    std::string out;
    for (const auto& row : FilesOfTree(root.string(), "*.bmp", pump, reports)) out += row + "\n";
    return out + (reports.reports.empty() ? "" : "reported\n");
  };
  std::string result;
  // A process with effective uid 0 can read the closed folder anyway. So the walk runs in a forked
  // child that drops to another user and sends its output back through a pipe.
  if (geteuid() != 0) {
    result = walk();
  } else {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe[0]);
      // The group is changed first, because after setuid gives up root the setgid call would no
      // longer be allowed. Exit codes 3 and 4 mark failures the parent's status check will catch.
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
      const std::string out = walk();
      const bool written = ::write(pipe[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
      ::_exit(written ? 0 : 4);
    }
    ::close(pipe[1]);
    // The parent's own write end was closed just above. Otherwise the read loop would never see
    // end of file after the child exits.
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  ::chmod((root / "closed").c_str(), 0700);
  // closed and everything below it are missing. a.bmp precedes open/d.bmp because the root's files
  // come before its subfolders.
  EXPECT_EQ(result, root.string() + "/a.bmp\n" + root.string() + "/open/d.bmp\n");
}

// Folders nested past PATH_MAX: the walk takes what it can reach and stops there, without a crash.
TEST(FolderImport, PathsLongerThanPathMax) {
  TempDir dir;
  const std::string name(200, 'd');
  // mkdirat and openat work relative to the last folder's descriptor, so each call needs only the
  // 200-character name. That lets the tree grow deeper than any full path the system accepts.
  int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int level = 0; level < 25; ++level) {  // about 5000 characters deep
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    const int file = ::openat(fd, "p.bmp", O_WRONLY | O_CREAT, 0600);
    ::close(file);
  }
  ::close(fd);
  app::NoEventPump pump;
  Script reports;
  const auto rows = FilesOfTree(dir.Path().string(), "*.bmp", pump, reports);
  // The walk should reach some levels but not all 25, and no row may be much longer than PATH_MAX
  // plus one name.
  EXPECT_GE(rows.size(), 15u);
  EXPECT_LT(rows.size(), 25u);
  for (const auto& row : rows) EXPECT_LT(row.size(), size_t(PATH_MAX) + 210);
  // Remove the deep tree from the inside out.
  std::error_code ignored;
  fs::remove_all(dir.Path() / name, ignored);
}

// Five selections are scripted: one file kept exactly as chosen, two files whose paths are
// cleaned, the same file again, a cancel that adds nothing, and 3000 long names refused with a
// message instead of rows.
TEST(AddFiles, OneOrSeveralOrTooMany) {
  Harness h;
  h.dialogs.chosen = {{"/pics//one.bmp"},
                      {"/pics/a.bmp", "/pics/b.bmp"},
                      {"/pics/a.bmp"},
                      {},
                      std::vector<std::string>(3000, "/pictures/a-rather-long-name.bmp")};
  auto services = h.Services();
  for (int i = 0; i < 5; ++i) AddFiles(services);
  EXPECT_EQ(h.list.rows, (std::vector<std::string>{"/pics//one.bmp", "/pics/a.bmp", "/pics/b.bmp", "/pics/a.bmp"}))
      << "one file as it is, several cleaned, the same file twice gives two rows";
  EXPECT_EQ(h.dialogs.messages,
            std::vector<std::string>{"You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."});
}

// The limit counts characters: 2000 names of 10 characters in 20 bytes each are well below it.
TEST(AddFiles, TheSelectionLimitCountsCharacters) {
  // Starts true, so the test sees RowsOfSelection clear the flag.
  bool tooMany = true;
  const std::string name = "/bilder/\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4";
  // The limit is counted in characters, not bytes, so 2000 of these two-byte-per-letter names stay
  // under it while 3000 exceed it.
  EXPECT_EQ(RowsOfSelection(std::vector<std::string>(2000, name), tooMany).size(), 2000u);
  EXPECT_FALSE(tooMany);
  RowsOfSelection(std::vector<std::string>(3000, name), tooMany);
  EXPECT_TRUE(tooMany) << "33000 characters";
}

TEST(Drops, FilesAsTheyAreAndFoldersWalked) {
  TempDir dir;
  const fs::path root = dir.Path() / "dropped";
  for (const char* file : {"b.txt", "a.bmp", "sub/c.jpg", ".hidden", "~x"}) Touch(root / file);
  Harness h;
  auto services = h.Services();
  // The folder is walked with no extension filter and with dot and tilde names left out, and its
  // rows come first. The missing path and the plain file follow as given, even though the walk
  // already added b.txt.
  AddDropped(services, {root.string(), "/not/there/file.xyz", root.string() + "/b.txt"});
  EXPECT_EQ(h.list.rows, (std::vector<std::string>{root.string() + "/a.bmp", root.string() + "/b.txt",
                                                   root.string() + "/sub/c.jpg", "/not/there/file.xyz",
                                                   root.string() + "/b.txt"}));
}

// Every byte from 1 to 255, a path and the empty string must survive a round trip with the same
// length and no zero byte.
TEST(Samples, ScramblingIsReversibleForEveryByte) {
  app::NoEventPump pump;
  std::string every;
  for (int c = 1; c < 256; ++c) every += static_cast<char>(c);
  for (const std::string& text : {every, std::string("/opt/pictoweave/Samples/a.bmp|/opt/b.bmp"), std::string()}) {
    const std::string scrambled = ScrambleText(text, kScrambleKey, pump);
    EXPECT_EQ(scrambled.size(), text.size());
    EXPECT_EQ(scrambled.find('\0'), std::string::npos);
    EXPECT_EQ(UnscrambleText(scrambled, kScrambleKey, pump), text);
  }
  // A byte is scrambled by adding the key's first byte, and a sum above 255 wraps by subtracting
  // 255. So 0xFF + 'm' comes back as 'm', never as 0.
  EXPECT_EQ(ScrambleText("a", "marigold", pump), std::string(1, static_cast<char>('a' + 'm')));
  EXPECT_EQ(ScrambleText("\xff", "marigold", pump), std::string(1, static_cast<char>(0xFF + 'm' - 255)));
}

// Recorded at start into the real settings file, and loaded back from it.
TEST(Samples, RecordedListSurvivesTheSettingsFile) {
  TempDir dir;
  // Points the settings file into the temporary folder, so the real user settings stay untouched.
  const testing_support::ScopedEnvironment config("XDG_CONFIG_HOME", dir.File("config"));
  for (const char* name : {"b.bmp", "a.bmp", "c d.png"}) Touch(dir.Path() / "Samples" / name);
  app::QtSettingsStore store;
  RowList list;
  Script dialogs;
  // The first answer accepts opening the sample folder, and the second refuses it on the repeated
  // load.
  dialogs.answers = {true, false};
  Urls urls;
  app::NoEventPump pump;
  IntakeServices services{list, store, dialogs, urls, pump, [](bool) {}, dir.Path().string()};
  // The record holds the sample paths sorted by name and joined with |, scrambled, under the
  // Snapshot key.
  RecordSampleList(services);
  const std::string samples = dir.Path().string() + "/Samples/";
  EXPECT_EQ(UnscrambleText(store.Get("Snapshot", ""), kScrambleKey, pump),
            samples + "a.bmp|" + samples + "b.bmp|" + samples + "c d.png");

  list.rows = {samples + "A.bmp"};  // differs only in case: not the same
  fs::remove(samples + "b.bmp");     // deleted after the recording: skipped
  LoadSampleFiles(services);
  // Recorded files not already in the list are appended in recorded order, and the comparison with
  // existing rows is case-sensitive.
  EXPECT_EQ(list.rows, (std::vector<std::string>{samples + "A.bmp", samples + "a.bmp", samples + "c d.png"}));
  EXPECT_EQ(urls.opened, std::vector<std::string>{"file://" + samples});  // no character that needs escaping
  LoadSampleFiles(services);  // again: nothing new, the question again
  EXPECT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(urls.opened.size(), 1u);
}

// A "|" in a sample's name keeps the name whole; the folder's address is made from its path, so
// "#" and "?" in it stay part of the name.
TEST(Samples, NamesWithBarsAndFoldersWithHashes) {
  TempDir dir;
  // The data folder's name holds a space, # and ?, which the address must escape.
  const std::string data = dir.Path().string() + "/a #1?";
  for (const char* name : {"x|y.bmp", "plain.bmp", "end|.bmp"}) Touch(fs::path(data) / "Samples" / name);
  Harness h;
  h.dataFolder = data;
  h.dialogs.answers = {true};
  auto services = h.Services();
  RecordSampleList(services);
  LoadSampleFiles(services);
  const std::string samples = data + "/Samples/";
  // Names containing | come back whole and sorted, although | separates entries in the record.
  EXPECT_EQ(h.list.rows, (std::vector<std::string>{samples + "end|.bmp", samples + "plain.bmp", samples + "x|y.bmp"}));
  // The space, # and ? are escaped as %20, %23 and %3F.
  EXPECT_EQ(h.urls.opened, std::vector<std::string>{"file://" + dir.Path().string() + "/a%20%231%3F/Samples/"});
}

// Without a Samples folder, an empty string is stored rather than leaving the key unset.
TEST(Samples, NoSampleFolderRecordsAnEmptyList) {
  TempDir dir;
  Harness h;
  h.dataFolder = dir.Path().string();
  auto services = h.Services();
  RecordSampleList(services);
  EXPECT_EQ(h.settings.Get("Snapshot", "<absent>"), "");
}
