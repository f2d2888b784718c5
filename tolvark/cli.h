// cli.h - what the two tools' command lines share: the words GNU tools use
// for a usage error, and --help and --version printed.
#ifndef TOLVARK_CLI_H
#define TOLVARK_CLI_H

// Says on standard error what getopt_long (called with opterr 0 and an
// optstring that starts with ':') found wrong, in the words GNU tools use,
// then "Try 'PROGRAM --help' ...". `letters` are the program's short
// options: a known one that getopt_long gave back is one given a value
// it does not take.
// With `longs`, the program's long options, a prefix of more than one of
// them is said to be ambiguous, with the possibilities, as getopt_long
// says it.
struct option;
void cli_refuse(const char* program, int found, char** argv,
                const char* letters, const option* longs = nullptr);

// Says something else wrong with the command line, then the "Try" line.
void cli_misuse(const char* program, const char* what, const char* arg);

// Prints --help or --version: true when standard output took all of it,
// else says why not on standard error, as a failed write of standard
// output is said everywhere (cli_write_failed).
bool cli_print(const char* program, const char* text);

// "PROGRAM: cannot write standard output: REASON", for errno `error`.
void cli_write_failed(const char* program, int error);

#endif  // TOLVARK_CLI_H
