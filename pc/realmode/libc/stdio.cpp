// stdio.cpp - streams over MS-DOS handles.
//
// Files are read in blocks through INT 21h 3Fh and handed out a line at a
// time, bytes as they are: no line-end translation, and 1Ah is a byte
// like any other. Standard output and error are text streams: LF reaches
// the device as CR LF, a bare CR as it is.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "dos.h"
#include "file.h"

namespace {

// Zero at load, like all variables here, so that their buffers take no
// room in the .COM file; the start-up code's constructors fill them in.
FILE in_stream;
FILE out_stream;
FILE err_stream;

void open_standard(FILE& f, uint16_t handle, bool unbuffered) {
  f.handle = handle;
  f.open = true;
  f.writing = true;
  f.text = true;
  f.unbuffered = unbuffered;
}

__attribute__((constructor)) void open_standard_streams() {
  // Read as a file is: bytes as they come, no line-end translation.
  in_stream.handle = 0;
  in_stream.open = true;
  open_standard(out_stream, 1, false);
  open_standard(err_stream, 2, true);
}

// The tool reads one file at a time; a second slot spares a surprise.
FILE files[2];

}  // namespace

extern "C" FILE* const stdin = &in_stream;
extern "C" FILE* const stdout = &out_stream;
extern "C" FILE* const stderr = &err_stream;

int flush_out(FILE* f) {
  uint16_t done = 0;
  while (done < f->pos) {
    uint16_t ax = 0x4000;
    uint16_t dx = uint16_t(reinterpret_cast<uintptr_t>(f->buf + done));
    if (dos_call(&ax, f->handle, uint16_t(f->pos - done), &dx)) {
      errno = dos_errno(ax);
      f->error = true;
      break;
    }
    if (ax == 0) {  // a full disk
      errno = ENOSPC;
      f->error = true;
      break;
    }
    done = uint16_t(done + ax);
  }
  f->pos = 0;
  return f->error ? EOF : 0;
}

extern "C" {

FILE* fopen(const char* name, const char* mode) {
  if (mode[0] != 'r') {
    errno = EINVAL;
    return nullptr;
  }
  FILE* f = nullptr;
  for (FILE& slot : files) {
    if (!slot.open) {
      f = &slot;
      break;
    }
  }
  if (f == nullptr) {
    errno = EMFILE;
    return nullptr;
  }
  // INT 21h 3Dh: AL 0 reads, 2 reads and writes.
  uint16_t ax = strcspn(mode, "+") != strlen(mode) ? 0x3D02 : 0x3D00;
  uint16_t dx = uint16_t(reinterpret_cast<uintptr_t>(name));
  if (dos_call(&ax, 0, 0, &dx)) {
    errno = dos_errno(ax);
    return nullptr;
  }
  memset(f, 0, sizeof *f);
  f->handle = ax;
  f->open = true;
  return f;
}

char* fgets(char* s, int n, FILE* f) {
  int got = 0;
  while (got < n - 1) {
    if (f->pos == f->len) {
      if (f->eof || f->error) break;
      uint16_t ax = 0x3F00;
      uint16_t dx = uint16_t(reinterpret_cast<uintptr_t>(f->buf));
      if (dos_call(&ax, f->handle, sizeof f->buf, &dx)) {
        errno = dos_errno(ax);
        f->error = true;
        break;
      }
      if (ax == 0) {
        f->eof = true;
        break;
      }
      f->pos = 0;
      f->len = ax;
    }
    const char c = f->buf[f->pos++];
    s[got++] = c;
    if (c == '\n') break;
  }
  if (got == 0) return nullptr;
  s[got] = '\0';
  return s;
}

int fclose(FILE* f) {
  int result = 0;
  if (f->writing) result = flush_out(f);
  uint16_t ax = 0x3E00;
  uint16_t dx = 0;
  if (dos_call(&ax, f->handle, 0, &dx)) {
    errno = dos_errno(ax);
    result = EOF;
  }
  f->open = false;
  return result;
}

int ferror(FILE* f) { return f->error; }

int feof(FILE* f) { return f->eof && f->pos == f->len; }

int fflush(FILE* f) { return f->writing ? flush_out(f) : 0; }

size_t fwrite(const void* p, size_t size, size_t n, FILE* f) {
  const char* b = static_cast<const char*>(p);
  for (size_t i = 0; i < size * n; ++i) fputc(b[i], f);
  if (f->unbuffered) flush_out(f);
  return f->error ? 0 : n;
}

int fputc(int c, FILE* f) {
  if (f->text && c == '\n') {
    if (f->pos == sizeof f->buf) flush_out(f);
    f->buf[f->pos++] = '\r';
  }
  if (f->pos == sizeof f->buf) flush_out(f);
  f->buf[f->pos++] = char(c);
  return static_cast<unsigned char>(c);
}

int putchar(int c) { return fputc(c, stdout); }

int puts(const char* s) {
  fputs(s, stdout);
  fputc('\n', stdout);
  return stdout->error ? EOF : 0;
}

int fgetc(FILE* f) {
  char c[2];
  if (f->writing || fgets(c, 2, f) == nullptr) return EOF;
  return static_cast<unsigned char>(c[0]);
}

int getchar(void) { return fgetc(stdin); }

int fputs(const char* s, FILE* f) {
  while (*s != '\0') fputc(*s++, f);
  if (f->unbuffered) flush_out(f);
  return f->error ? EOF : 0;
}

}  // extern "C"
