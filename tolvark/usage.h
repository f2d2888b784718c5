// usage.h - tolvark's command line: its options, --help and --version.
#ifndef TOLVARK_USAGE_H
#define TOLVARK_USAGE_H

// What the command line asks of a run.
struct Options {
  const char* input = "cmds.txt";   // "-": standard input
  const char* output = "cmds.dat";  // always a file's name
  bool input_named = false;         // given on the command line
  bool quiet = false;               // no clear, no banner, no progress
  bool check = false;               // only read and report: no output
  // The input's charset, converted into the records' code page (CP437
  // unless to_code names another); from_code nullptr: the bytes are taken
  // as they are.
  const char* from_code = nullptr;
  const char* to_code = nullptr;
  // The source that INPUT translates, compared with it message by message
  // before anything is written; nullptr: none.
  const char* source = nullptr;
};

// The usage error's exit status: none other means it.
constexpr int kExitUsage = 105;

// --check found something to say about the input.
constexpr int kExitCheck = 106;

// Reads the command line, `tolvark [OPTION]... [INPUT]`, into options and
// returns -1 for the run to go on. Otherwise the run ends with the status
// returned: 0 after printing the usage text or the version (103 when
// standard output would not take it), or kExitUsage after saying on
// standard error what is wrong with the command line. Either way no file
// has been touched and the screen is left alone.
int usage(int argc, char** argv, Options& options);

#endif  // TOLVARK_USAGE_H
