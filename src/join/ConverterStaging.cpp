#include "ConverterStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "FileDescriptor.h"
#include "FileHelpers.h"
#include "RuntimeError.h"

// From ConverterBlob.S: the converter's bytes, placed in this program by the assembler.
extern "C" const uint8_t pictoweave_converter_start[];
extern "C" const uint8_t pictoweave_converter_end[];

namespace join {

namespace {

// Whether the name holds our converter as we write it: a regular file (never a link, and never
// opened in a way that blocks, as a FIFO would), ours, mode 0700, with exactly the carried bytes.
bool HoldsOurConverter(const std::string& path, std::span<const uint8_t> bytes) {
  imaging::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat info {};
  if (!file.IsValid() || ::fstat(file.Get(), &info) != 0) return false;
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700 ||
      info.st_size != static_cast<off_t>(bytes.size())) {
    return false;
  }
  std::vector<uint8_t> held(bytes.size());
  return file.ReadAt(0, held.data(), held.size()) == static_cast<int64_t>(held.size()) &&
         std::memcmp(held.data(), bytes.data(), bytes.size()) == 0;
}

// Tells builds apart, not a defence (the folder is ours, and the bytes are compared before use).
std::string DigestOf(std::span<const uint8_t> bytes) {
  const size_t hash = std::hash<std::string_view>()({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
  char text[17];
  std::snprintf(text, sizeof text, "%016zx", hash);
  return text;
}

// Raises the error the errno names ("Disk full"), saying which folder the converter could not be
// written to.
[[noreturn]] void RaiseWritingProblem(const std::string& folder, int reason) {
  int32_t number = imaging::ErrPathFileAccess;
  try {
    imaging::RaiseForErrno(reason);
  } catch (const imaging::RuntimeError& error) {
    number = error.Number();
  }
  throw imaging::RuntimeError(number, {},
                              imaging::StandardDescription(number) + ": the converter cannot be written to " + folder +
                                  ": " + imaging::SystemMessageText(reason));
}

// A folder under the converter's name cannot be renamed over: it is moved aside (onto a fresh
// empty folder of ours, which a rename may replace) and removed.
void MoveFolderAside(const std::string& path, const std::string& userFolder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  std::string aside = userFolder + "/.aside-XXXXXX";
  if (::mkdtemp(aside.data()) == nullptr) RaiseWritingProblem(userFolder, errno);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    const int failure = errno;
    ::rmdir(aside.c_str());
    RaiseWritingProblem(userFolder, failure);
  }
  std::error_code ignored;
  std::filesystem::remove_all(aside, ignored);  // links inside are removed, never followed
}

}  // namespace

std::span<const uint8_t> CarriedConverter() {
  return {pictoweave_converter_start, static_cast<size_t>(pictoweave_converter_end - pictoweave_converter_start)};
}

void WriteBytesToFile(std::span<const uint8_t> bytes, const std::string& path, app::EventPump& pump) {
  pump.ProcessEvents();
  if (app::FileExists(path)) return;
  imaging::FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700));
  if (!file.IsValid()) imaging::RaiseForErrno(errno);
  if (!file.WriteAll(bytes.data(), bytes.size()) || !file.Close()) {
    const int failure = errno;
    ::unlink(path.c_str());
    imaging::RaiseForErrno(failure);
  }
}

std::string ConverterPathIn(const std::string& userFolder) {
  static const std::string name = "pictoweave-convert-" + DigestOf(CarriedConverter());
  return userFolder + "/" + name;
}

std::string ExtractConverter(const std::string& userFolder, app::EventPump& pump) {
  const auto bytes = CarriedConverter();
  const std::string path = ConverterPathIn(userFolder);
  if (HoldsOurConverter(path, bytes)) return path;
  // Anything else under the name (other bytes, a link, a FIFO, a folder) gives way to a fresh copy.
  pump.ProcessEvents();
  std::string temporary = userFolder + "/.convert-XXXXXX";
  imaging::FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.IsValid()) RaiseWritingProblem(userFolder, errno);
  if (::fchmod(file.Get(), 0700) != 0 || !file.WriteAll(bytes.data(), bytes.size()) || !file.Close()) {
    const int failure = errno;
    ::unlink(temporary.c_str());
    RaiseWritingProblem(userFolder, failure);
  }
  try {
    MoveFolderAside(path, userFolder);
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary.c_str());
    RaiseWritingProblem(userFolder, failure);
  }
  return path;
}

}  // namespace join
