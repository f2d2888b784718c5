// poinput_dos.cpp - TOLVARK.COM compiles no PO files: they are compiled
// on the host.
#include "poinput.h"

FILE* po_input(const char* name, const char*, const char*, int& status) {
  fprintf(stderr, "tolvark: %s: TOLVARK.COM compiles no PO files\n", name);
  status = 105;
  return NULL;
}

unsigned long po_line(unsigned long line) { return line; }
