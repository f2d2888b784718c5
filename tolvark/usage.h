// usage.h - tolvark --help and --version.
#ifndef TOLVARK_USAGE_H
#define TOLVARK_USAGE_H

// When the arguments ask for the usage text or the version, prints it on
// standard output and returns the exit status (0, or 103 when standard output
// would not take it); otherwise returns -1 and the run goes on as always.
// Touches no file and leaves the screen alone.
int usage(int argc, char** argv);

#endif  // TOLVARK_USAGE_H
