// message.cpp - the message record and the escape language of cmds.txt.
#include "message.h"

#include <cstring>

_cdd cdd;

void cddclear(_cdd& rec) { std::memset(&rec, 0, sizeof rec); }

void cddsetlen(_cdd& rec) {
  std::size_t n = 0;
  while (n < sizeof rec.cdd && rec.cdd[n] != 0) ++n;
  rec.len = int16_t(n + 1);
}

std::size_t xlatline(char* tmp, _cdd& rec) {
  // The text ends at the first CR, LF or NUL; what follows is never looked
  // at, not even the LF after a CR.
  std::size_t end = std::strcspn(tmp, "\r\n");
  tmp[end] = '\0';
  if (end == 0) return 0;

  cddclear(rec);
  std::size_t p = 0;
  // Bytes past the record's room are counted but not stored.
  auto put = [&rec, &p](uint8_t b) {
    if (p < kMaxText) rec.cdd[p] = b;
    ++p;
  };
  const auto* in = reinterpret_cast<const uint8_t*>(tmp);
  for (std::size_t x = 0; x < end; ++x) {
    const uint8_t c = in[x];
    if (c == '\\') {
      // A backslash at the very end of the line stays in the text.
      if (x + 1 == end) {
        put('\\');
        break;
      }
      const uint8_t ch = in[++x];
      switch (ch) {
        case 'r':
          put(0x0D);
          break;
        case 'a':
          put(0x07);
          break;
        case 'n':
          put(0x0D);
          put(0x0A);
          break;
        case '\\':
          put('\\');
          break;
        default:  // not an escape: the pair stays as written
          put('\\');
          put(ch);
          break;
      }
    } else if (c == '_') {
      put(' ');
    } else {
      put(c);
    }
  }
  cddsetlen(rec);
  return p;
}
