// curget - read the cursor position of the active page.
#include "bios.h"
#include "zul.h"

extern "C" void curget(int16_t* row, int16_t* col) {
  const zul::bios::Position at =
      zul::bios::get_cursor(zul::bios::active_page());
  *row = at.row;
  *col = at.col;
  pc_show();
}
