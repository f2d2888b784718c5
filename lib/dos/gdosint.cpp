// gdosint - the library's one general route to DOS and BIOS services
// (gate.h).
#include "gate.h"

extern "C" int16_t gdosint(int16_t intno, const intregs* in, intregs* out) {
  return zul::gate::issue(intno, in, out);
}
