// curadv - move the cursor of the active page one column to the right.
#include "bios.h"
#include "zul.h"

extern "C" void curadv(void) {
  // 8-bit column: 255 becomes 0, and the row never changes.
  zul::bios::advance_cursor(zul::bios::active_page());
  pc_show();
}
