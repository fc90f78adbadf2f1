/*
 * Turns any failure into the user's error report. AsRuntimeError maps the caught exception to a
 * run-time error, and ErrorReportText lays out its text. ErrorTrap::Run joins the two: it catches
 * whatever a step throws and hands the text to the report seam.
 */
#include "ErrorReport.h"

#include <filesystem>
#include <new>
#include <stdexcept>

#include "Contacts.h"

namespace app {

using imaging::RuntimeError;

std::string ErrorReportText(const RuntimeError& error, std::string_view object, std::string_view procedure,
                            unsigned line, std::string_view tag) {
  std::string text = error.Description();
  text += "\r\n";
  text += "in ";
  text += tag;
  text += '.';
  text += object;
  text += '.';
  text += procedure;
  text += ' ';
  text += "at line " + std::to_string(line);
  text += "\r\r";
  text += "Please email screenshot of this message to ";
  text += kSupportEmail;
  return text;
}

RuntimeError AsRuntimeError(std::exception_ptr failure) {
  // The specific handlers stay above the std::exception one, because a handler for a base class
  // would catch its derived classes first.
  try {
    std::rethrow_exception(failure);
  } catch (const RuntimeError& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return RuntimeError(imaging::ErrOutOfMemory);
  } catch (const std::filesystem::filesystem_error& error) {
    try {
      imaging::RaiseForErrno(error.code().value());
    } catch (const RuntimeError& mapped) {
      return mapped;
    }
  } catch (const std::overflow_error&) {
    return RuntimeError(imaging::ErrOverflow);
  } catch (const std::out_of_range&) {
    return RuntimeError(imaging::ErrSubscript);
  } catch (const std::exception& error) {
    return RuntimeError(imaging::ErrInvalidCall, {}, error.what());
  } catch (...) {
  }
  return RuntimeError(imaging::ErrInvalidCall);
}

bool ErrorTrap::Run(const std::function<void()>& step, std::source_location where) {
  try {
    step();
    return true;
  } catch (...) {
    reports_.ShowErrorReport(
        ErrorReportText(AsRuntimeError(std::current_exception()), object_, procedure_, where.line(), tag_));
    return false;
  }
}

}  // namespace app
