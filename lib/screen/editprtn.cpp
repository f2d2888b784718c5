// editprtn - write at most n characters of a string in two colours, a tab
// shown as a blank.
#include "printer.h"
#include "zul.h"

extern "C" uint16_t editprtn(const char* s, int16_t fg, int16_t bg,
                             uint16_t n) {
  // n = 0 counts as 65536: the string is written up to its NUL.
  const uint16_t left = zul::printer::print(
      s, fg, bg, n, {.nul_ends = true, .counted = true, .tab_blank = true});
  pc_show();
  return uint16_t(n - left);
}
