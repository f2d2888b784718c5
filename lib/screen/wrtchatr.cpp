// wrtchatr - write a character count times in two colours at the cursor.
#include "bios.h"
#include "colour.h"
#include "zul.h"

extern "C" void wrtchatr(uint16_t count, int16_t ch, int16_t fg, int16_t bg) {
  const uint8_t page = zul::bios::active_page();
  // The count goes to the BIOS as it is; the cursor stays.
  zul::bios::write_cells(page, uint8_t(ch), zul::colour::compose(fg, bg),
                         count);
  pc_show();
}
