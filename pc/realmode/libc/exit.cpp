// exit.cpp - end the program: flush standard output, INT 21h 4Ch.
#include <stdio.h>
#include <stdlib.h>

#include "pcfacts.h"

extern "C" void exit(int status) {
  fflush(stdout);
  // DOS keeps the low 8 bits of the status.
  const uint16_t ax = uint16_t(0x4C00 | (status & 0xFF));
  asm volatile("int %[dos]" : : "a"(ax), [dos] "i"(pc::vec::kDos));
  __builtin_unreachable();
}
