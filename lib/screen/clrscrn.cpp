// clrscrn - blank the active page and home its cursor.
#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

extern "C" int16_t clrscrn(void) {
  int16_t mode, cols, page;
  getscmod(&mode, &cols, &page);  // only the width is used

  // INT 10h function 06h with AL 0 blanks the whole window in one call.
  intregs r{};
  r.ds = 0;
  r.es = 0;
  r.ah = 0x06;
  r.al = 0;
  r.bh = 0x07;  // light grey on black
  r.bl = 0;
  r.ch = 0;
  r.cl = 0;
  r.dh = uint16_t(zul_rows) & 0xFF;
  r.dl = uint16_t(cols - 1) & 0xFF;
  gdosint(pc::vec::kVideo, &r, &r);  // the BIOS reports nothing

  curlocat(0, 0);
  pc_show();
  return 0;
}
