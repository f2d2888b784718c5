// po_named.cpp - a PO file is known by its name's suffix, in any case.
#include <string.h>

#include "poinput.h"

namespace {

// True when `name` ends with `suffix` (lower case), in any case.
bool ends_with(const char* name, size_t n, const char* suffix) {
  const size_t k = strlen(suffix);
  if (n <= k) return false;
  for (size_t i = 0; i < k; ++i) {
    const char c = name[n - k + i];
    if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool po_named(const char* name) {
  const size_t n = strlen(name);
  return ends_with(name, n, ".po") || ends_with(name, n, ".pot");
}
