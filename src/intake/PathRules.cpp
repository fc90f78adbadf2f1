/*
 * Name and path rules of the intake. They work on the bytes of the text and on POSIX stat, lstat
 * and access. For the safety check, names are decoded as UTF-8 one code point at a time.
 */
#include "PathRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

namespace intake {

namespace {

std::string OnePass(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Example: "a///b" keeps the first "/", skips the second and keeps the third, giving "a//b".
    if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') ++i;  // the pair becomes one
  }
  return out;
}

// The next code point of UTF-8 text, or -1 for a byte sequence that is not UTF-8.
int32_t NextCodePoint(const std::string& text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four. Any other lead, or a sequence that runs past the end, fails after one byte, so each bad
  // byte is counted once.
  int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) {
    ++at;
    return -1;
  }
  // 0x7F >> length keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  int32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) {
      ++at;
      return -1;
    }
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  const int32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  at += length;
  // Example: C0 80 decodes to 0, which is below the two-byte smallest 0x80, so it fails after
  // stepping over both bytes.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;  // overlong, surrogate
  return code;
}

bool Match(const char* name, const char* pattern) {
  for (; *pattern; ++pattern, ++name) {
    if (*pattern == '*') {
      while (pattern[1] == '*') ++pattern;
      for (const char* rest = name;; ++rest) {
        if (Match(rest, pattern + 1)) return true;
        if (!*rest) return false;
      }
    }
    if (!*name) return false;
    if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name))) {
      return false;
    }
  }
  return !*name;
}

}  // namespace

std::string CollapseSeparators(const std::string& path) {
  if (path.empty() || path[0] != '/') return OnePass(path);
  size_t k = 1;
  while (k < path.size() && path[k] == '/') ++k;
  return "/" + OnePass(path.substr(k));
}

bool HasUnsafeChars(const std::string& name) {
  for (size_t at = 0; at < name.size();) {
    const int32_t code = NextCodePoint(name, at);
    // A -1 from a bad sequence is below 32, so it counts as unsafe.
    if (code < 32 || (code >= 127 && code <= 159) || code == '?') return true;
  }
  return false;
}

bool IsOpenableFile(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

int AttributesOf(const std::string& path) {
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) return -1;
  struct stat target = own;
  const bool link = S_ISLNK(own.st_mode);
  if (link && ::stat(path.c_str(), &target) != 0) target = own;
  const auto slash = path.find_last_of('/', path.size() > 1 && path.back() == '/' ? path.size() - 2 : std::string::npos);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  int value = 0;
  if (S_ISDIR(target.st_mode)) value += 16;
  // Example: a writable regular file ".x" gives 2 + 32 = 34.
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") value += 2;
  if (::access(path.c_str(), W_OK) != 0) value += 1;
  if (S_ISREG(target.st_mode)) value += 32;
  if (link) value += 1024;
  return value;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  return pattern == "*.*" || pattern == "*" || Match(name.c_str(), pattern.c_str());
}

bool NaturalLess(const std::string& a, const std::string& b) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  auto lower = [](char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {  // numbers by their value: fewer significant digits first
      size_t ei = i, ej = j;
      while (ei < a.size() && digit(a[ei])) ++ei;
      while (ej < b.size() && digit(b[ej])) ++ej;
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int order = a.compare(si, ei - si, b, sj, ej - sj);
      if (order != 0) return order < 0;
      i = ei, j = ej;
      continue;
    }
    if (lower(a[i]) != lower(b[j])) return lower(a[i]) < lower(b[j]);
    ++i, ++j;
  }
  // When one name is a prefix of the other, the shorter one comes first.
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  return a < b;  // names that compare alike keep a fixed order
}

}  // namespace intake
