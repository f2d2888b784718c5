// curlocat - move the cursor of the active page.
#include "bios.h"
#include "zul.h"

extern "C" void curlocat(int16_t row, int16_t col) {
  // No clipping: a position beyond the screen goes to the BIOS as it is.
  zul::bios::set_cursor(zul::bios::active_page(), uint8_t(row), uint8_t(col));
  pc_show();
}
