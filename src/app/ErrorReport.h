#pragma once
// The error report: the one way run-time failures reach the user. A procedure with an error trap
// runs each of its steps through ErrorTrap::Run; a step that fails shows the report (description,
// the procedure's location, the line of the failing statement, the support address) and the
// procedure goes on with its next step.

#include <exception>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>

#include "RuntimeError.h"

namespace app {

// Shows a report: a modal box titled "Application Error" with a warning icon and OK in the window,
// a recorder in tests. Returns when the user has closed it.
class ErrorReportSeam {
 public:
  virtual ~ErrorReportSeam() = default;
  virtual void ShowErrorReport(const std::string& text) = 0;
};

inline constexpr const char* kErrorReportTitle = "Application Error";

// The project tag that the location names: "Tilvane2021/08/31" for nearly every procedure.
inline constexpr const char* kProjectTag = "Tilvane2021/08/31";

std::string ErrorReportText(const imaging::RuntimeError& error, std::string_view object,
                            std::string_view procedure, unsigned line, std::string_view tag = kProjectTag);

// Any failure as a run-time error: our own errors as they are, the standard library's by their
// classic numbers (out of memory 7, overflow 6, out of range 9, file-system errors by errno).
imaging::RuntimeError AsRuntimeError(std::exception_ptr failure);

class ErrorTrap {
 public:
  ErrorTrap(ErrorReportSeam& reports, std::string object, std::string procedure, std::string tag = kProjectTag)
      : reports_(reports), object_(std::move(object)), procedure_(std::move(procedure)), tag_(std::move(tag)) {}

  // Runs one step; a failure is reported with the caller's line and swallowed. True when the
  // step succeeded.
  bool Run(const std::function<void()>& step, std::source_location where = std::source_location::current());

 private:
  ErrorReportSeam& reports_;
  std::string object_;
  std::string procedure_;
  std::string tag_;
};

}  // namespace app
