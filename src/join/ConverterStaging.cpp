#include "ConverterStaging.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

bool HoldsBytes(const std::string& path, std::span<const uint8_t> bytes) {
  imaging::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsValid() || file.Size() != static_cast<int64_t>(bytes.size())) return false;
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

std::string ExtractConverter(const std::string& userFolder, app::EventPump& pump) {
  const auto bytes = CarriedConverter();
  static const std::string name = "pictoweave-convert-" + DigestOf(bytes);
  const std::string path = userFolder + "/" + name;
  if (HoldsBytes(path, bytes)) return path;
  pump.ProcessEvents();
  std::string temporary = userFolder + "/.convert-XXXXXX";
  imaging::FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!file.IsValid()) imaging::RaiseForErrno(errno);
  if (::fchmod(file.Get(), 0700) != 0 || !file.WriteAll(bytes.data(), bytes.size()) || !file.Close() ||
      ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary.c_str());
    imaging::RaiseForErrno(failure);
  }
  return path;
}

}  // namespace join
