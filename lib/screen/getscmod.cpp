// getscmod - report the video mode, its column count and the active page.
#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

extern "C" void getscmod(int16_t* mode, int16_t* cols, int16_t* page) {
  // INT 10h function 0Fh; the page comes from the BIOS, not the data area.
  pcregs r{};
  r.ax = 0x0F00;
  pc_int(pc::vec::kVideo, &r);
  *mode = int16_t(r.ax & 0xFF);
  *cols = int16_t(r.ax >> 8);
  *page = int16_t(r.bx >> 8);
  pc_show();
}
