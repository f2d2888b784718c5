// run.h - run a program as a user would, and collect what it did.
#ifndef ZUL_TESTS_SUPPORT_RUN_H
#define ZUL_TESTS_SUPPORT_RUN_H

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A build under AddressSanitizer, which needs terabytes of address space
// and catches SIGSEGV, SIGBUS and SIGFPE itself.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

struct RunOptions {
  std::filesystem::path cwd{};  // empty: the test's own
  // Give the program a pseudo-terminal (80x25) as its controlling terminal;
  // everything drawn on it ends up in RunResult::tty.
  bool terminal = false;
  // With a terminal: standard output goes to the terminal too, rather than
  // to a pipe.
  bool stdout_on_terminal = false;
  // Run under another user and group id (for permission cases as root).
  int uid = -1;
  int gid = -1;
  // Largest file the program may write, in bytes (-1: no limit), as
  // `ulimit -f` sets it. The program starts with SIGXFSZ (and SIGPIPE) at
  // their defaults, as a shell starts it: past the limit it is killed
  // unless it sees to that itself.
  long file_size_limit = -1;
  // NAME=VALUE settings added to the program's environment.
  std::vector<std::string> env{};
  // The program starts with standard output, or standard error, closed
  // (as `>&-` and `2>&-` do).
  bool stdout_closed = false;
  bool stderr_closed = false;
  // Standard input: this file, or these bytes through a pipe (at most a
  // pipe's buffer of them); else /dev/null, or the terminal.
  std::filesystem::path stdin_file{};
  std::string stdin_pipe{};
  // A file opened for writing as standard output, such as /dev/full.
  std::string stdout_file{};
  // A file that standard output appends to, as `>>` does.
  std::filesystem::path stdout_append{};
  // Standard output is read up to this many bytes, and then the pipe's
  // reader goes away, as with `| head -c N` (-1: read to the end).
  long stdout_read_limit = -1;
  // Most descriptors the program may hold (-1: as inherited). Descriptors
  // 0 to 2 are open already, so 3 leaves it none to open.
  long open_files_limit = -1;
  // Most processes and threads the program's user may have (-1: as
  // inherited), as `ulimit -u` sets it. Root is not held to it: give a uid.
  long threads_limit = -1;
  // Standard output and error go to these files (created or emptied)
  // rather than to pipes; RunResult::out and err hold what they received.
  std::filesystem::path stdout_capture{};
  std::filesystem::path stderr_capture{};
  // A program still running after this many seconds is killed (status
  // 128 + SIGKILL); 0 waits for ever.
  int timeout_seconds = 0;
};

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // standard output (when it is not the terminal)
  std::string err;  // standard error
  std::string tty;  // what reached the terminal
};

// Without a terminal the program runs in a session of its own, so it has
// no controlling terminal at all, as under cron or CI.
RunResult run(const std::vector<std::string>& argv,
              const RunOptions& options = {});

// The full path of an installed program (in /usr/bin, /bin, /usr/sbin or
// /sbin), or "" when it is not installed.
std::string find_program(const char* name);

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_RUN_H
