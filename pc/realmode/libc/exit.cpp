// exit.cpp - end the program: the functions atexit registered, in the
// reverse order, then the destructors of static objects (com.ld's
// .fini_array, last first), then standard output flushed and INT 21h 4Ch.
#include <stdio.h>
#include <stdlib.h>

#include "pcfacts.h"

extern "C" void (*__fini_array_start[])(void);
extern "C" void (*__fini_array_end[])(void);

namespace {

constexpr int kMost = 32;  // C asks for at least 32
void (*handlers[kMost])(void);
int registered;

}  // namespace

extern "C" int atexit(void (*f)(void)) {
  if (registered == kMost) return -1;
  handlers[registered++] = f;
  return 0;
}

extern "C" void exit(int status) {
  // A handler that calls exit goes on with the ones before it.
  while (registered > 0) handlers[--registered]();
  for (auto* f = __fini_array_end; f != __fini_array_start;) (*--f)();
  fflush(stdout);
  // DOS keeps the low 8 bits of the status.
  const uint16_t ax = uint16_t(0x4C00 | (status & 0xFF));
  asm volatile("int %[dos]" : : "a"(ax), [dos] "i"(pc::vec::kDos));
  __builtin_unreachable();
}
