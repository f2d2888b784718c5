// colrprtb - write a field of exactly n characters in two colours.
#include "printer.h"
#include "zul.h"

extern "C" void colrprtb(const char* field, int16_t fg, int16_t bg,
                         uint16_t n) {
  // A field of 0 characters shows nothing; taking 0 as 65536 would read
  // far beyond it.
  if (n != 0) {
    zul::printer::print(
        field, fg, bg, n,
        {.nul_ends = false, .counted = true, .tab_blank = false});
  }
  pc_show();
}
