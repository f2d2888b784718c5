// colrprts - write a NUL-terminated string in two colours from the cursor.
#include "printer.h"
#include "zul.h"

extern "C" void colrprts(const char* s, int16_t fg, int16_t bg) {
  zul::printer::print(s, fg, bg, 0,
                      {.nul_ends = true, .counted = false, .tab_blank = false});
  pc_show();
}
