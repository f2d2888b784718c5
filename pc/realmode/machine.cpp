// machine.cpp - the machine seam on real-mode DOS, each operation an
// instruction or two. pc_int is in pcint.S.
//
// A .COM program is one segment: CS = DS = ES = SS, and a pointer is
// already the 16-bit offset that a DOS service takes in DS:DX.
#include "machine.h"

#include <stdint.h>
#include <string.h>

extern "C" uint8_t pc_peekb(uint16_t seg, uint16_t off) {
  // FS is the one segment register the compiled code never relies on.
  uint8_t v;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(v)
               : "r"(seg), "r"(uint32_t{off}));
  return v;
}

extern "C" uint16_t pc_peekw(uint16_t seg, uint16_t off) {
  // A word at FFFFh takes its high byte from offset 0 of the same segment,
  // as an 8086 does; a 386 would fault instead.
  if (off == 0xFFFF) {
    return uint16_t(pc_peekb(seg, off) | pc_peekb(seg, 0) << 8);
  }
  uint16_t v;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(v)
               : "r"(seg), "r"(uint32_t{off}));
  return v;
}

extern "C" uint8_t pc_inb(uint16_t port) {
  uint8_t v;
  asm volatile("inb %w1, %0" : "=a"(v) : "d"(port));
  return v;
}

extern "C" void pc_outb(uint16_t port, uint8_t value) {
  asm volatile("outb %0, %w1" : : "a"(value), "d"(port));
}

extern "C" uint16_t pc_dataseg(void) {
  uint16_t ds;
  asm("movw %%ds, %0" : "=r"(ds));
  return ds;
}

extern "C" uint16_t pc_near(const void* p, uint16_t) {
  return uint16_t(reinterpret_cast<uintptr_t>(p));
}

extern "C" uint16_t pc_nearz(const char* s) {
  return uint16_t(reinterpret_cast<uintptr_t>(s));
}

extern "C" void pc_fetch(void* p, uint16_t off, uint16_t n) {
  void* const from = reinterpret_cast<void*>(uintptr_t{off});
  if (p != from) memmove(p, from, n);
}

// The screen is the PC's own: there is nothing to bring up to date.
extern "C" void pc_show(void) {}
