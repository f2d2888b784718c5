// stdlib.cpp - numbers from text, absolute values, sorting and searching.
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

int digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

struct Parsed {
  uint32_t magnitude = 0;  // at most `limit`
  bool negative = false;
  bool overflow = false;  // the digits' value is above `limit`
};

// The C rules of strtol and strtoul: blanks, a sign, a 0x or 0 prefix that
// base 0 takes for 16 and 8 (and base 16 allows), then the longest run of
// digits of the base. No digits: *end is s itself.
Parsed parse(const char* s, char** end, int base, uint32_t limit_plus,
             uint32_t limit_minus) {
  Parsed r;
  const char* p = s;
  if (end != nullptr) *end = const_cast<char*>(s);
  if (base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return r;
  }
  while (isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '+' || *p == '-') r.negative = *p++ == '-';
  // "0x" counts as a prefix only with a hex digit behind it; else the 0
  // alone is the number.
  if ((base == 0 || base == 16) && p[0] == '0' &&
      (p[1] == 'x' || p[1] == 'X') && digit(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = *p == '0' ? 8 : 10;
  }
  const uint32_t limit = r.negative ? limit_minus : limit_plus;
  const char* first = p;
  for (int d; (d = digit(*p)) < base; ++p) {
    if (r.overflow) continue;
    if (r.magnitude > (limit - uint32_t(d)) / uint32_t(base)) {
      r.overflow = true;
      r.magnitude = limit;
    } else {
      r.magnitude = r.magnitude * uint32_t(base) + uint32_t(d);
    }
  }
  if (p == first) {
    r.negative = false;
    return r;
  }
  if (end != nullptr) *end = const_cast<char*>(p);
  if (r.overflow) errno = ERANGE;
  return r;
}

}  // namespace

extern "C" {

long strtol(const char* s, char** end, int base) {
  const Parsed r =
      parse(s, end, base, uint32_t(LONG_MAX), uint32_t(LONG_MAX) + 1u);
  if (r.overflow) return r.negative ? LONG_MIN : LONG_MAX;
  return r.negative ? long(0u - r.magnitude) : long(r.magnitude);
}

unsigned long strtoul(const char* s, char** end, int base) {
  // A minus sign negates in unsigned arithmetic, as C says.
  const Parsed r = parse(s, end, base, ULONG_MAX, ULONG_MAX);
  if (r.overflow) return ULONG_MAX;
  return r.negative ? 0ul - r.magnitude : r.magnitude;
}

int atoi(const char* s) { return int(strtol(s, nullptr, 10)); }
long atol(const char* s) { return strtol(s, nullptr, 10); }
int abs(int n) { return n < 0 ? -n : n; }
long labs(long n) { return n < 0 ? -n : n; }

// Heapsort: no recursion and no memory of its own, in O(n log n).
void qsort(void* base, size_t n, size_t size,
           int (*compare)(const void*, const void*)) {
  auto* b = static_cast<unsigned char*>(base);
  auto at = [&](size_t i) { return b + i * size; };
  auto swap = [&](size_t i, size_t j) {
    unsigned char* x = at(i);
    unsigned char* y = at(j);
    for (size_t k = 0; k < size; ++k) {
      const unsigned char t = x[k];
      x[k] = y[k];
      y[k] = t;
    }
  };
  // Moves element i down the heap of the first `count` elements.
  auto sift = [&](size_t i, size_t count) {
    for (;;) {
      size_t largest = i;
      const size_t l = 2 * i + 1;
      const size_t r = l + 1;
      if (l < count && compare(at(l), at(largest)) > 0) largest = l;
      if (r < count && compare(at(r), at(largest)) > 0) largest = r;
      if (largest == i) return;
      swap(i, largest);
      i = largest;
    }
  };
  if (n < 2 || size == 0) return;
  for (size_t i = n / 2; i-- > 0;) sift(i, n);
  for (size_t end = n - 1; end > 0; --end) {
    swap(0, end);
    sift(0, end);
  }
}

void* bsearch(const void* key, const void* base, size_t n, size_t size,
              int (*compare)(const void*, const void*)) {
  const auto* b = static_cast<const unsigned char*>(base);
  size_t low = 0;
  size_t high = n;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    const int c = compare(key, b + mid * size);
    if (c == 0) return const_cast<unsigned char*>(b + mid * size);
    if (c < 0) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return nullptr;
}

}  // extern "C"
