// dirty - fill the free memory of a DOS machine with a pattern, so that a
// program run after it finds no zeros where it has not written.
//
// DOSBox starts with all memory zero, which would hide a variable or a
// field that a program reads before it sets it.
#include <stdint.h>

#include "machine.h"

extern "C" char __bss_end[];

namespace {

constexpr uint8_t kPattern = 0xA5;

void fill(uint16_t seg, uint16_t off, uint16_t n) {
  // The compiled code relies on ES = DS: ES is put back at once.
  uint32_t di = off;
  uint32_t cx = n;
  asm volatile(
      "push %%es\n\t"
      "movw %w[seg], %%es\n\t"
      "rep stosb %%al, %%es:(%%edi)\n\t"
      "pop %%es"
      : "+D"(di), "+c"(cx)
      : [seg] "r"(seg), "a"(kPattern)
      : "memory");
}

}  // namespace

int main() {
  const uint16_t own = pc_dataseg();
  // Word 2 of the program segment prefix: the first segment past our
  // memory.
  const uint16_t top = pc_peekw(own, 2);
  uint16_t sp;
  asm volatile("movw %%sp, %0" : "=r"(sp));
  // Our own segment from the end of the variables to just below the stack,
  // where the next program keeps its variables and its stack.
  const uint16_t from = uint16_t(reinterpret_cast<uintptr_t>(__bss_end));
  fill(own, from, uint16_t(sp - 64 - from));
  for (uint32_t seg = uint32_t{own} + 0x1000; seg + 0x100 <= top;
       seg += 0x100) {
    fill(uint16_t(seg), 0, 0x1000);
  }
  return 0;
}
