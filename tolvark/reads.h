// reads.h - the reads of cmds.txt, each with its translation, in order.
//
// The tool's loop asks for one read at a time. Where the host has threads
// and cmds.txt is a large regular file, the reads and their translations
// are made ahead, on threads of their own, while the loop writes the
// records before them (reads_ahead.cpp); elsewhere each read is made when
// it is asked for (reads_inline.cpp). Either way the loop sees the same
// reads.
#ifndef TOLVARK_READS_H
#define TOLVARK_READS_H

#include <cstddef>
#include <cstdio>

#include "message.h"

// One read of cmds.txt: as host_gets gives it, through xlatline.
struct Read {
  std::size_t length;  // what xlatline returned: 0 for an empty line
  const _cdd* rec;     // its record when length > 0, until the next read
};

// Starts reading `in`, which was given to host_stream_own. Nothing else
// uses the stream until reads_next has returned false.
void reads_start(std::FILE* in);

// The next read; false at the end of the input or after a failed read.
bool reads_next(Read& read);

// After reads_next returned false: 0 at the end of the input, else the
// errno of the read that failed.
int reads_error();

// Reads made as the loop asks for them, into the tool's one record: all of
// reading where there are no threads, and pipes, terminals and small files
// where there are.
struct ReadsAsAsked {
  std::FILE* stream = nullptr;  // nullptr: ended
  ReadBuffer tmp = {};
  int failed = 0;  // what reads_error() gives

  void start(std::FILE* in);
  bool next(Read& read);  // as reads_next()
};

#endif  // TOLVARK_READS_H
