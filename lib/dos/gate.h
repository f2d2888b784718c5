// gate.h - gdosint's contract, once for every machine: how a register
// image becomes the service's registers, and how the status and the output
// image are formed. Issuing the interrupt itself is the machine's (pc_int).
//
// gdosint is the library's one general route to DOS and BIOS services. The
// call a compile makes once per record, writefil, takes the same route
// inline: its constant registers then fold into the service's, and its
// image never reaches memory.
#ifndef ZUL_LIB_DOS_GATE_H
#define ZUL_LIB_DOS_GATE_H

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace zul::gate {

inline uint16_t pair(uint16_t hi, uint16_t lo) {
  return uint16_t((hi & 0xFF) << 8 | (lo & 0xFF));
}

// gdosint itself: the register image in, the service, the image out.
[[gnu::always_inline]] inline int16_t issue(int16_t intno, const intregs* in,
                                            intregs* out) {
  const uint16_t dataseg = pc_dataseg();
  if (intno == 0) {
    // No service runs and the input is not read.
    *out = intregs{};
    out->ds = dataseg;
    return 0;
  }

  // All of the input is taken before any output is written: in and out
  // may be one record.
  pcregs r{};
  r.ax = pair(in->ah, in->al);
  r.bx = pair(in->bh, in->bl);
  r.cx = pair(in->ch, in->cl);
  r.dx = pair(in->dh, in->dl);
  r.si = in->si;
  r.di = in->di;
  r.ds = in->ds != 0 ? in->ds : dataseg;
  // The program's ES is its data segment, as a tiny-model program keeps it.
  r.es = in->es != 0 ? in->es : dataseg;
  r.carry = 0;

  pc_int(uint8_t(intno), &r);

  int16_t status = 0;
  if (r.carry)
    status = r.ax != 0 ? int16_t(r.ax) : int16_t(pc::doserr::kNoCode);

  intregs o{};
  o.ds = dataseg;  // never what the service left in DS
  o.es = r.es;
  o.si = r.si;
  o.di = r.di;
  o.ah = r.ax >> 8;
  o.al = r.ax & 0xFF;
  o.bh = r.bx >> 8;
  o.bl = r.bx & 0xFF;
  o.ch = r.cx >> 8;
  o.cl = r.cx & 0xFF;
  o.dh = r.dx >> 8;
  o.dl = r.dx & 0xFF;
  *out = o;
  // A program may reach the video BIOS through here too.
  pc_show();
  return status;
}

}  // namespace zul::gate

#endif  // ZUL_LIB_DOS_GATE_H
