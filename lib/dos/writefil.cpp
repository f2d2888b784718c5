// writefil - write a block of bytes to a handle (INT 21h function 40h).
#include "gate.h"

extern "C" int16_t writefil(uint16_t handle, uint16_t count, const void* buf,
                            uint16_t* actual) {
  const uint16_t addr = pc_near(buf, count);
  // Every field is set once: a record cleared and then filled in makes
  // the gateway's first reads fail store-to-load forwarding, and this is
  // the call a compile makes once per record.
  intregs r;
  r.ds = 0;
  r.es = 0;
  r.si = 0;
  r.di = 0;
  r.al = 0;
  r.bh = handle >> 8;
  r.bl = handle & 0xFF;
  r.ch = count >> 8;
  r.cl = count & 0xFF;
  r.dh = addr >> 8;
  r.dl = addr & 0xFF;
  r.ah = 0x40;
  // gdosint, inline (gate.h).
  const int16_t status = zul::gate::issue(pc::vec::kDos, &r, &r);
  // A short write is no failure here: the caller compares the count.
  *actual = uint16_t(r.ah * 256 + r.al);
  return status;
}
