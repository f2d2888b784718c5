// bios.h - the video BIOS calls and data-area reads of the screen primitives.
#ifndef ZUL_LIB_SCREEN_BIOS_H
#define ZUL_LIB_SCREEN_BIOS_H

#include <stdint.h>

#include "machine.h"
#include "pcfacts.h"

namespace zul::bios {

// The active display page, read afresh from the BIOS data area each time.
inline uint8_t active_page() {
  return pc_peekb(pc::seg::kBda, pc::bda::kActivePage);
}

// INT 10h function 02h: set the cursor of `page`.
inline void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
  pcregs r{};
  r.ax = 0x0200;
  r.bx = uint16_t(page << 8);
  r.dx = uint16_t(row << 8 | col);
  pc_int(pc::vec::kVideo, &r);
}

struct Position {
  uint8_t row, col;
};

// INT 10h function 03h: read the cursor of `page`; the shape is dropped.
inline Position get_cursor(uint8_t page) {
  pcregs r{};
  r.ax = 0x0300;
  r.bx = uint16_t(page << 8);
  pc_int(pc::vec::kVideo, &r);
  return {uint8_t(r.dx >> 8), uint8_t(r.dx)};
}

}  // namespace zul::bios

#endif  // ZUL_LIB_SCREEN_BIOS_H
