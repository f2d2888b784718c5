// usage.cpp - tolvark's command line: its options, --help and --version.
#include "usage.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "host.h"

#ifndef TOLVARK_VERSION
// Takes effect only when the build defines no version of its own. A replacement has to be a quoted
// string literal, because kVersion joins it to its neighbours at compile time.
#define TOLVARK_VERSION "1.0"
#endif

namespace {

// The tool's status for a standard output that would not take its text.
constexpr int kExitOutput = 103;

// Adjacent literals join into one string. The defaults and exit statuses are typed out here by
// hand: cmds.txt and cmds.dat repeat the initialisers in Options, and 103, 105 and 106 repeat
// kExitOutput, kExitUsage and kExitCheck, so a change to one of those needs the same change in
// this text.
const char kHelp[] =
    "Usage: tolvark [OPTION]... [INPUT]\n"
    "Compiles the message file INPUT (cmds.txt in the current directory when\n"
    "none is given; - is standard input) into cmds.dat in the current\n"
    "directory, one 258-byte message record per non-empty line. In a line, _\n"
    "is a blank, \\n a carriage return and line feed, \\r a carriage return,\n"
    "\\a a bell, \\\\ a backslash and \\_ a backslash and an underscore.\n"
    "\n"
    "  -o, --output=FILE     write the records to FILE instead of cmds.dat\n"
    "                        (- is standard output, then without banner\n"
    "                        and progress)\n"
    "  -f, --from-code=NAME  INPUT is in the charset NAME (UTF-8, say):\n"
    "                        convert it into the code page of the records\n"
    "                        before compiling; a UTF-8 byte order mark at\n"
    "                        its start is dropped\n"
    "  -t, --to-code=NAME    the records' code page, with -f (CP437 when not\n"
    "                        given; CP850, CP858 and the others iconv knows\n"
    "                        of one byte a character)\n"
    "  -q, --quiet           no screen clear, no banner, no progress lines;\n"
    "                        failures are still said on standard error\n"
    "      --check           read INPUT and say what is wrong with it, as a\n"
    "                        compile does, but write no output file and no\n"
    "                        progress\n"
    "  -s, --source=SOURCE   INPUT translates SOURCE: compare the two message\n"
    "                        by message first; out of step, nothing is "
    "written\n"
    "      --help            print this text and end\n"
    "      --version         print the version and end\n"
    "\n"
    "Charsets are named as iconv(1) names them (iconv --list) and converted\n"
    "by iconv(3). Without -f the bytes of INPUT are compiled as they are;\n"
    "when they are UTF-8 text beyond ASCII, a warning says so. A character\n"
    "the code page lacks, or bytes that are not text in the charset of -f,\n"
    "become a '?' in their record, said as FILE:LINE:COLUMN: with the\n"
    "character (U+20AC) or the bytes. TOLVARK.COM converts no charsets.\n"
    "\n"
    "Messages about the input name its line as FILE:LINE: (FILE:LINE:COLUMN:\n"
    "where a column is known): a message cut to 255 bytes, a line longer than\n"
    "one read (399 bytes), which becomes several records, and a lone carriage\n"
    "return or a NUL byte that ends a message early. Only the cut and the\n"
    "'?' change the exit status.\n"
    "\n"
    "With --source, INPUT must hold a message for each message of SOURCE, in\n"
    "the same order. Where the counts differ, the lines where a message was\n"
    "deleted, emptied or added are said, and the run ends with 108 before\n"
    "any output is touched. Line breaks, carriage returns and bells that\n"
    "differ from the source's message, blanks at either end that differ, and\n"
    "two messages that look swapped are said as warnings. A backslash before\n"
    "a letter that makes no escape (\\N) is said with or without --source.\n"
    "\n"
    "Exit status: 0 done; 1-99 the output could not be closed (the MS-DOS\n"
    "error code); 100 the output could not be created; 101 the input could\n"
    "not be read (a named INPUT that cannot be opened, or UTF-16 text\n"
    "without -f UTF-16, leaves the output as it was) or a record not\n"
    "written; 102 a message was cut to 255 bytes; 103 standard output could\n"
    "not be written; 105 a usage error; 106 --check said something about\n"
    "the input (0: nothing to say); 107 a character could not be converted\n"
    "and became '?'; 108 INPUT is out of step with the SOURCE of --source:\n"
    "nothing was written.\n"
    "See tolvark(1) and tolvark-dump(1).\n";

const char kVersion[] =
    "tolvark (Zenthra Language File Compiler) " TOLVARK_VERSION
    "\n"
    "Copyright (C) 2026 The Zenthra developers. All rights reserved.\n";

// Values of the options that have no letter.
enum : int { kHelpOption = 256, kVersionOption, kCheckOption };

// With a null third field, getopt_long returns the fourth, so --output and -o arrive at the same
// case in usage(). Options without a letter use values from 256 up, which no char can equal. The
// all-zero entry ends the table; without it the search would run past the array.
const option kLong[] = {
    {"output", required_argument, nullptr, 'o'},
    {"from-code", required_argument, nullptr, 'f'},
    {"to-code", required_argument, nullptr, 't'},
    {"source", required_argument, nullptr, 's'},
    {"quiet", no_argument, nullptr, 'q'},
    {"check", no_argument, nullptr, kCheckOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

// A leading ':' has a missing argument come back as ':'.
const char kShort[] = ":o:f:t:s:q";

// Gives back an exit status, not a flag: usage() returns it unchanged, so 0 here ends the run as a
// success.
int print(const char* text) {
  // A reader that has gone fails the write instead of ending the program.
  host_prepare();
  return cli_print("tolvark", text) ? 0 : kExitOutput;
}

}  // namespace

// Works in two stages: the loop stores options until getopt_long runs out or one is refused, then
// the operand and the combination of options are checked. Each later check runs only while status
// is still negative, so just the first mistake is reported. Options may be partly filled in when a
// usage error is returned.
int usage(int argc, char** argv, Options& options) {
  // Silences getopt's own messages, leaving cli_refuse below to report a bad option.
  opterr = 0;
  // Negative means nothing has ended the run yet; 0 can't serve for that, being the status of a
  // printed help text.
  int status = -1;
  // Status is tested before the call, so no further argument is parsed after a refusal.
  for (int found; status < 0 && (found = getopt_long(argc, argv, kShort, kLong,
                                                     nullptr)) >= 0;) {
    switch (found) {
      case 'o':
        // The pointer goes into argv's own text, with no copy made, so argv has to outlive
        // options. A repeated option overwrites the earlier one: -o a -o b leaves b.
        options.output = optarg;
        break;
      case 'f':
        options.from_code = optarg;
        break;
      case 't':
        options.to_code = optarg;
        break;
      case 's':
        options.source = optarg;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kCheckOption:
        options.check = true;
        break;
      case kHelpOption:
        // Returns at once, so what follows is not looked at: --help --bogus ends with 0, while
        // --bogus --help is refused with 105.
        return print(kHelp);
      case kVersionOption:
        return print(kVersion);
      default:
        // Both '?' for an unknown option and ':' for a missing argument land here.
        cli_refuse("tolvark", found, argv, "oftsq", kLong);
        status = kExitUsage;
        break;
    }
  }
  if (status < 0 && optind < argc) {
    // With "tolvark a.txt b.txt", optind stands at a.txt, which becomes the input, and b.txt is
    // refused as the extra operand.
    options.input = argv[optind];
    options.input_named = true;
    if (optind + 1 < argc) {
      cli_misuse("tolvark", "extra operand", argv[optind + 1]);
      status = kExitUsage;
    }
  }
  // Has to follow the operand step, since input holds its default until then. That default also
  // keeps strcmp from getting a null pointer when no INPUT is given.
  if (status < 0 && options.source != nullptr &&
      std::strcmp(options.input, "-") == 0) {
    // The translation is read twice: once against its source, once to
    // compile it.
    cli_misuse("tolvark", "--source needs INPUT as a file, not", "-");
    status = kExitUsage;
  }
  return status;
}
