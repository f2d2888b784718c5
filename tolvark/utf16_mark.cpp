// utf16_mark.cpp - UTF-16 text known by its byte order mark, and said.
// The C library's own stdio.h first: in TOLVARK.COM that is the real-mode
// runtime's, whose FILE the tool's other files use.
#include <stdio.h>

#include "charset.h"

const char* utf16_mark(const void* bytes, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (n < 2) return nullptr;
  if (b[0] == 0xFF && b[1] == 0xFE) return "FF FE";
  if (b[0] == 0xFE && b[1] == 0xFF) return "FE FF";
  return nullptr;
}

void say_utf16(FILE* to, const char* program, const char* name,
               const char* mark) {
  fprintf(to,
          "%s: %s: the input is UTF-16 text (it starts with %s, the byte "
          "order mark of UTF-16); -f UTF-16 converts it\n",
          program, name, mark);
}
