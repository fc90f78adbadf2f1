/*
 * Checks the error report's text and the trap that runs steps. ErrorReportText builds a report
 * from an error's description, its place and a line. ErrorTrap runs each step, reports every
 * failing one through ErrorReportSeam and goes on to the next. AsRuntimeError gives standard
 * exceptions their classic numbers and descriptions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "Contacts.h"
#include "ErrorReport.h"

using namespace app;
using imaging::RuntimeError;

namespace {
// Keeps every report text in order, so a test can count the reports and inspect each one.
class RecordingReports : public ErrorReportSeam {
 public:
  void ShowErrorReport(const std::string& text) override { texts.push_back(text); }
  std::vector<std::string> texts;
};
}  // namespace

TEST(ErrorReport, TextNamesTheErrorTheLocationTheLineAndTheSupportAddress) {
  EXPECT_EQ(ErrorReportText(RuntimeError(481), "modJoinImages", "JoinImages", 42),
            std::string("Invalid picture\r\nin Tilvane2021/08/31.modJoinImages.JoinImages at line 42\r\r"
                        "Please email screenshot of this message to ") +
                kSupportEmail);
}

TEST(ErrorReport, TrapReportsEachFailingStepWithItsLineAndGoesOn) {
  RecordingReports reports;
  ErrorTrap trap(reports, "Form1", "PushButton2_Click");
  std::vector<int> ran;
  // The report is expected to name the line where Run is called, so the test records the line of
  // the next statement.
  const unsigned firstLine = __LINE__ + 1;
  // Run returns false when its step throws and true when the step completes.
  EXPECT_FALSE(trap.Run([&] { ran.push_back(1); throw RuntimeError(53); }));
  EXPECT_TRUE(trap.Run([&] { ran.push_back(2); }));
  const unsigned thirdLine = __LINE__ + 1;
  EXPECT_FALSE(trap.Run([&] { ran.push_back(3); throw RuntimeError(17, "x.cDIBSection256", "Permission denied"); }));
  // All three steps ran, even though the first one failed.
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(reports.texts.size(), 2u);
  // Using rfind with position 0 is a starts-with test: the first report must begin with the
  // description, the place and the line.
  EXPECT_EQ(reports.texts[0].rfind("File not found\r\nin Tilvane2021/08/31.Form1.PushButton2_Click at line " +
                                       std::to_string(firstLine) + "\r\r",
                                   0),
            0u)
      << reports.texts[0];
  // An error built with its own description reports that text rather than the number's usual one.
  EXPECT_NE(reports.texts[1].find("Permission denied\r\n"), std::string::npos);
  EXPECT_NE(reports.texts[1].find("at line " + std::to_string(thirdLine) + "\r\r"), std::string::npos);
}

TEST(ErrorReport, OtherFailuresTakeTheirClassicNumbers) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    int number;
    std::string description;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, 7, "Out of memory"},
      {"overflow", [] { throw std::overflow_error("x"); }, 6, "Overflow"},
      {"out of range", [] { throw std::out_of_range("x"); }, 9, "Subscript out of range"},
      {"missing file", [] { (void)std::filesystem::file_size("/no/such/pictoweave/file"); }, 53, "File not found"},
      {"anything else", [] { throw std::runtime_error("broken pipe"); }, 5, "broken pipe"},
      {"not an exception", [] { throw 3; }, 5, "Invalid procedure call or argument"},
  };
  for (const Case& c : cases) {
    try {
      c.fail();
      ADD_FAILURE() << c.name;
    } catch (...) {
      // current_exception hands the caught exception, whatever its type, to AsRuntimeError.
      const RuntimeError error = AsRuntimeError(std::current_exception());
      EXPECT_EQ(error.Number(), c.number) << c.name;
      EXPECT_EQ(error.Description(), c.description) << c.name;
    }
  }
}
