// charset_dos.cpp - TOLVARK.COM converts no charsets: the DOS editors
// write the code page already, and there is no iconv to do it.
#include <stdio.h>

#include "charset.h"

bool charset_start(const char*, const char*, const char*) {
  fputs(
      "tolvark: TOLVARK.COM converts no charsets: give no -f or -t\n"
      "Try 'tolvark --help' for more information.\n",
      stderr);
  return false;
}

void charset_lines(unsigned long (*)(unsigned long)) {}

bool charset_on() { return false; }

bool charset_takes_mark(const unsigned char*, std::size_t) { return false; }

const char* charset_utf16_mark() { return nullptr; }

long charset_read(int, char*, std::size_t) { return -1; }

FILE* charset_stream(FILE*) { return nullptr; }

void charset_say(unsigned long) {}

bool charset_finish() { return false; }
