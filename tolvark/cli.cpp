// cli.cpp - the usage errors and the printed texts of both tools.
#include "cli.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The option as it was written: "--name" without any "=value" after it.
void put_long_name(const char* arg) {
  std::fprintf(stderr, "'%.*s'", int(std::strcspn(arg, "=")), arg);
}

// The long options that the name (to its '=') is a prefix of, but none
// that it names whole: "--t" of --text and --to-code. True when there
// are two or more, having listed them.
bool ambiguous(const char* arg, const option* longs) {
  if (longs == nullptr) return false;
  const char* name = arg + 2;
  const std::size_t n = std::strcspn(name, "=");
  int matches = 0;
  for (const option* o = longs; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, name, n) != 0) continue;
    if (std::strlen(o->name) == n) return false;
    ++matches;
  }
  if (matches < 2) return false;
  // As getopt_long says it: the argument whole, any value too.
  std::fprintf(stderr, "option '%s' is ambiguous; possibilities:", arg);
  for (const option* o = longs; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, name, n) == 0)
      std::fprintf(stderr, " '--%s'", o->name);
  }
  std::fputs("\n", stderr);
  return true;
}

void put_try(const char* program) {
  std::fprintf(stderr, "Try '%s --help' for more information.\n", program);
}

}  // namespace

// getopt_long's own messages are off: they name the program by argv[0],
// which DOS does not give. The element in error is the one before optind
// for a long option; a short one is named by optopt.
void cli_refuse(const char* program, int found, char** argv,
                const char* letters, const option* longs) {
  const char* arg = argv[optind - 1];
  const bool long_form = std::strncmp(arg, "--", 2) == 0;
  std::fprintf(stderr, "%s: ", program);
  if (found == ':' && long_form) {
    std::fputs("option ", stderr);
    put_long_name(arg);
    std::fputs(" requires an argument\n", stderr);
  } else if (found == ':') {
    std::fprintf(stderr, "option requires an argument -- '%c'\n", optopt);
  } else if (optopt == 0 && long_form && ambiguous(arg, longs)) {
    // Said by ambiguous().
  } else if (optopt == 0) {
    std::fprintf(stderr, "unrecognized option '%s'\n", arg);
  } else if (optopt > 0xFF || std::strchr(letters, optopt) != nullptr) {
    // A known option with =value that takes none: no letter of ours is
    // ever unknown.
    std::fputs("option ", stderr);
    put_long_name(arg);
    std::fputs(" doesn't allow an argument\n", stderr);
  } else {
    std::fprintf(stderr, "invalid option -- '%c'\n", optopt);
  }
  put_try(program);
}

void cli_misuse(const char* program, const char* what, const char* arg) {
  std::fprintf(stderr, "%s: %s '%s'\n", program, what, arg);
  put_try(program);
}

bool cli_print(const char* program, const char* text) {
  errno = 0;
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return true;
  cli_write_failed(program, errno);
  return false;
}

void cli_write_failed(const char* program, int error) {
  std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
               std::strerror(error != 0 ? error : EIO));
}
