// cPalette's two file formats: the binary palette file and the JASC text palette.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>

#include "FileDescriptor.h"
#include "Palette.h"
#include "Rounding.h"
#include "RuntimeError.h"

namespace imaging {

namespace {

constexpr int32_t kMaxBinaryEntries = 4097;

int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

// A piece of a JASC line as a byte, as the numeric conversion of text does: surrounding blanks are
// allowed, a fraction rounds to even; not a number is Type mismatch, outside 0..255 Overflow.
uint8_t TextToByte(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const bool numeric = !text.empty() && (std::isdigit(static_cast<unsigned char>(text.front())) ||
                                         text.front() == '-' || text.front() == '.');
  if (!numeric) Raise(ErrTypeMismatch);  // also keeps "inf" and "nan" out
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (text.empty() || error == std::errc::invalid_argument || end != text.data() + text.size()) Raise(ErrTypeMismatch);
  if (error == std::errc::result_out_of_range) Raise(ErrOverflow);
  return RoundToByte(value);
}

// Splits at every occurrence of the separator, keeping empty pieces.
std::vector<std::string_view> SplitKeepingEmpty(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size()) {
    pieces.push_back(text.substr(start, at - start));
  }
  pieces.push_back(text.substr(start));
  return pieces;
}


}  // namespace

bool cPalette::Load(const std::string& sFileName, int32_t& lPosition) {
  FileDescriptor file = FileDescriptor::OpenForReading(sFileName);
  if (!file.IsValid()) return false;
  if (lPosition < 1) lPosition = 0;
  uint8_t countBytes[4];
  if (file.ReadAt(static_cast<uint64_t>(lPosition), countBytes, 4) != 4) return false;
  const int32_t n = ReadInt32(countBytes);
  if (n < 1 || n > kMaxBinaryEntries) return false;

  entries_.assign(static_cast<size_t>(n), PaletteEntry{});
  static_assert(sizeof(PaletteEntry) == 4);
  const auto wanted = static_cast<size_t>(n) * 4;
  if (file.ReadAt(static_cast<uint64_t>(lPosition) + 4, entries_.data(), wanted) != static_cast<int64_t>(wanted)) {
    return false;  // the count stays, the entries partly filled
  }
  lPosition += 4 + 4 * n;
  return true;
}

bool cPalette::Save(const std::string& sFileName, int32_t lPosition) const {
  FileDescriptor file = FileDescriptor::CreateForWriting(sFileName);
  if (!file.IsValid()) return false;
  if (lPosition >= 1 && ::lseek(file.Get(), lPosition, SEEK_SET) < 0) return false;
  const auto count = static_cast<uint32_t>(Count());
  const uint8_t countBytes[4] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                                 static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)};
  if (!file.WriteAll(countBytes, 4)) return false;
  if (entries_.empty()) Raise(ErrSubscript);  // there is no first entry to write from
  const bool written = file.WriteAll(entries_.data(), entries_.size() * 4);
  return file.Close() && written;
}

bool cPalette::LoadFromJASCFile(const std::string& sFileName) {
  entries_.clear();
  try {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(sFileName, bytes)) RaiseForErrno(errno);
    const std::string text(bytes.begin(), bytes.end());
    for (std::string_view line : SplitKeepingEmpty(text, "\r\n")) {
      const auto pieces = SplitKeepingEmpty(line, " ");
      if (pieces.size() != 3) continue;  // header lines, and lines with doubled or trailing spaces
      const uint8_t red = TextToByte(pieces[0]);
      const uint8_t green = TextToByte(pieces[1]);
      const uint8_t blue = TextToByte(pieces[2]);
      Add(red, green, blue);
    }
  } catch (const RuntimeError& error) {
    throw RuntimeError(error.Number(), ProgramName() + ".cPalette", error.Description());
  }
  return true;
}

}  // namespace imaging
