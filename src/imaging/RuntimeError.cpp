/*
 * Builds the program's error values and maps error numbers and errno values onto them. Raise
 * throws a RuntimeError with an empty source and description, which the constructor fills with the
 * executable's name and the number's classic text.
 */
#include "RuntimeError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace imaging {

// The source is moved in only when non-empty; otherwise ProgramName's string is copied.
RuntimeError::RuntimeError(int32_t number, std::string source, std::string description)
    : number_(number),
      source_(source.empty() ? ProgramName() : std::move(source)),
      description_(description.empty() ? StandardDescription(number) : std::move(description)) {}

std::string StandardDescription(int32_t number) {
  switch (number) {
    case ErrInvalidCall: return "Invalid procedure call or argument";
    case ErrOverflow: return "Overflow";
    case ErrOutOfMemory: return "Out of memory";
    case ErrSubscript: return "Subscript out of range";
    case ErrTypeMismatch: return "Type mismatch";
    case ErrFileNotFound: return "File not found";
    case ErrDeviceIo: return "Device I/O error";
    case ErrDiskFull: return "Disk full";
    case ErrPermissionDenied: return "Permission denied";
    case ErrPathFileAccess: return "Path/File access error";
    case ErrPathNotFound: return "Path not found";
    case ErrObjectNotSet: return "Object variable or With block variable not set";
    case ErrInvalidPropertyValue: return "Invalid property value";
    case ErrInvalidPicture: return "Invalid picture";
    // Every number with no case here, 17 included, gets this text.
    default: return "Application-defined or object-defined error";
  }
}

void Raise(int32_t number) { throw RuntimeError(number); }

void RaiseForErrno(int errnoValue) {
  switch (errnoValue) {
    // No case needs a break, because Raise never returns.
    case ENOENT: Raise(ErrFileNotFound);
    case ENOTDIR: Raise(ErrPathNotFound);
    case EACCES:
    case EPERM:
    case EROFS: Raise(ErrPermissionDenied);
    case ENOMEM: Raise(ErrOutOfMemory);
    case EIO: Raise(ErrDeviceIo);
    case ENOSPC:
    case EDQUOT: Raise(ErrDiskFull);
    default: Raise(ErrPathFileAccess);
  }
}

const std::string& ProgramName() {
  // Worked out once, on the first call. If /proc/self/exe cannot be read, a fixed name is used;
  // stem() drops only the last extension.
  static const std::string name = [] {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("pictoweave") : exe.stem().string();
  }();
  return name;
}

std::string SystemMessageText(int32_t errnoValue) {
  const char* text = strerrordesc_np(errnoValue);  // null for numbers the system does not know
  if (text == nullptr) return {};
  std::string message(text);
  if (message.size() > 256) message.resize(256);
  return message;
}

}  // namespace imaging
