// utf8.cpp - runs of ASCII, and the watch for UTF-8 text.
#include "utf8.h"

#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

Utf8Watch input_utf8;

std::size_t ascii_run(const unsigned char* p, std::size_t n, unsigned long& lfs,
                      std::size_t& after_lf) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the large files are nearly all ASCII. The
  // line feeds are counted in each byte's lane, and the lanes added up
  // before one can pass 255; the last line feed is looked for once.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i lanes = zero;
  unsigned long feeds = 0;
  const auto add_lanes = [&] {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    feeds += unsigned(_mm_cvtsi128_si32(sums)) +
             unsigned(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    lanes = zero;
  };
  for (unsigned in_lanes = 0; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) != 0) break;  // the rest byte by byte
    lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, lf));
    if (++in_lanes == 255) {
      add_lanes();
      in_lanes = 0;
    }
  }
  add_lanes();
  if (feeds != 0) {
    lfs += feeds;
    const void* last = memrchr(p, '\n', i);
    after_lf = std::size_t(static_cast<const unsigned char*>(last) - p) + 1;
  }
#endif
  for (; i < n && p[i] < 0x80; ++i) {
    if (p[i] == '\n') {
      ++lfs;
      after_lf = i + 1;
    }
  }
  return i;
}

void Utf8Watch::feed(const char* text, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  std::size_t i = 0;
  while (i < n && !broken_) {
    if (need_ == 0) {
      unsigned long lfs = 0;
      std::size_t after_lf = 0;
      const std::size_t k = ascii_run(p + i, n - i, lfs, after_lf);
      if (!beyond_) {
        lines_ += lfs;
        line_bytes_ = lfs != 0 ? k - after_lf : line_bytes_ + k;
      }
      i += k;
      if (i == n) return;
      // A lead byte, and the range of the byte after it: no character in
      // more bytes than it needs, no surrogate, nothing past U+10FFFF.
      const uint8_t b = p[i++];
      if (b < 0xC2 || b > 0xF4) {
        broken_ = true;
        return;
      }
      need_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      code_ = b & (0x3Fu >> need_);
      low_ = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
      high_ = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
      if (!beyond_) {
        beyond_ = true;
        line_ = lines_ + 1;
        column_ = line_bytes_ + 1;
      }
    } else {
      const uint8_t b = p[i++];
      if (b < low_ || b > high_) {
        broken_ = true;
        return;
      }
      code_ = code_ << 6 | (b & 0x3Fu);
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0 && first_ == 0) first_ = code_;
    }
  }
}

bool say_utf8_input(const char* name) {
  const Utf8Watch& w = input_utf8;
  if (!w.utf8_text()) return false;
  std::fprintf(stderr,
               "tolvark: %s:%lu:%lu: the input is UTF-8 text (here U+%04lX, "
               "its first character beyond ASCII), compiled byte for byte: "
               "a DOS program shows other characters; -f UTF-8 converts it "
               "to the code page\n",
               name, w.line(), w.column(),
               static_cast<unsigned long>(w.first()));
  return true;
}
