// charset_name.cpp - a charset's name as iconv(1) takes it.
#include <cstring>

#include "charset.h"

// Folds the name into a small buffer, then compares that: "utf-8//IGNORE" becomes "UTF8".
bool charset_names_utf8(const char* name) {
  char plain[8];
  std::size_t n = 0;
  for (const char* p = name; *p != '\0' && *p != '/'; ++p) {
    if (*p == '-' || *p == '_') continue;
    // An eighth kept character would take the NUL's place, and no match is that long.
    if (n + 1 == sizeof plain) return false;
    plain[n++] = char(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);
  }
  plain[n] = '\0';
  return std::strcmp(plain, "UTF8") == 0;
}
