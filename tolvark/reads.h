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
#include <cstdint>
#include <cstdio>

#include "message.h"

// How a read lies in its line, for the few that are not a whole line
// whose text runs to its line end: a piece of a longer line, a last line
// without a line end, a text that a lone CR or a NUL ended early, a
// backslash before a letter that makes no escape.
struct ReadShape {
  uint16_t end;     // bytes of the line in the read, before its CR LF or LF
  uint16_t cut;     // where the text ended: at end, or at a CR or NUL before
  uint8_t stop;     // the byte at cut, when cut < end: CR or NUL
  bool line_ends;   // the read ends with a line feed
  bool continues;   // the read goes on the line of the read before it
  uint16_t stray;   // LineCut's: the first backslash that makes no escape
  uint16_t strays;  // ... and how many
  uint8_t letter;   // ... and the first one's letter
};

// One read of cmds.txt: as host_gets gives it, through xlatline.
struct Read {
  std::size_t length;  // what xlatline returned: 0 for an empty line
  const _cdd* rec;     // its record when length > 0, until the next read
  bool odd;            // not a whole line whose text runs to its line end
  ReadShape shape;     // when odd
};

// Of a read of `size` bytes that xlatline cut at `cut`: true, with shape
// filled, when it is odd (above). An ordinary line costs two tests.
inline bool odd_read(const char* bytes, std::size_t size, LineCut cut,
                     bool continues, ReadShape& shape) {
  if (!continues && cut.stray == 0 &&
      (cut.byte == '\n' ||
       (cut.byte == '\r' && cut.at + 2 == size && bytes[size - 1] == '\n'))) {
    return false;
  }
  // The byte at cut.at is a NUL now: cut.byte tells what it was.
  const auto byte = [&](std::size_t i) {
    return i == cut.at ? char(cut.byte) : bytes[i];
  };
  const bool ends = size > 0 && byte(size - 1) == '\n';
  std::size_t end = ends ? size - 1 : size;
  if (ends && end > 0 && byte(end - 1) == '\r') --end;
  shape = {
      uint16_t(end), uint16_t(cut.at), uint8_t(cut.at < end ? cut.byte : 0),
      ends,          continues,        cut.stray,
      cut.strays,    cut.letter};
  return true;
}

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
  int failed = 0;          // what reads_error() gives
  bool in_a_line = false;  // the last read ended without a line feed
  bool watch = true;       // the bytes go to input_utf8 (not converted)

  void start(std::FILE* in);
  bool next(Read& read);  // as reads_next()
};

#endif  // TOLVARK_READS_H
