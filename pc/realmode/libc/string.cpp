// string.cpp - memory and string functions, built with the program's own
// flags: libgcc's and the host C library's cannot run in real mode.
#include <string.h>

extern "C" {

void* memset(void* d, int c, size_t n) {
  // stosb advances its pointer register, so the asm works on the copy p and d stays as the value
  // to return.
  auto* p = static_cast<unsigned char*>(d);
  // rep stosb: one instruction, and no call back into memset.
  asm volatile("rep stosb %%al, %%es:(%%edi)"
               : "+D"(p), "+c"(n)
               : "a"(static_cast<unsigned char>(c))
               : "memory");
  return d;
}

void* memcpy(void* d, const void* s, size_t n) {
  void* to = d;
  // With the direction flag clear, as the calling convention has it, bytes move one at a time in
  // ascending order; memmove relies on that for overlaps.
  asm volatile("rep movsb %%ds:(%%esi), %%es:(%%edi)"
               : "+D"(to), "+S"(s), "+c"(n)
               :
               : "memory");
  return d;
}

void* memmove(void* d, const void* s, size_t n) {
  auto* to = static_cast<unsigned char*>(d);
  const auto* from = static_cast<const unsigned char*>(s);
  // An ascending copy is right even for an overlap when the destination is lower, since each byte
  // is read before it is overwritten. With to = from + 2 and n = 5 it would overwrite from[2]
  // before reading it.
  if (to <= from || to >= from + n) return memcpy(d, s, n);
  // Overlapping with the destination above: copy from the end.
  while (n-- != 0) to[n] = from[n];
  return d;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* s) {
  size_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

size_t strnlen(const char* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n] != '\0') ++n;
  return n;
}

size_t strcspn(const char* s, const char* reject) {
  size_t n = 0;
  for (; s[n] != '\0'; ++n) {
    for (const char* r = reject; *r != '\0'; ++r) {
      // Without a match the result is the whole length, so strpbrk lands on the NUL and returns
      // null.
      if (s[n] == *r) return n;
    }
  }
  return n;
}

int strcmp(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // Compared as unsigned, so bytes from 80h up sort after ASCII even where char is signed.
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

int strncmp(const char* a, const char* b, size_t n) {
  for (; n != 0; --n, ++a, ++b) {
    if (*a != *b || *a == '\0') {
      return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
    }
  }
  return 0;
}

char* strchr(const char* s, int c) {
  for (;; ++s) {
    // Tested before the end check, so that c == 0 finds the terminator itself.
    if (*s == char(c)) return const_cast<char*>(s);
    if (*s == '\0') return nullptr;
  }
}

char* strrchr(const char* s, int c) {
  const char* last = nullptr;
  for (;; ++s) {
    if (*s == char(c)) last = s;
    if (*s == '\0') return const_cast<char*>(last);
  }
}

void* memchr(const void* s, int c, size_t n) {
  const auto* p = static_cast<const unsigned char*>(s);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<unsigned char>(c))
      return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

size_t strspn(const char* s, const char* accept) {
  // The NUL test must come first in the loop: strchr finds a NUL in any accept string, and the
  // scan would run past the end of s.
  size_t n = 0;
  while (s[n] != '\0' && strchr(accept, s[n]) != nullptr) ++n;
  return n;
}

char* strpbrk(const char* s, const char* accept) {
  s += strcspn(s, accept);
  return *s != '\0' ? const_cast<char*>(s) : nullptr;
}

char* strstr(const char* s, const char* part) {
  const size_t n = strlen(part);
  for (;; ++s) {
    // An empty part has n = 0 and matches at once. Near the end of s, strncmp stops at the NUL.
    if (strncmp(s, part, n) == 0) return const_cast<char*>(s);
    if (*s == '\0') return nullptr;
  }
}

char* strcpy(char* d, const char* s) {
  memcpy(d, s, strlen(s) + 1);
  return d;
}

// Pads with NULs to n bytes; leaves d without one when s has n or more.
char* strncpy(char* d, const char* s, size_t n) {
  // Reads at most n bytes, so s needs no NUL within them.
  const size_t len = strnlen(s, n);
  memcpy(d, s, len);
  memset(d + len, 0, n - len);
  return d;
}

char* strcat(char* d, const char* s) {
  strcpy(d + strlen(d), s);
  return d;
}

char* strncat(char* d, const char* s, size_t n) {
  char* end = d + strlen(d);
  const size_t len = strnlen(s, n);
  memcpy(end, s, len);
  // n bounds what is taken from s, not the size of d: appending "wxyz" to "ab" with n = 3 gives
  // "abwxy", 6 bytes with the NUL.
  end[len] = '\0';
  return d;
}

}  // extern "C"
