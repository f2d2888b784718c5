// tolvark-dump - lists a cmds.dat, or writes the cmds.txt that compiles to
// it.
//
// Records that no line of cmds.txt can produce are named on standard error
// with their number and the reason; they are left out of the message file,
// and the command then ends with status 1.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "message.h"
#include "msgline.h"

#ifndef TOLVARK_VERSION
#define TOLVARK_VERSION "1.0"
#endif

namespace {

constexpr int kExitRefused = 1;  // some record has no line
constexpr int kExitTrouble = 2;  // bad arguments, unreadable file, output lost

const char kHelp[] =
    "Usage: tolvark-dump [--text] [FILE]\n"
    "Lists the message records of FILE (cmds.dat when none is given): each\n"
    "record's number, its length field and its text in the message language.\n"
    "\n"
    "  -t, --text  write the message file instead: the lines of a cmds.txt\n"
    "              that tolvark compiles to the same records\n"
    "  --help      print this text and end\n"
    "  --version   print the version and end\n"
    "\n"
    "Exit status: 0 every record shown; 1 some record cannot come from any\n"
    "line (each is named on standard error); 2 trouble.\n";

// Records go through a buffer of this many at a time, so memory stays the
// same whatever the size of the input, endless ones such as /dev/zero too.
constexpr std::size_t kBufferRecords = 256;

// Reads what is there into buf, up to size bytes: 0 at the end of the
// input, -1 on an error (errno says which).
ssize_t read_some(int fd, char* buf, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, buf, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that goes away is reported, not a reason to die.
  signal(SIGPIPE, SIG_IGN);

  bool text = false;
  const char* name = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-t" || a == "--text")) {
      text = true;
    } else if (options && a == "--help") {
      std::fputs(kHelp, stdout);
      return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
    } else if (options && a == "--version") {
      std::fputs("tolvark-dump " TOLVARK_VERSION "\n", stdout);
      return std::fflush(stdout) == 0 ? 0 : kExitTrouble;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr,
                   "tolvark-dump: unknown option %s\n"
                   "Usage: tolvark-dump [--text] [FILE]\n",
                   argv[i]);
      return kExitTrouble;
    } else if (name == nullptr) {
      name = argv[i];
    } else {
      std::fprintf(stderr,
                   "tolvark-dump: one file at a time\n"
                   "Usage: tolvark-dump [--text] [FILE]\n");
      return kExitTrouble;
    }
  }
  if (name == nullptr) name = "cmds.dat";

  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tolvark-dump: cannot read %s: %s\n", name,
                 std::strerror(errno));
    return kExitTrouble;
  }

  int status = 0;
  char buf[kBufferRecords * sizeof(_cdd)];
  std::size_t have = 0;  // bytes in buf: less than a record between reads
  std::size_t k = 0;     // the number of the next record
  bool ended = false;    // the input's end was reached
  while (!ended) {
    const ssize_t got = read_some(fd, buf + have, sizeof buf - have);
    if (got < 0) {
      std::fprintf(stderr, "tolvark-dump: cannot read %s: %s\n", name,
                   std::strerror(errno));
      close(fd);
      return kExitTrouble;
    }
    ended = got == 0;
    have += std::size_t(got);
    // A read from a pipe may stop inside a record: that piece moves to the
    // front of buf to wait for the rest.
    std::size_t at = 0;
    for (; have - at >= sizeof(_cdd); at += sizeof(_cdd), ++k) {
      _cdd rec;
      std::memcpy(&rec, buf + at, sizeof rec);
      const MsgLine m = recline(rec, text ? LineFor::kFile : LineFor::kPerson);
      if (!m.why.empty()) {
        std::fprintf(stderr, "tolvark-dump: %s: record %zu: %s\n", name, k,
                     m.why.c_str());
        status = kExitRefused;
        if (text) continue;
      }
      if (text) {
        std::fwrite(m.line.data(), 1, m.line.size(), stdout);
        std::fputc('\n', stdout);
      } else {
        std::printf("%4zu  len %3d  %s\n", k, int{rec.len}, m.line.c_str());
      }
    }
    std::memmove(buf, buf + at, have - at);
    have -= at;
    // Once the output is lost there is no use reading on, and an endless
    // input would never end.
    if (std::ferror(stdout)) break;
  }
  close(fd);
  if (ended && have != 0) {
    std::fprintf(stderr,
                 "tolvark-dump: %s: record %zu: the file ends %zu bytes into "
                 "it; a record is %zu bytes\n",
                 name, k, have, sizeof(_cdd));
    status = kExitRefused;
  }

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tolvark-dump: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return kExitTrouble;
  }
  return status;
}
