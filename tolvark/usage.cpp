// usage.cpp - tolvark --help and --version.
#include "usage.h"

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
    "Usage: tolvark\n"
    "Compiles cmds.txt in the current directory into cmds.dat, one 258-byte\n"
    "message record per non-empty line. In a line, _ is a blank, \\n a\n"
    "carriage return and line feed, \\r a carriage return, \\a a bell, \\\\ a\n"
    "backslash and \\_ a backslash and an underscore.\n"
    "\n"
    "  --help     print this text and end\n"
    "  --version  print the version and end\n"
    "Other arguments are ignored.\n"
    "\n"
    "Exit status: 0 done; 1-99 cmds.dat could not be closed (the MS-DOS\n"
    "error code); 100 cmds.dat could not be created; 101 cmds.txt could not\n"
    "be read or a record not written; 102 a message was cut to 255 bytes;\n"
    "103 standard output could not be written.\n"
    "See tolvark(1) and tolvark-dump(1).\n";

const char kVersion[] = "tolvark " TOLVARK_VERSION
                        " (TOLVARK: Zenthra Language File Compiler, v1.00)\n";

}  // namespace

int usage(int argc, char** argv) {
  const char* text = nullptr;
  for (int i = 1; i < argc && text == nullptr; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) text = kHelp;
    if (std::strcmp(argv[i], "--version") == 0) text = kVersion;
  }
  if (text == nullptr) return -1;
  // A reader that has gone fails the write instead of ending the program.
  host_prepare();
  if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fprintf(stderr, "tolvark: cannot write to standard output: %s\n",
               std::strerror(errno));
  return kExitOutput;
}
