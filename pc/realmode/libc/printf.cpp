// printf.cpp - formatted output to a stream or into a buffer: the flags
// '-', '0', '+', ' ' and '#', a width and a precision (either as '*'), the
// sizes hh, h, l, z and t, and the conversions d i u x X o c s p %. int,
// long, size_t and pointers are all 32 bits here.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include "file.h"

namespace {

// Where the characters go: a stream, or a buffer of `room` bytes that
// keeps the first room - 1 and a NUL. `count` is every character
// formatted, kept or not.
struct Sink {
  FILE* f = nullptr;
  char* buf = nullptr;
  size_t room = 0;
  size_t count = 0;

  void put(char c) {
    if (f != nullptr) {
      fputc(c, f);
    } else if (count + 1 < room) {
      buf[count] = c;
    }
    ++count;
  }
  void repeat(char c, int n) {
    for (int i = 0; i < n; ++i) put(c);
  }
};

struct Conversion {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool blank = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;
};

// Puts out a number's prefix (sign, 0x), its zeros and its digits, or a
// string (no prefix), in a field of the conversion's width.
void field(Sink& out, const Conversion& how, const char* prefix, const char* s,
           int len, int zeros) {
  int prefix_len = 0;
  while (prefix[prefix_len] != '\0') ++prefix_len;
  int fill = how.width - prefix_len - zeros - len;
  if (fill < 0) fill = 0;
  if (!how.left && !how.zero) out.repeat(' ', fill);
  for (int i = 0; i < prefix_len; ++i) out.put(prefix[i]);
  if (!how.left && how.zero) out.repeat('0', fill);
  out.repeat('0', zeros);
  for (int i = 0; i < len; ++i) out.put(s[i]);
  if (how.left) out.repeat(' ', fill);
}

enum class Kind { kSigned, kUnsigned, kPointer };

void number(Sink& out, Conversion how, uint32_t v, bool negative, unsigned base,
            bool upper, Kind kind) {
  char digits[12];
  int i = sizeof digits;
  const bool nonzero = v != 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // A precision of 0 shows the value 0 as no digits at all.
  if (nonzero || how.precision != 0) {
    do {
      digits[--i] = set[v % base];
      v /= base;
    } while (v != 0);
  }
  const int len = int(sizeof digits) - i;
  const char* prefix = "";
  if (negative) {
    prefix = "-";
  } else if (kind == Kind::kSigned && how.plus) {
    prefix = "+";
  } else if (kind == Kind::kSigned && how.blank) {
    prefix = " ";
  } else if (base == 16 &&
             (kind == Kind::kPointer || (how.alternate && nonzero))) {
    prefix = upper ? "0X" : "0x";
  }
  int zeros = how.precision > len ? how.precision - len : 0;
  // '#' with o makes the first digit a 0.
  if (how.alternate && base == 8 && zeros == 0 &&
      (len == 0 || digits[i] != '0'))
    zeros = 1;
  // A precision takes the place of the 0 flag.
  if (how.precision >= 0) how.zero = false;
  field(out, how, prefix, digits + i, len, zeros);
}

void format(Sink& out, const char* fmt, va_list ap) {
  for (; *fmt != '\0'; ++fmt) {
    if (*fmt != '%') {
      out.put(*fmt);
      continue;
    }
    const char* start = fmt;
    Conversion how;
    for (;; ++fmt) {
      const char c = fmt[1];
      if (c == '-') {
        how.left = true;
      } else if (c == '0') {
        how.zero = true;
      } else if (c == '+') {
        how.plus = true;
      } else if (c == ' ') {
        how.blank = true;
      } else if (c == '#') {
        how.alternate = true;
      } else {
        break;
      }
    }
    if (fmt[1] == '*') {
      ++fmt;
      how.width = va_arg(ap, int);
      // A negative width is the '-' flag and its size.
      if (how.width < 0) {
        how.left = true;
        how.width = -how.width;
      }
    } else {
      while (fmt[1] >= '0' && fmt[1] <= '9') {
        how.width = how.width * 10 + (*++fmt - '0');
      }
    }
    if (fmt[1] == '.') {
      ++fmt;
      how.precision = 0;
      if (fmt[1] == '*') {
        ++fmt;
        how.precision = va_arg(ap, int);
        if (how.precision < 0) how.precision = -1;  // as if none
      } else {
        while (fmt[1] >= '0' && fmt[1] <= '9') {
          how.precision = how.precision * 10 + (*++fmt - '0');
        }
      }
    }
    if (how.left) how.zero = false;
    // int, long, size_t and ptrdiff_t are all 32 bits here; h and hh cut.
    int size = 0;  // -1 short, -2 char
    while (fmt[1] == 'l' || fmt[1] == 'z' || fmt[1] == 't' || fmt[1] == 'h') {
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
        number(out, how, negative ? 0u - uint32_t(v) : uint32_t(v), negative,
               10, false, Kind::kSigned);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o': {
        uint32_t v = va_arg(ap, uint32_t);
        if (size == -1) v = uint16_t(v);
        if (size <= -2) v = uint8_t(v);
        const unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        number(out, how, v, false, base, conv == 'X', Kind::kUnsigned);
        break;
      }
      case 'p': {
        const void* p = va_arg(ap, const void*);
        if (p == nullptr) {
          field(out, how, "", "(nil)", 5, 0);
        } else {
          number(out, how, uint32_t(reinterpret_cast<uintptr_t>(p)), false, 16,
                 false, Kind::kPointer);
        }
        break;
      }
      case 'c': {
        const char c = char(va_arg(ap, int));
        how.zero = false;
        field(out, how, "", &c, 1, 0);
        break;
      }
      case 's': {
        const char* s = va_arg(ap, const char*);
        if (s == nullptr) s = "(null)";
        int len = 0;
        while (s[len] != '\0' && (how.precision < 0 || len < how.precision))
          ++len;
        how.zero = false;
        field(out, how, "", s, len, 0);
        break;
      }
      case '%':
        out.put('%');
        break;
      default:  // not ours: shown as written
        for (const char* p = start; p < fmt; ++p) out.put(*p);
        if (conv == '\0') return;
        out.put(conv);
        break;
    }
  }
}

// The count as int, as printf returns it.
int result(size_t count) { return count > 0x7FFFFFFF ? -1 : int(count); }

}  // namespace

extern "C" {

int vfprintf(FILE* f, const char* fmt, va_list ap) {
  Sink out;
  out.f = f;
  format(out, fmt, ap);
  if (f->unbuffered) flush_out(f);
  // A failed write to the device, now or earlier, fails the call.
  return f->error ? -1 : result(out.count);
}

int vsnprintf(char* s, size_t n, const char* fmt, va_list ap) {
  Sink out;
  out.buf = s;
  out.room = n;
  format(out, fmt, ap);
  if (n != 0) s[out.count < n ? out.count : n - 1] = '\0';
  return result(out.count);
}

int vsprintf(char* s, const char* fmt, va_list ap) {
  return vsnprintf(s, size_t(-1), fmt, ap);
}

int vprintf(const char* fmt, va_list ap) { return vfprintf(stdout, fmt, ap); }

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

int snprintf(char* s, size_t n, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = vsnprintf(s, n, fmt, ap);
  va_end(ap);
  return r;
}

int sprintf(char* s, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const int r = vsnprintf(s, size_t(-1), fmt, ap);
  va_end(ap);
  return r;
}

}  // extern "C"
