// pomsg.cpp - messages as PO entries (pomsg.h).
#include "pomsg.h"

#include <cstdint>

bool utf8_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = uint8_t(s[i]);
    const std::size_t n = b < 0x80                ? 1
                          : b >= 0xC2 && b < 0xE0 ? 2
                          : b >= 0xE0 && b < 0xF0 ? 3
                          : b >= 0xF0 && b < 0xF5 ? 4
                                                  : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    const auto b1 = uint8_t(n > 1 ? s[i + 1] : 0);
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) ||
        (b == 0xF0 && b1 < 0x90) || (b == 0xF4 && b1 >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

void po_key(PoEntry& e, unsigned occurrence) {
  e.has_context = occurrence > 1;
  e.context = e.has_context ? "occurrence " + std::to_string(occurrence) : "";
}

std::string po_key_of(const PoEntry& e) {
  // A context cannot hold the byte that gettext puts between the two.
  return e.has_context ? e.context + '\x04' + e.id : e.id;
}
