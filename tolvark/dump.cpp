// tolvark-dump - lists a cmds.dat, or writes the cmds.txt that compiles to
// it.
//
// Records that no line of cmds.txt can produce are named on standard error
// with their number and the reason; they are left out of the message file,
// and the command then ends with status 1.
#include <fcntl.h>
#include <getopt.h>
#include <iconv.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "message.h"
#include "msgline.h"

#ifndef TOLVARK_VERSION
#define TOLVARK_VERSION "1.0"
#endif

namespace {

constexpr int kExitRefused = 1;  // some record has no line
constexpr int kExitTrouble = 2;  // bad arguments, unreadable file, output lost

const char kHelp[] =
    "Usage: tolvark-dump [OPTION]... [FILE]\n"
    "Lists the message records of FILE (cmds.dat when none is given; - is\n"
    "standard input): each record's number, its length field and its text in\n"
    "the message language.\n"
    "\n"
    "      --text            write the message file instead: the lines of a\n"
    "                        cmds.txt that tolvark compiles to the same\n"
    "                        records\n"
    "  -t, --to-code=NAME    write the texts in the charset NAME (UTF-8, "
    "say),\n"
    "                        converted from the records' code page by\n"
    "                        iconv(3); a message file written so compiles\n"
    "                        back with tolvark -f NAME\n"
    "  -f, --from-code=NAME  the records' code page, with -t (CP437 when not\n"
    "                        given)\n"
    "      --help            print this text and end\n"
    "      --version         print the version and end\n"
    "\n"
    "A listing shows control bytes as <XX>, and without -t the bytes from 7Fh\n"
    "too; with -t a byte that the code page lacks shows as <XX>, and --text\n"
    "leaves out its record, naming it.\n"
    "\n"
    "Exit status: 0 every record shown; 1 some record cannot come from any\n"
    "line (each is named on standard error); 2 trouble: a usage error, an\n"
    "unreadable file, an output that could not be written.\n"
    "See tolvark-dump(1) and tolvark(1).\n";

const char kVersion[] =
    "tolvark-dump (Zenthra Language File Compiler) " TOLVARK_VERSION
    "\n"
    "Copyright (C) 2026 The Zenthra developers. All rights reserved.\n";

// Values of the options that have no letter.
enum : int { kTextOption = 256, kHelpOption, kVersionOption };

const option kLong[] = {
    {"text", no_argument, nullptr, kTextOption},
    {"to-code", required_argument, nullptr, 't'},
    {"from-code", required_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// A leading ':' has a missing argument come back as ':'.
const char kShort[] = ":t:f:";

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// The conversion of -t, closed however main ends.
struct Conversion {
  iconv_t cd = kNoConversion;
  ~Conversion() {
    if (cd != kNoConversion) iconv_close(cd);
  }
};

// The line, bytes of the records' code page, in the charset of -t, through
// cd. A byte that does not convert (no character of the code page, or one
// that the charset lacks) becomes <XX> in a listing; in a message file it
// cannot be written, and `why` says so.
std::string converted(iconv_t cd, const std::string& line, bool for_file,
                      const char* from, const char* to, std::string& why) {
  std::string out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* ip = const_cast<char*>(line.data());
  std::size_t il = line.size();
  char buf[1024];
  for (;;) {
    char* op = buf;
    std::size_t ol = sizeof buf;
    const std::size_t r = il == 0 ? iconv(cd, nullptr, nullptr, &op, &ol)
                                  : iconv(cd, &ip, &il, &op, &ol);
    out.append(buf, std::size_t(op - buf));
    if (r != static_cast<std::size_t>(-1) && il == 0) {
      if (op == buf) return out;  // the state reset: nothing more comes
      continue;
    }
    if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02X", unsigned(uint8_t(*ip)));
    if (for_file) {
      why = std::string("its text holds the byte ") + hex +
            "h, which does not convert from " + from + " to " + to;
      return out;
    }
    out += std::string("<") + hex + ">";
    ++ip;
    --il;
  }
}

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
  const char* from = nullptr;
  const char* to = nullptr;
  opterr = 0;
  for (int found;
       (found = getopt_long(argc, argv, kShort, kLong, nullptr)) >= 0;) {
    switch (found) {
      case kTextOption:
        text = true;
        break;
      case 't':
        to = optarg;
        break;
      case 'f':
        from = optarg;
        break;
      case kHelpOption:
        return cli_print("tolvark-dump", kHelp) ? 0 : kExitTrouble;
      case kVersionOption:
        return cli_print("tolvark-dump", kVersion) ? 0 : kExitTrouble;
      default:
        cli_refuse("tolvark-dump", found, argv, "tf", kLong);
        return kExitTrouble;
    }
  }
  if (optind + 1 < argc) {
    cli_misuse("tolvark-dump", "extra operand", argv[optind + 1]);
    return kExitTrouble;
  }
  const char* name = optind < argc ? argv[optind] : "cmds.dat";
  const bool from_stdin = std::strcmp(name, "-") == 0;
  if (from_stdin) name = "standard input";

  // With -t the texts go from the records' code page into its charset.
  if (from == nullptr) from = "CP437";
  Conversion conversion;
  iconv_t& cd = conversion.cd;
  if (to != nullptr) {
    cd = iconv_open(to, from);
    if (cd == kNoConversion) {
      std::fprintf(stderr,
                   "tolvark-dump: conversion from %s to %s is not possible: "
                   "iconv knows no such charset (iconv --list names those it "
                   "knows)\n"
                   "Try 'tolvark-dump --help' for more information.\n",
                   from, to);
      return kExitTrouble;
    }
  }
  const LineFor person =
      cd == kNoConversion ? LineFor::kPerson : LineFor::kPersonText;

  const int fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "tolvark-dump: cannot read %s: %s\n", name,
                 std::strerror(errno));
    return kExitTrouble;
  }

  int status = 0;
  int out_error = 0;  // errno of the write that failed
  char buf[kBufferRecords * sizeof(_cdd)];
  std::size_t have = 0;  // bytes in buf: less than a record between reads
  std::size_t k = 0;     // the number of the next record
  bool ended = false;    // the input's end was reached
  while (!ended) {
    const ssize_t got = read_some(fd, buf + have, sizeof buf - have);
    if (got < 0) {
      std::fprintf(stderr, "tolvark-dump: cannot read %s: %s\n", name,
                   std::strerror(errno));
      if (!from_stdin) close(fd);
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
      MsgLine m = recline(rec, text ? LineFor::kFile : person);
      if (cd != kNoConversion && (m.why.empty() || !text)) {
        m.line = converted(cd, m.line, text, from, to, m.why);
      }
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
    if (std::ferror(stdout)) {
      out_error = errno;
      break;
    }
  }
  if (!from_stdin) close(fd);
  if (ended && have != 0) {
    std::fprintf(stderr,
                 "tolvark-dump: %s: record %zu: the file ends %zu bytes into "
                 "it; a record is %zu bytes\n",
                 name, k, have, sizeof(_cdd));
    status = kExitRefused;
  }

  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    cli_write_failed("tolvark-dump", out_error != 0 ? out_error : errno);
    return kExitTrouble;
  }
  return status;
}
