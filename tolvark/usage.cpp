// usage.cpp - tolvark's command line: its options, --help and --version.
#include "usage.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host.h"

#ifndef TOLVARK_VERSION
#define TOLVARK_VERSION "1.0"
#endif

namespace {

// The tool's status for a standard output that would not take its text.
constexpr int kExitOutput = 103;

const char kHelp[] =
    "Usage: tolvark [OPTION]... [INPUT]\n"
    "Compiles the message file INPUT (cmds.txt in the current directory when\n"
    "none is given; - is standard input) into cmds.dat in the current\n"
    "directory, one 258-byte message record per non-empty line. In a line, _\n"
    "is a blank, \\n a carriage return and line feed, \\r a carriage return,\n"
    "\\a a bell, \\\\ a backslash and \\_ a backslash and an underscore.\n"
    "\n"
    "  -o, --output=FILE  write the records to FILE instead of cmds.dat\n"
    "  -q, --quiet        no screen clear, no banner, no progress lines;\n"
    "                     failures are still said on standard error\n"
    "      --check        read INPUT and say what is wrong with it, as a\n"
    "                     compile does, but write no output file and no\n"
    "                     progress\n"
    "      --help         print this text and end\n"
    "      --version      print the version and end\n"
    "\n"
    "Messages about the input name its line as FILE:LINE: (FILE:LINE:COLUMN:\n"
    "where a column is known): a message cut to 255 bytes, a line longer than\n"
    "one read (399 bytes), which becomes several records, and a lone carriage\n"
    "return or a NUL byte that ends a message early. Only the cut changes the\n"
    "exit status.\n"
    "\n"
    "Exit status: 0 done; 1-99 the output could not be closed (the MS-DOS\n"
    "error code); 100 the output could not be created; 101 the input could\n"
    "not be read or a record not written; 102 a message was cut to 255\n"
    "bytes; 103 standard output could not be written; 105 a usage error;\n"
    "106 --check said something about the input (0: nothing to say).\n"
    "See tolvark(1) and tolvark-dump(1).\n";

const char kVersion[] =
    "tolvark (Zenthra Language File Compiler) " TOLVARK_VERSION
    "\n"
    "Copyright (C) 2026 The Zenthra developers. All rights reserved.\n";

// Values of the options that have no letter.
enum : int { kHelpOption = 256, kVersionOption, kCheckOption };

const option kLong[] = {
    {"output", required_argument, nullptr, 'o'},
    {"quiet", no_argument, nullptr, 'q'},
    {"check", no_argument, nullptr, kCheckOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// A leading ':' has a missing argument come back as ':'.
const char kShort[] = ":o:q";

int print(const char* text) {
  // A reader that has gone fails the write instead of ending the program.
  host_prepare();
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "tolvark: cannot write to standard output: %s\n",
               std::strerror(errno));
  return kExitOutput;
}

// The option as it was written: "--name" without any "=value" after it.
void put_long_name(const char* arg) {
  std::fprintf(stderr, "'%.*s'", int(std::strcspn(arg, "=")), arg);
}

// Says what getopt_long found wrong (its own messages are off: they name
// the program by argv[0], which DOS does not give) in the words GNU tools
// use. The element in error is the one before optind for a long option;
// a short one is named by optopt.
int refuse(int found, char** argv) {
  const char* arg = argv[optind - 1];
  const bool long_form = std::strncmp(arg, "--", 2) == 0;
  std::fputs("tolvark: ", stderr);
  if (found == ':' && long_form) {
    std::fputs("option ", stderr);
    put_long_name(arg);
    std::fputs(" requires an argument\n", stderr);
  } else if (found == ':') {
    std::fprintf(stderr, "option requires an argument -- '%c'\n", optopt);
  } else if (optopt == 0) {
    std::fprintf(stderr, "unrecognized option '%s'\n", arg);
  } else if (optopt > 0xFF || std::strchr("oq", optopt) != nullptr) {
    // A known option with =value that takes none: no letter of ours is
    // ever unknown.
    std::fputs("option ", stderr);
    put_long_name(arg);
    std::fputs(" doesn't allow an argument\n", stderr);
  } else {
    std::fprintf(stderr, "invalid option -- '%c'\n", optopt);
  }
  return kExitUsage;
}

}  // namespace

int usage(int argc, char** argv, Options& options) {
  opterr = 0;
  int status = -1;
  for (int found; status < 0 && (found = getopt_long(argc, argv, kShort, kLong,
                                                     nullptr)) >= 0;) {
    switch (found) {
      case 'o':
        options.output = optarg;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kCheckOption:
        options.check = true;
        break;
      case kHelpOption:
        return print(kHelp);
      case kVersionOption:
        return print(kVersion);
      default:
        status = refuse(found, argv);
        break;
    }
  }
  if (status < 0 && optind < argc) {
    options.input = argv[optind];
    options.input_named = true;
    if (optind + 1 < argc) {
      std::fprintf(stderr, "tolvark: extra operand '%s'\n", argv[optind + 1]);
      status = kExitUsage;
    }
  }
  if (status == kExitUsage) {
    std::fputs("Try 'tolvark --help' for more information.\n", stderr);
  }
  return status;
}
