// wrtch - write a character count times at the cursor, keeping each cell's
// attribute.
#include "bios.h"
#include "zul.h"

extern "C" void wrtch(uint16_t count, int16_t ch) {
  zul::bios::write_chars(zul::bios::active_page(), uint8_t(ch), count);
  pc_show();
}
