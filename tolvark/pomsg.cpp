// pomsg.cpp - messages as PO entries (pomsg.h).
#include "pomsg.h"

void po_key(PoEntry& e, unsigned occurrence) {
  e.has_context = occurrence > 1;
  e.context = e.has_context ? "occurrence " + std::to_string(occurrence) : "";
}

std::string po_key_of(const PoEntry& e) {
  // A context cannot hold the byte that gettext puts between the two.
  return e.has_context ? e.context + '\x04' + e.id : e.id;
}
