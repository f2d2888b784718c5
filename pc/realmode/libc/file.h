// file.h - the stream record behind FILE.
#ifndef ZUL_REALMODE_FILE_H
#define ZUL_REALMODE_FILE_H

#include <stdint.h>
#include <stdio.h>

struct FILE {
  uint16_t handle;
  bool open;
  bool writing;  // an output stream; else an input stream
  bool text;     // LF goes out as CR LF
  bool error;
  bool eof;
  bool unbuffered;  // flushed after every call
  uint16_t pos;     // input: next byte; output: bytes held
  uint16_t len;     // input: bytes in buf
  char buf[512];
};

// Writes out what an output stream holds; 0, or EOF after a failure.
int flush_out(FILE* f);

#endif
