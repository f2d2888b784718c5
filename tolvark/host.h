// host.h - what the tool asks of the system it runs on, beyond the
// standard C library. Each system the tool is built for has its own
// implementation (host_posix.cpp on a POSIX host).
#ifndef TOLVARK_HOST_H
#define TOLVARK_HOST_H

#include <stdio.h>

// Called first thing in main. Makes the run safe from its surroundings: a
// reader of standard output that goes away, or a limit on file size, fails
// a write instead of ending the program, and a standard stream that was
// closed keeps failing writes while no file of the run can take its place.
void host_prepare(void);

// True when standard output is a console, where every progress line must
// show at once.
bool host_out_is_console(void);

// Called right after the stream is opened. The tool uses it from one
// thread only, and in bulk: spares it the locking that each call would
// pay once the process has other threads. Unless it is a console, standard
// output is left unbuffered (the tool writes it in batches of its own),
// and cmds.txt gets a large buffer.
void host_stream_own(FILE* stream);

// Reads one line of a stream given to host_stream_own into s, exactly as
// fgets(s, n, stream) does: at most n - 1 bytes, up to and including a
// line feed; NULL at the end of the input, and after a read error, the
// piece being read then lost. With `got`, also stores there how many
// bytes were read, which the NUL after them does not tell when the line
// holds a NUL of its own.
char* host_gets(char* s, int n, FILE* stream, size_t* got = NULL);

// For a console: true when what was printed should be shown now, a few
// milliseconds after it last was (or at once, where every print shows at
// once anyway).
bool host_console_due(void);

// True when the two names lead, through any links, to one existing file;
// b nullptr stands for the file that standard input reads.
bool host_same_file(const char* a, const char* b);

// True when the name leads, through any links, to the file that standard
// output writes: the records would land among the banner and progress.
bool host_names_stdout(const char* name);

// Why the input opened as `in` cannot be read though it opened: EISDIR
// for a directory, EBADF for standard input closed when the run started;
// 0 when there is no such reason.
int host_input_refused(FILE* in);

// Up to n of the first bytes of `in`, copied into buf without reading them
// from the stream, where they can be had so (a regular file): their count,
// else 0.
size_t host_peek(FILE* in, unsigned char* buf, size_t n);

// For an output that is a FIFO: waits for its reader, as the shell's >
// does, and keeps the FIFO open until host_output_made, so that the
// output's own open finds the reader there. Anything else is left alone.
void host_await_reader(const char* name);
void host_output_made(void);

// Why the output `name` could not be created, in the system's words, as
// the input's failures are said; nullptr where the system has none to
// add to the MS-DOS error `code`.
const char* host_create_reason(const char* name, int code);

// Called right after a write to standard output failed: keeps the reason.
void host_out_failed(void);

// The reason kept by host_out_failed, for the report.
const char* host_out_reason(void);

#endif  // TOLVARK_HOST_H
