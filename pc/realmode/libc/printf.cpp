// printf.cpp - formatted output: the flags '-' and '0', a width, a
// precision for strings, the sizes h, hh, l and z, and the conversions
// d i u x X c s %.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "file.h"

namespace {

struct Conversion {
  bool left = false;
  bool zero = false;
  int width = 0;
  int precision = -1;
};

int pad(FILE* f, int n, char c) {
  for (int i = 0; i < n; ++i) fputc(c, f);
  return n > 0 ? n : 0;
}

// Puts out `len` bytes of s in a field of the how's width.
int field(FILE* f, const Conversion& how, const char* s, int len, bool number) {
  int n = 0;
  const int fill = how.width - len;
  if (!how.left) {
    const char c = number && how.zero ? '0' : ' ';
    // A sign stays in front of zeros.
    if (c == '0' && len > 0 && *s == '-') {
      fputc(*s++, f);
      --len;
      ++n;
    }
    n += pad(f, fill, c);
  }
  for (int i = 0; i < len; ++i) fputc(s[i], f);
  n += len;
  if (how.left) n += pad(f, fill, ' ');
  return n;
}

int number(FILE* f, const Conversion& how, uint32_t v, bool negative,
           unsigned base, bool upper) {
  char digits[12];
  int i = sizeof digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  do {
    digits[--i] = set[v % base];
    v /= base;
  } while (v != 0);
  if (negative) digits[--i] = '-';
  return field(f, how, digits + i, int(sizeof digits) - i, true);
}

}  // namespace

extern "C" {

int vfprintf(FILE* f, const char* fmt, va_list ap) {
  int n = 0;
  for (; *fmt != '\0'; ++fmt) {
    if (*fmt != '%') {
      fputc(*fmt, f);
      ++n;
      continue;
    }
    Conversion how;
    for (;; ++fmt) {
      if (fmt[1] == '-') {
        how.left = true;
      } else if (fmt[1] == '0') {
        how.zero = true;
      } else {
        break;
      }
    }
    while (fmt[1] >= '0' && fmt[1] <= '9') {
      how.width = how.width * 10 + (*++fmt - '0');
    }
    if (fmt[1] == '.') {
      ++fmt;
      how.precision = 0;
      while (fmt[1] >= '0' && fmt[1] <= '9') {
        how.precision = how.precision * 10 + (*++fmt - '0');
      }
    }
    // int, long and size_t are all 32 bits here; h and hh cut.
    int size = 0;  // -1 short, -2 char
    while (fmt[1] == 'l' || fmt[1] == 'z' || fmt[1] == 'h') {
      if (*++fmt == 'h') --size;
    }
    const char conv = *++fmt;
    switch (conv) {
      case 'd':
      case 'i': {
        int32_t v = va_arg(ap, int32_t);
        if (size == -1) v = int16_t(v);
        if (size <= -2) v = int8_t(v);
        const bool negative = v < 0;
        n += number(f, how, negative ? 0u - uint32_t(v) : uint32_t(v), negative,
                    10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        uint32_t v = va_arg(ap, uint32_t);
        if (size == -1) v = uint16_t(v);
        if (size <= -2) v = uint8_t(v);
        n += number(f, how, v, false, conv == 'u' ? 10 : 16, conv == 'X');
        break;
      }
      case 'c': {
        const char c = char(va_arg(ap, int));
        n += field(f, how, &c, 1, false);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (s == nullptr) s = "(null)";
        int len = 0;
        while (s[len] != '\0' && (how.precision < 0 || len < how.precision))
          ++len;
        n += field(f, how, s, len, false);
        break;
      }
      case '%':
        fputc('%', f);
        ++n;
        break;
      default:  // not ours: shown as written
        fputc('%', f);
        if (conv == '\0') return n + 1;
        fputc(conv, f);
        n += 2;
        break;
    }
  }
  if (f->unbuffered) flush_out(f);
  // A failed write to the device, now or earlier, fails the call.
  return f->error ? -1 : n;
}

int fprintf(FILE* f, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = vfprintf(f, fmt, ap);
  va_end(ap);
  return n;
}

int printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int n = vfprintf(stdout, fmt, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
