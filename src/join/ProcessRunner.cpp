#include "ProcessRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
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

// In the child between vfork and exec, sharing the parent's memory (system calls only, nothing
// that allocates or locks): the handlers the parent set give way to the defaults before signals are
// let in again, and the child is killed when its parent ends, so a killed join leaves no converter
// running on; a parent that ended before that was set shows as a changed parent id. A failure to
// start is left in `failure`.
[[noreturn]] void RunChild(char* const* argv, const char* errorLog, pid_t parent, const sigset_t& mask,
                           volatile int& failure) {
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN && action.sa_handler != SIG_DFL) {
      action.sa_handler = SIG_DFL;
      action.sa_flags = 0;
      ::sigaction(signal, &action, nullptr);
    }
  }
  ::sigprocmask(SIG_SETMASK, &mask, nullptr);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    failure = errno;
    ::_exit(127);
  }
  if (::getppid() != parent) ::_exit(127);  // the parent is gone already: nobody waits for this child
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (input < 0 || ::dup2(input, STDIN_FILENO) < 0) {
    failure = errno;
    ::_exit(127);
  }
  if (errorLog) {
    const int log = ::open(errorLog, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (log < 0 || ::dup2(log, STDERR_FILENO) < 0) {
      failure = errno;
      ::_exit(127);
    }
  }
  ::execve(argv[0], argv, environ);
  failure = errno;
  ::_exit(127);
}

// vfork, not fork: the program is started as cheaply from a process of a gigabyte as from a small
// one (fork copies the page tables: 7 ms at 200 MB, 70 ms at 1 GB).
pid_t StartChild(char* const* argv, const char* errorLog, volatile int& failure) {
  sigset_t all, mask;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &mask);
  const pid_t parent = ::getpid();
  const pid_t child = ::vfork();
  if (child == 0) RunChild(argv, errorLog, parent, mask, failure);
  if (child < 0) failure = errno;
  ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  return child;
}

}  // namespace

int64_t StartProgram(const std::vector<std::string>& arguments, const std::string& errorLog) {
  if (arguments.empty()) return ENOENT + kStartErrorOffset;
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  volatile int failure = 0;
  const pid_t child = StartChild(argv.data(), errorLog.empty() ? nullptr : errorLog.c_str(), failure);
  if (failure == 0) return child;
  if (child > 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return failure + kStartErrorOffset;
}

int32_t WaitForProcess(int64_t process, app::EventPump& pump) {
  if (process < 0) return static_cast<int32_t>(process);
  return WaitWhilePumping(static_cast<pid_t>(process), pump);
}

}  // namespace join
