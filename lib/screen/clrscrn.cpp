// clrscrn - blank the active page and home its cursor.
#include "bios.h"
#include "zul.h"

extern "C" int16_t clrscrn(void) {
  // Only the width of the mode is used; the page is the data area's, as
  // curlocat takes it.
  const uint8_t cols = zul::bios::video_state().cols;
  // Light grey on black, from row 0 to zul_rows (its low byte goes to the
  // BIOS as it is), in one call.
  zul::bios::scroll_up(0, pc::attr::kNormal, 0, 0, uint8_t(zul_rows),
                       uint8_t(cols - 1));
  zul::bios::set_cursor(zul::bios::active_page(), 0, 0);
  pc_show();
  return 0;
}
