// colrprta - write one character in two colours and move one column right.
#include "bios.h"
#include "colour.h"
#include "zul.h"

extern "C" void colrprta(int16_t ch, int16_t fg, int16_t bg) {
  const uint8_t page = zul::bios::active_page();
  zul::bios::write_cells(page, uint8_t(ch), zul::colour::compose(fg, bg), 1);
  zul::bios::advance_cursor(page);
  pc_show();
}
