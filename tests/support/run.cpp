/*
 * Starts a program in a child process with its streams, user and limits arranged by the options,
 * gathers what it writes and returns that with its exit status. Pipes, the optional terminal and
 * the argument list are made before the fork; the child then rewires its descriptors, gives up
 * privileges, sets limits and executes, in that order. The parent drops its copies of the child's
 * ends, polls until the last source has ended, and only then reaps the child. A checked step that
 * fails throws in the parent, but in the child becomes status 126, or 127 when the exec itself
 * fails.
 */
#include "run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace testing_support {
namespace {

// Reads errno, so it has to come straight after the call that failed.
[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Close-on-exec keeps the original ends out of the program; the copies dup2 makes lack the flag
// and survive.
void make_pipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) fail("pipe2");
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, const RunOptions& options) {
  int out[2], err[2];
  make_pipe(out);
  make_pipe(err);
  // The bytes for standard input wait in the pipe before the program
  // starts: no writer to run beside it.
  int in_pipe[2] = {-1, -1};
  if (!options.stdin_pipe.empty()) {
    make_pipe(in_pipe);
    const std::string& bytes = options.stdin_pipe;
    // Nothing reads until the fork, so the bytes must fit the pipe's buffer; a short write counts
    // as failure.
    if (write(in_pipe[1], bytes.data(), bytes.size()) !=
        ssize_t(bytes.size())) {
      fail("write to standard input's pipe");
    }
    close(in_pipe[1]);
  }
  int master = -1, slave = -1;
  if (options.terminal) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) fail("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    // The new session also makes the child a group leader, which the kill by group at the timeout
    // relies on.
    setsid();  // no controlling terminal unless we give it one
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    if (options.terminal) {
      // Standard input stays on the terminal, as in a user's shell; it also
      // keeps the terminal open for as long as the program runs.
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(options.stdout_on_terminal ? slave : out[1], 1);
      close(slave);
      // A terminal that takes escapes, whatever the tests were started in.
      setenv("TERM", "xterm", 1);
    } else {
      dup2(out[1], 1);
    }
    dup2(err[1], 2);
    // The last dup2 wins: piped bytes replace the terminal or /dev/null, and an input file
    // replaces both.
    if (in_pipe[0] >= 0) dup2(in_pipe[0], 0);
    if (!options.stdin_file.empty()) {
      const int f = open(options.stdin_file.c_str(), O_RDONLY);
      if (f < 0 || dup2(f, 0) < 0) _exit(126);
      close(f);
    }
    // Standard output and error files, named before any change of
    // directory or user.
    const std::pair<const std::filesystem::path*, int> files[] = {
        {&options.stdout_capture, 1}, {&options.stderr_capture, 2}};
    for (const auto& [file, fd] : files) {
      if (file->empty()) continue;
      const int f = open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (f < 0 || dup2(f, fd) < 0) _exit(126);
      close(f);
    }
    // Without O_CREAT the file must already exist; stdout_file wins when both are named.
    if (!options.stdout_file.empty() || !options.stdout_append.empty()) {
      const int f =
          options.stdout_file.empty()
              ? open(options.stdout_append.c_str(), O_WRONLY | O_APPEND)
              : open(options.stdout_file.c_str(), O_WRONLY);
      if (f < 0) _exit(126);
      dup2(f, 1);
      close(f);
    }
    // Closed after the last open, which would otherwise be given the freed number 1 or 2.
    if (options.stdout_closed) close(1);
    if (options.stderr_closed) close(2);
    // As a shell starts a program, whatever the test runner ignores.
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // Groups go before the user, since an ordinary user may no longer change them.
    if (options.gid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(gid_t(options.gid)) != 0)) {
      _exit(126);
    }
    if (options.uid >= 0 && setuid(uid_t(options.uid)) != 0) _exit(126);
    if (options.file_size_limit >= 0) {
      const rlimit limit{rlim_t(options.file_size_limit),
                         rlim_t(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.open_files_limit >= 0) {
      const rlimit limit{rlim_t(options.open_files_limit),
                         rlim_t(options.open_files_limit)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Linux counts the threads of the whole user here, not just this program's.
    if (options.threads_limit >= 0) {
      const rlimit limit{rlim_t(options.threads_limit),
                         rlim_t(options.threads_limit)};
      setrlimit(RLIMIT_NPROC, &limit);
    }
    for (const std::string& e : options.env)
      putenv(const_cast<char*>(e.c_str()));
    // No PATH search takes place, so argv[0] must be a path.
    execv(args[0], args.data());
    _exit(127);
  }
  // While the parent held a write end, its reads would never see the end of the pipe.
  close(out[1]);
  close(err[1]);
  if (slave >= 0) close(slave);
  if (in_pipe[0] >= 0) close(in_pipe[0]);

  RunResult result;
  struct Source {
    int fd;
    std::string* into;
    std::size_t limit;  // bytes to read before going away
  };
  constexpr std::size_t kAll = std::size_t(-1);
  std::vector<Source> open_sources = {
      {out[0], &result.out,
       options.stdout_read_limit < 0 ? kAll
                                     : std::size_t(options.stdout_read_limit)},
      {err[0], &result.err, kAll}};
  if (master >= 0) open_sources.push_back({master, &result.tty, kAll});
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool killed = false;
  while (!open_sources.empty()) {
    std::vector<pollfd> fds;
    for (const Source& s : open_sources) fds.push_back({s.fd, POLLIN, 0});
    int wait_ms = -1;
    if (options.timeout_seconds > 0 && !killed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      // Clamped at 0, because a negative wait means no limit to poll.
      wait_ms = int(std::max<long long>(0, left.count()));
    }
    const int ready = poll(fds.data(), fds.size(), wait_ms);
    if (ready < 0) {
      if (errno == EINTR) continue;
      fail("poll");
    }
    if (ready == 0) {
      // Out of time: the program and whatever it started go together.
      kill(-pid, SIGKILL);
      // Reaches a child that has not yet called setsid and so has no group of its own.
      kill(pid, SIGKILL);
      killed = true;
      continue;
    }
    // Backwards, so that an erase leaves the lower indexes of both lists matching.
    for (std::size_t i = fds.size(); i-- > 0;) {
      if (fds[i].revents == 0) continue;
      Source& s = open_sources[i];
      char buf[65536];
      // With a limit of 100000 and 65536 bytes held, 34464 are asked for; at the limit it is 0,
      // and the pipe is closed on the program.
      const std::size_t want =
          std::min(sizeof buf, s.limit - std::min(s.limit, s.into->size()));
      ssize_t n = want == 0 ? 0 : read(fds[i].fd, buf, want);
      if (n > 0) {
        s.into->append(buf, std::size_t(n));
      } else if (n == 0 || errno != EINTR) {
        // End of a pipe, or EIO once the terminal's last user is gone.
        close(fds[i].fd);
        open_sources.erase(open_sources.begin() + std::ptrdiff_t(i));
      }
    }
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as a shell does: SIGKILL, 9, gives 137.
  result.status =
      WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Replaces the piped text with the file's; one that cannot be opened reads as empty.
  const auto slurp = [](const std::filesystem::path& file, std::string& into) {
    if (file.empty()) return;
    std::ifstream in(file, std::ios::binary);
    into.assign(std::istreambuf_iterator<char>(in),
                std::istreambuf_iterator<char>());
  };
  slurp(options.stdout_capture, result.out);
  slurp(options.stderr_capture, result.err);
  return result;
}

// Tries fixed directories in order, whatever PATH says; empty when none has an executable of that
// name.
std::string find_program(const char* name) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string path = std::string(dir) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

}  // namespace testing_support
