// printer.h - the run of characters that the string and field printers
// write.
#ifndef ZUL_LIB_SCREEN_PRINTER_H
#define ZUL_LIB_SCREEN_PRINTER_H

#include <stdint.h>

#include "bios.h"
#include "colour.h"

namespace zul::printer {

// How a run ends and what it shows.
struct Rules {
  bool nul_ends;   // a NUL ends the run (strings); else it is shown (fields)
  bool counted;    // the run ends after n characters
  bool tab_blank;  // a tab is shown as a blank
};

// Writes characters from text in one colour at the cursor of the active
// page, each followed by the one-column advance: function 09h with count
// 1, then 03h and 02h. The page and the attribute are worked out once.
// The count is tested only after a character has been written, so n = 0
// counts as 65536. Returns the count left (n less the characters written,
// in 16 bits).
inline uint16_t print(const char* text, int16_t fg, int16_t bg, uint16_t n,
                      Rules rules) {
  const uint8_t page = bios::active_page();
  const uint8_t attr = colour::compose(fg, bg);
  uint16_t left = n;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text);;
       ++p) {
    uint8_t ch = *p;
    if (rules.nul_ends && ch == 0) break;
    if (rules.tab_blank && ch == '\t') ch = ' ';  // in the value written only
    bios::write_cells(page, ch, attr, 1);
    bios::advance_cursor(page);
    if (rules.counted && --left == 0) break;
  }
  return left;
}

}  // namespace zul::printer

#endif  // ZUL_LIB_SCREEN_PRINTER_H
