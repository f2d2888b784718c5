// message.cpp - the message record and the escape language of cmds.txt.
#include "message.h"

#include <array>
#include <cstring>

_cdd cdd;

namespace {

// What a byte of a read means to the translation.
enum Kind : uint8_t { kPlain, kStop, kBackslash, kUnderscore };

constexpr std::array<Kind, 256> kKinds = [] {
  std::array<Kind, 256> k{};
  k['\0'] = k['\r'] = k['\n'] = kStop;  // the text ends here
  k['\\'] = kBackslash;
  k['_'] = kUnderscore;
  return k;
}();

}  // namespace

void cddclear(_cdd& rec) { std::memset(&rec, 0, sizeof rec); }

void cddsetlen(_cdd& rec) {
  std::size_t n = 0;
  while (n < sizeof rec.cdd && rec.cdd[n] != 0) ++n;
  rec.len = int16_t(n + 1);
}

// One pass: the text is translated up to its end (the first CR, LF or
// NUL; nothing after it is looked at), then the rest of the field is
// cleared once and len taken from the count. The text never holds a NUL,
// so the count is what a scan for the first NUL would find.
std::size_t xlatline(char* tmp, _cdd& rec) {
  auto* const in = reinterpret_cast<uint8_t*>(tmp);
  uint8_t* const out = rec.cdd;
  std::size_t x = 0, p = 0;
  // Bytes past the record's room are counted but not stored.
  const auto put = [out, &p](uint8_t b) {
    if (p < kMaxText) out[p] = b;
    ++p;
  };
  for (;;) {
    const uint8_t c = in[x];
    const Kind kind = kKinds[c];
    if (kind == kPlain) {
      put(c);
      ++x;
      continue;
    }
    if (kind == kStop) break;
    if (kind == kUnderscore) {
      put(' ');
      ++x;
      continue;
    }
    const uint8_t ch = in[x + 1];
    if (kKinds[ch] == kStop) {
      // A backslash at the very end of the line stays in the text.
      put('\\');
      ++x;
      break;
    }
    x += 2;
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
  }
  // The line end is cut off in the buffer itself.
  in[x] = 0;
  if (x == 0) return 0;  // an empty line: the record is not touched
  const std::size_t stored = p < kMaxText ? p : kMaxText;
  std::memset(out + stored, 0, sizeof rec.cdd - stored);
  rec.len = int16_t(stored + 1);
  return p;
}
