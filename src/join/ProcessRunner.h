#pragma once
// Starts a command line as a child process and waits for its end while letting the window
// handle its events. No shell is involved: the line is split into arguments by its quotes.

#include <cstdint>
#include <string>
#include <vector>

#include "EventPump.h"

namespace join {

// Splits at spaces and tabs outside double quotes; the quotes themselves are dropped.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The child's exit code (128 + the signal when a signal ended it). When it cannot be started:
// its errno plus 0x80040000, as a signed 32-bit number. A window style outside 0..6 counts as 6;
// a console child has no window, so the style changes nothing else here.
int32_t ShellAndWait(const std::string& commandLine, app::EventPump& pump, int32_t windowStyle = 6);

// The two halves of ShellAndWait, for a child that runs while other work goes on: Start gives the
// process id, or a negative number (errno + 0x80040000) when it could not be started. Wait gives
// the exit code, or errno + 0x80040000 when the process cannot be waited for (not our child).
int64_t StartProcess(const std::string& commandLine);
int32_t WaitForProcess(int64_t process, app::EventPump& pump);

// Starts a program with exactly these arguments (the first names the program; every byte of each
// survives), its input from /dev/null and, when `errorLog` is given, its error output into that new
// file. The process id, or errno + 0x80040000 when it could not be started.
int64_t StartProgram(const std::vector<std::string>& arguments, const std::string& errorLog = {});

}  // namespace join
