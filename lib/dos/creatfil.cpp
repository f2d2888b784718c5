// creatfil - create a file, or cut an existing one to zero length
// (INT 21h function 3Ch), and hand back its handle.
#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

extern "C" int16_t creatfil(const char* name, int16_t attr, uint16_t* handle) {
  const uint16_t addr = pc_nearz(name);
  const uint16_t cx = uint16_t(attr);
  intregs r{};
  r.ds = 0;
  r.es = 0;
  r.ch = cx >> 8;
  r.cl = cx & 0xFF;
  r.dh = addr >> 8;
  r.dl = addr & 0xFF;
  r.ah = 0x3C;
  const int16_t status = gdosint(pc::vec::kDos, &r, &r);
  // Written on failure too: then it is the error code, not a handle.
  *handle = uint16_t(r.ah * 256 + r.al);
  return status;
}
