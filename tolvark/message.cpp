// message.cpp - the message record and the escape language of cmds.txt.
#include "message.h"

#include <array>
#include <bit>
#include <cstring>

_cdd cdd;

namespace {

// What a byte of a read means to the translation. An underscore is put
// out as a blank through kPut, like any plain byte as itself: text full of
// underscores then takes no branch per underscore.
enum Kind : uint8_t { kPlain, kStop, kBackslash };

constexpr std::array<Kind, 256> kKinds = [] {
  std::array<Kind, 256> k{};
  k['\0'] = k['\r'] = k['\n'] = kStop;  // the text ends here
  k['\\'] = kBackslash;
  return k;
}();

constexpr std::array<uint8_t, 256> kPut = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = uint8_t(c);
  t['_'] = ' ';
  return t;
}();

}  // namespace

void cddclear(_cdd& rec) { std::memset(&rec, 0, sizeof rec); }

namespace {

// Sixteen bytes of a read, worked on at once. The compiler maps this onto
// whatever wide registers the machine has (SSE2 on a PC host).
using Block = uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kWide = sizeof(Block);
static_assert(kReadRoom >= kReadMost + kWide - 1);

// Sixteen ones and sixteen zeros: the block from kOnes + kWide - n keeps
// its first n lanes.
constexpr std::array<uint8_t, 2 * kWide> kOnes = [] {
  std::array<uint8_t, 2 * kWide> k{};
  for (std::size_t i = 0; i < kWide; ++i) k[i] = 0xFF;
  return k;
}();

// The first marked byte of the block, or kWide. Marked are the bytes that
// end the text (NUL, LF, CR) and the backslash; the other control bytes
// below CR are marked too, as one comparison takes them all, and the
// byte-at-a-time way below passes them on as plain text.
std::size_t first_marked(Block b) {
  const Block marked = Block((b <= '\r') | (b == '\\'));
  return first_lane(&marked);
}

}  // namespace

// One pass: the record is cleared once, the text translated up to its end
// (the first CR, LF or NUL; nothing after it is used), and len taken from
// the count. The text never holds a NUL, so the count is what a scan for
// the first NUL would find.
//
// Plain text goes sixteen bytes at a time: each block is translated
// (underscores to blanks) and stored whole, its bytes from the first
// marked one on as zeros, so that the record's tail stays clear. Escapes,
// and text near the record's end, go a byte at a time.
std::size_t xlatline(ReadBuffer& tmp, _cdd& rec, LineCut& cut) {
  auto* const in = reinterpret_cast<uint8_t*>(tmp);
  if (kKinds[in[0]] == kStop) {
    cut = {0, in[0], 0, 0, 0};
    in[0] = 0;  // the line end is cut off in the buffer itself
    return 0;   // an empty line: the record is not touched
  }
  uint8_t* const out = rec.cdd;
  // Cleared in 64-byte blocks: each is a few wide stores, where compilers
  // make the whole 256 bytes a string instruction that takes longer to
  // start than the translation takes.
  static_assert(sizeof rec.cdd % 64 == 0);
  for (std::size_t i = 0; i < sizeof rec.cdd; i += 64) {
    std::memset(out + i, 0, 64);
  }
  std::size_t x = 0, p = 0;
  uint16_t stray = 0, strays = 0;
  uint8_t letter = 0;
  // Bytes past the end of the record are counted but not stored.
  const auto put = [out, &p](uint8_t b) {
    if (p < kMaxText) out[p] = b;
    ++p;
  };
  for (;;) {
    // A whole block stored at p must leave the record's last byte alone.
    // x is at most the NUL's place, so a block never reaches past tmp.
    while (p + kWide <= kMaxText) {
      Block b;
      std::memcpy(&b, in + x, kWide);
      const std::size_t plain = first_marked(b);
      // A comparison gives all-ones lanes where it holds.
      b += Block(b == '_') & uint8_t(' ' - '_');
      Block keep;
      std::memcpy(&keep, kOnes.data() + kWide - plain, kWide);
      b &= keep;
      std::memcpy(out + p, &b, kWide);
      x += plain;
      p += plain;
      if (plain < kWide) break;
    }
    const uint8_t c = in[x];
    const Kind kind = kKinds[c];
    if (kind == kPlain) {
      put(kPut[c]);
      ++x;
      continue;
    }
    if (kind == kStop) break;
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
        if (uint8_t((ch | 0x20) - 'a') < 26) {
          if (strays++ == 0) {
            stray = uint16_t(x - 1);
            letter = ch;
          }
        }
        break;
    }
  }
  cut = {x, in[x], stray, strays, letter};
  in[x] = 0;
  rec.len = int16_t((p < kMaxText ? p : kMaxText) + 1);
  return p;
}
