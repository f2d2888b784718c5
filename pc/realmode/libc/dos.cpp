// dos.cpp - the runtime's own INT 21h calls.
#include "dos.h"

#include "pcfacts.h"

extern "C" int dos_call(uint16_t* ax, uint16_t bx, uint16_t cx, uint16_t* dx) {
  uint16_t a = *ax;
  uint16_t d = *dx;
  uint8_t carry;
  // DS = ES = the program's segment, as a .COM keeps them.
  asm volatile("int %[dos]\n\tsetc %[carry]"
               : "+a"(a), "+d"(d), "+b"(bx), "+c"(cx), [carry] "=qm"(carry)
               : [dos] "i"(pc::vec::kDos)
               : "memory", "cc");
  *ax = a;
  *dx = d;
  return carry;
}
