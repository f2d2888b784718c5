// rdchatr - read the character and colours of the cell under the cursor.
#include "bios.h"
#include "colour.h"
#include "zul.h"

extern "C" int16_t rdchatr(int16_t* ch, int16_t* fg, int16_t* bg) {
  const zul::bios::CellValue cell =
      zul::bios::read_cell(zul::bios::active_page());
  *ch = cell.ch;  // 0-255, never negative
  *fg = zul::colour::foreground_of(cell.attr);
  *bg = zul::colour::background_of(cell.attr);
  pc_show();
  return 0;
}
