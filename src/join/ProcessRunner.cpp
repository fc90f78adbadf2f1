#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace join {

namespace {

constexpr int32_t kStartErrorOffset = static_cast<int32_t>(0x80040000u);

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 0;
}

// Waits for the child while events run: a process descriptor wakes the wait the moment the child
// ends; between wake-ups the window gets its events.
int WaitWhilePumping(pid_t child, app::EventPump& pump) {
  const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  int status = 0;
  for (;;) {
    pump.ProcessEvents();
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {  // not our child, or no longer: not a success
      const int failure = errno;
      if (descriptor >= 0) ::close(descriptor);
      return failure + kStartErrorOffset;
    }
    if (descriptor >= 0) {
      pollfd ready{descriptor, POLLIN, 0};
      ::poll(&ready, 1, 10);  // at most 10 ms between event rounds
    } else {
      ::usleep(2000);  // kernels without process descriptors
    }
  }
  if (descriptor >= 0) ::close(descriptor);
  return ExitCodeOf(status);
}

}  // namespace

int64_t StartProgram(const std::vector<std::string>& arguments, const std::string& errorLog) {
  if (arguments.empty()) return ENOENT + kStartErrorOffset;
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (!errorLog.empty()) {
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorLog.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  }
  pid_t child = 0;
  const int failure = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return failure != 0 ? failure + kStartErrorOffset : child;
}

int32_t WaitForProcess(int64_t process, app::EventPump& pump) {
  if (process < 0) return static_cast<int32_t>(process);
  return WaitWhilePumping(static_cast<pid_t>(process), pump);
}

}  // namespace join
