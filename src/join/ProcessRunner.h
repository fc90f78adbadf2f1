#pragma once
// Starts a program as a child process with an argument vector (no shell, no command line to split)
// and waits for its end while letting the window handle its events.

#include <cstdint>
#include <string>
#include <vector>

#include "EventPump.h"

namespace join {

// Starts a program with exactly these arguments (the first names the program; every byte of each
// survives), its input from /dev/null and, when `errorLog` is given, its error output into that new
// file. The child is killed (SIGKILL) when the thread that started it ends, so a join that is killed
// or quits takes its converter with it. The process id, or errno + 0x80040000 when it could not be
// started (the program missing or not executable, the log not made).
int64_t StartProgram(const std::vector<std::string>& arguments, const std::string& errorLog = {});

// The child's exit code (128 + the signal when a signal ended it), or errno + 0x80040000 (a signed
// 32-bit number) when the process cannot be waited for (not our child); a failed start's number is
// given back as it is.
int32_t WaitForProcess(int64_t process, app::EventPump& pump);

}  // namespace join
