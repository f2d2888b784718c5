// host_posix.cpp - the tool's surroundings on a POSIX host.
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host.h"

namespace {

int out_error = 0;

}  // namespace

void host_prepare(void) {
  // `tolvark | head` and `ulimit -f` must not kill the run with cmds.dat
  // cut short: the write fails (EPIPE, EFBIG) and the run reports it.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A closed standard stream gets /dev/null opened for reading only, so
  // writes to it still fail as before, and no file opened later can take
  // its number and receive what is meant for it. Lower numbers are taken
  // first, so open() hands out exactly the one that is missing.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0 && null != fd) close(null);
    }
  }
}

bool host_out_is_console(void) { return isatty(STDOUT_FILENO) == 1; }

void host_stream_own(FILE* stream) {
  __fsetlocking(stream, FSETLOCKING_BYCALLER);
  // Files and pipes in large pieces; a terminal keeps its own buffering.
  if (isatty(fileno(stream)) != 1) {
    setvbuf(stream, nullptr, _IOFBF, 64 * 1024);
  }
}

bool host_console_due(void) {
  // Faster than this, a terminal's updates blur into one another anyway.
  constexpr long kEveryNs = 8'000'000;
  static timespec last{};
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return true;
  const long long passed = (now.tv_sec - last.tv_sec) * 1'000'000'000LL +
                           (now.tv_nsec - last.tv_nsec);
  if (passed < kEveryNs) return false;
  last = now;
  return true;
}

bool host_same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

void host_out_failed(void) {
  if (out_error == 0) out_error = errno != 0 ? errno : EIO;
}

const char* host_out_reason(void) { return std::strerror(out_error); }
