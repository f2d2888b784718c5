// source_dos.cpp - TOLVARK.COM has no comparison with a source: a
// translation is checked on the host.
#include <stdio.h>

#include "source.h"

bool source_start(const char*, const char*, bool, const char*) {
  fputs("tolvark: --source is not available in TOLVARK.COM\n", stderr);
  return false;
}

SourceCheck source_finish() { return SourceCheck::kRefused; }
