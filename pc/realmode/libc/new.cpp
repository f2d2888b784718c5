// new.cpp - what C++ programs need of the runtime: new and delete over
// malloc, and the handler of a pure virtual call. Without exceptions a
// new that finds no memory cannot throw: the program ends, saying so,
// with MS-DOS's "insufficient memory" (8).
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

[[noreturn]] void out_of_memory() {
  fputs("Not enough memory for this program.\n", stderr);
  exit(8);
}

void* allocate(size_t n) {
  void* p = malloc(n);
  if (p == nullptr) out_of_memory();
  return p;
}

}  // namespace

void* operator new(size_t n) { return allocate(n); }
void* operator new[](size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

extern "C" void __cxa_pure_virtual() {
  fputs("A pure virtual function was called.\n", stderr);
  exit(1);
}
