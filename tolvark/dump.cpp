// tolvark-dump - lists a cmds.dat, or writes the cmds.txt that compiles to
// it.
//
// Records that no line of cmds.txt can produce are named on standard error
// with their number and the reason; they are left out of the message file,
// and the command then ends with status 1.
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

bool read_file(const char* name, std::string& bytes) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  char buf[8192];
  std::size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
  const bool ok = !std::ferror(f);
  const int saved = errno;
  std::fclose(f);
  errno = saved;
  return ok;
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

  std::string bytes;
  if (!read_file(name, bytes)) {
    std::fprintf(stderr, "tolvark-dump: cannot read %s: %s\n", name,
                 std::strerror(errno));
    return kExitTrouble;
  }

  int status = 0;
  const std::size_t records = bytes.size() / sizeof(_cdd);
  for (std::size_t k = 0; k < records; ++k) {
    _cdd rec;
    std::memcpy(&rec, bytes.data() + k * sizeof rec, sizeof rec);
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
  if (const std::size_t rest = bytes.size() % sizeof(_cdd); rest != 0) {
    std::fprintf(stderr,
                 "tolvark-dump: %s: record %zu: the file ends %zu bytes into "
                 "it; a record is %zu bytes\n",
                 name, records, rest, sizeof(_cdd));
    status = kExitRefused;
  }

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tolvark-dump: cannot write to standard output: %s\n",
                 std::strerror(errno));
    return kExitTrouble;
  }
  return status;
}
