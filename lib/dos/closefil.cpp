// closefil - close a handle (INT 21h function 3Eh).
#include "pcfacts.h"
#include "zul.h"

extern "C" int16_t closefil(uint16_t handle) {
  intregs r{};
  r.ds = 0;
  r.es = 0;
  r.bh = handle >> 8;
  r.bl = handle & 0xFF;
  r.ah = 0x3E;
  return gdosint(pc::vec::kDos, &r, &r);
}
