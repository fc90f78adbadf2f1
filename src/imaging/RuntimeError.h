#pragma once
// Run-time failures as the program reports them: a number, a source and a description.
// The classic numbers keep their classic texts (6 "Overflow", 481 "Invalid picture", ...).

#include <cstdint>
#include <exception>
#include <string>

namespace imaging {

enum ErrorNumber : int32_t {
  ErrInvalidCall = 5,
  ErrOverflow = 6,
  ErrOutOfMemory = 7,
  ErrSubscript = 9,
  ErrTypeMismatch = 13,
  ErrFileCreate = 17,  // the BMP writer's own number for a file that cannot be created
  ErrFileNotFound = 53,
  ErrDeviceIo = 57,
  ErrDiskFull = 61,
  ErrPermissionDenied = 70,
  ErrPathFileAccess = 75,
  ErrPathNotFound = 76,
  ErrObjectNotSet = 91,
  ErrInvalidPropertyValue = 380,
  ErrInvalidPicture = 481,
};

class RuntimeError : public std::exception {
 public:
  // Empty source: the program's name; empty description: the number's classic text.
  explicit RuntimeError(int32_t number, std::string source = {}, std::string description = {});

  int32_t Number() const { return number_; }
  const std::string& Source() const { return source_; }
  const std::string& Description() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  int32_t number_;
  std::string source_;
  std::string description_;
};

// The classic text of an error number; "Application-defined or object-defined error" otherwise.
std::string StandardDescription(int32_t number);

// Raises the error with its classic text.
[[noreturn]] void Raise(int32_t number);

// Raises the error that best names a failed file access (ENOENT: 53, EACCES: 70, ...).
[[noreturn]] void RaiseForErrno(int errnoValue);

// The executable's file name without its extension.
const std::string& ProgramName();

// The system's message text for an errno value, at most 256 characters; "" when it has none.
std::string SystemMessageText(int32_t errnoValue);

}  // namespace imaging
