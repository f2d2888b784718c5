// curadv - move the cursor of the active page one column to the right.
#include "bios.h"
#include "zul.h"

extern "C" void curadv(void) {
  const uint8_t page = zul::bios::active_page();
  const zul::bios::Position at = zul::bios::get_cursor(page);
  // 8-bit column: 255 becomes 0, and the row never changes.
  zul::bios::set_cursor(page, at.row, uint8_t(at.col + 1));
}
