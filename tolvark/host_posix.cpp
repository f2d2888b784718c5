// host_posix.cpp - the tool's surroundings on a POSIX host.
#include <fcntl.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "host.h"

namespace {

int out_error = 0;
bool in_closed = false;  // standard input was closed when the run started
int reader_hold = -1;    // the output FIFO, held open while it is made

// Line reads from a regular file, over reads of a whole buffer at a time:
// fgets pays for its generality on every line.
struct Reader {
  FILE* stream = nullptr;  // the stream read; nullptr: none yet
  bool plain = false;      // a regular file: read here, else by fgets
  bool ended = false;      // a read came back short: the end, or an error
  int error = 0;           // errno of a read that failed
  std::size_t pos = 0, len = 0;
  char buf[64 * 1024];
};

Reader reader;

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
      if (fd == STDIN_FILENO) in_closed = true;
      const int null = open("/dev/null", O_RDONLY);
      if (null >= 0 && null != fd) close(null);
    }
  }
}

bool host_out_is_console(void) { return isatty(STDOUT_FILENO) == 1; }

void host_stream_own(FILE* stream) {
  __fsetlocking(stream, FSETLOCKING_BYCALLER);
  reader.stream = nullptr;  // a new stream, even at a freed one's address
  // A terminal keeps its own buffering.
  if (isatty(fileno(stream)) == 1) return;
  // Standard output gets its bytes in batches of the tool's own: a buffer
  // would only copy them once more.
  if (stream == stdout) {
    setvbuf(stream, nullptr, _IONBF, 0);
    return;
  }
  // cmds.txt in large reads. The buffer is given: asked for a size
  // alone, the C library keeps to the file system's block (4 KiB). The
  // stream lives to the end of the run.
  static char buffer[64 * 1024];
  static bool given = false;
  if (!given) {
    given = true;
    setvbuf(stream, buffer, _IOFBF, sizeof buffer);
  }
}

namespace {

// fgets, a byte at a time: the same bytes, and their count.
char* gets_counted(char* s, int n, FILE* stream, size_t* got) {
  std::size_t k = 0;
  for (int c; k + 1 < std::size_t(n) && (c = getc_unlocked(stream)) != EOF;) {
    s[k++] = char(c);
    if (c == '\n') break;
  }
  // As fgets: a failed read loses the piece.
  if (k == 0 || std::ferror(stream)) return nullptr;
  s[k] = '\0';
  *got = k;
  return s;
}

}  // namespace

char* host_gets(char* s, int n, FILE* stream, size_t* counted) {
  Reader& r = reader;
  if (r.stream != stream) {
    struct stat st;
    r.stream = stream;
    r.plain = fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode);
    r.ended = false;
    r.error = 0;
    r.pos = r.len = 0;
  }
  // A pipe or a terminal hands out lines as they come: fgets waits for
  // no more than one.
  if (!r.plain || n <= 1) {
    return counted != nullptr && n > 1 ? gets_counted(s, n, stream, counted)
                                       : std::fgets(s, n, stream);
  }
  const std::size_t most = std::size_t(n) - 1;
  std::size_t got = 0;
  bool out = false;  // the piece ran into the end of what could be read
  while (got < most) {
    if (r.pos == r.len) {
      out = r.ended;
      if (out) break;
      // One read of the file (fread reads straight into buf); short only
      // at the end or on an error.
      r.len = std::fread(r.buf, 1, sizeof r.buf, stream);
      r.pos = 0;
      r.ended = r.len < sizeof r.buf;
      if (r.ended && std::ferror(stream)) r.error = errno;
      out = r.len == 0;
      if (out) break;
    }
    const char* from = r.buf + r.pos;
    const std::size_t room = std::min(r.len - r.pos, most - got);
    const void* lf = std::memchr(from, '\n', room);
    const std::size_t take =
        lf != nullptr ? std::size_t(static_cast<const char*>(lf) - from) + 1
                      : room;
    std::memcpy(s + got, from, take);
    got += take;
    r.pos += take;
    if (lf != nullptr) break;
  }
  // As fgets: nothing read, or the piece needed bytes that a failed read
  // did not bring; errno is that read's, as after the read itself.
  if (out && r.error != 0) {
    errno = r.error;
    return nullptr;
  }
  if (got == 0) return nullptr;
  s[got] = '\0';
  if (counted != nullptr) *counted = got;
  return s;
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
  const int got_b = b != nullptr ? stat(b, &sb) : fstat(STDIN_FILENO, &sb);
  return stat(a, &sa) == 0 && got_b == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool host_names_stdout(const char* name) {
  struct stat sn, so;
  return stat(name, &sn) == 0 && fstat(STDOUT_FILENO, &so) == 0 &&
         sn.st_dev == so.st_dev && sn.st_ino == so.st_ino;
}

int host_input_refused(FILE* in) {
  // As the stream library would find on the first read: cat says the same.
  if (in == stdin && in_closed) return EBADF;
  struct stat st;
  if (fstat(fileno(in), &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

size_t host_peek(FILE* in, unsigned char* buf, size_t n) {
  const int fd = fileno(in);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const off_t at = lseek(fd, 0, SEEK_CUR);
  if (at < 0) return 0;
  const ssize_t got = pread(fd, buf, n, at);
  return got > 0 ? size_t(got) : 0;
}

void host_await_reader(const char* name) {
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  do {
    reader_hold = open(name, O_WRONLY | O_CLOEXEC);
  } while (reader_hold < 0 && errno == EINTR);
}

void host_output_made(void) {
  if (reader_hold >= 0) close(reader_hold);
  reader_hold = -1;
}

const char* host_create_reason(const char* name, int code) {
  // The emulated DOS gives its codes only; the name is looked at again to
  // find the system's reason among those the codes stand for.
  if (code != 2 && code != 3 && code != 5) return nullptr;
  if (*name == '\0') return std::strerror(ENOENT);
  struct stat st;
  if (stat(name, &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
    return code == 5 ? std::strerror(EACCES) : nullptr;
  }
  const int missing = errno;
  if (missing != ENOENT || code == 5) return std::strerror(missing);
  // No such file, and none can be made: its directory is missing (or is
  // no directory), or may not be written.
  const char* slash = std::strrchr(name, '/');
  std::string dir = slash == nullptr ? "." : std::string(name, slash);
  if (dir.empty()) dir = "/";
  if (stat(dir.c_str(), &st) != 0) return std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
  return std::strerror(EACCES);
}

void host_out_failed(void) {
  if (out_error == 0) out_error = errno != 0 ? errno : EIO;
}

const char* host_out_reason(void) { return std::strerror(out_error); }
