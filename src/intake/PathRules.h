#pragma once
// The small rules the intake applies to names and paths.

#include <string>

namespace intake {

// Doubled "/" become single, one pass from the left without overlap ("///" gives "//"); a leading
// run of "/" becomes one "/".
std::string CollapseSeparators(const std::string& path);

// True when the name holds a character the intake will not take: a code point below 32, from 127
// to 159, or "?"; bytes that are not UTF-8 count as "?".
bool HasUnsafeChars(const std::string& name);

// True when the path is a regular file, or a link to one: folders, FIFOs, sockets and devices are
// no pictures (reading a FIFO could block the join for ever).
bool IsOpenableFile(const std::string& path);

// The attribute value of a path as the intake's rules count it: directory 16, hidden 2 (the name
// starts with "."), read-only 1 (not writable by the user), archive 32 (a regular file), reparse
// point 1024 (a symbolic link). -1 when the path cannot be examined.
int AttributesOf(const std::string& path);

// Wildcard match of a name against a pattern of "*" and "?", letters of either case alike; "*.*"
// matches every name.
bool MatchesPattern(const std::string& name, const std::string& pattern);

// Names in the order a file manager shows them: case-insensitive, digits by their value.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace intake
