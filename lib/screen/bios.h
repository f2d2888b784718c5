// bios.h - the video BIOS calls and data-area reads of the screen primitives.
//
// Every BIOS call of the screen library goes through video(), one register
// record per call; the helpers below load the registers the call takes.
#ifndef ZUL_LIB_SCREEN_BIOS_H
#define ZUL_LIB_SCREEN_BIOS_H

#include <stdint.h>

#include "machine.h"
#include "pcfacts.h"

namespace zul::bios {

// Issues INT 10h with the registers in r.
inline void video(pcregs& r) { pc_int(pc::vec::kVideo, &r); }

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
  video(r);
}

struct Position {
  uint8_t row, col;
};

// INT 10h function 03h: read the cursor of `page`; the shape is dropped.
inline Position get_cursor(uint8_t page) {
  pcregs r{};
  r.ax = 0x0300;
  r.bx = uint16_t(page << 8);
  video(r);
  return {uint8_t(r.dx >> 8), uint8_t(r.dx)};
}

// The one-column cursor advance of `page` (functions 03h, then 02h): the
// column goes up by one in 8 bits (255 becomes 0); the row never changes
// and the screen width is not looked at.
inline void advance_cursor(uint8_t page) {
  const Position at = get_cursor(page);
  set_cursor(page, at.row, uint8_t(at.col + 1));
}

// INT 10h function 06h: scroll the window (top, left)-(bottom, right) of
// the active page up by `lines`, blanking what comes in with attr; 0 lines
// blanks the whole window.
inline void scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
                      uint8_t bottom, uint8_t right) {
  pcregs r{};
  r.ax = uint16_t(0x0600 | lines);
  r.bx = uint16_t(attr << 8);
  r.cx = uint16_t(top << 8 | left);
  r.dx = uint16_t(bottom << 8 | right);
  video(r);
}

struct VideoState {
  uint8_t mode, cols, page;
};

// INT 10h function 0Fh: the mode, its column count and the active page, as
// the BIOS reports them (not read from the data area).
inline VideoState video_state() {
  pcregs r{};
  r.ax = 0x0F00;
  video(r);
  return {uint8_t(r.ax), uint8_t(r.ax >> 8), uint8_t(r.bx >> 8)};
}

struct CellValue {
  uint8_t ch, attr;
};

// INT 10h function 08h: the character and attribute at page's cursor.
inline CellValue read_cell(uint8_t page) {
  pcregs r{};
  r.ax = 0x0800;
  r.bx = uint16_t(page << 8);
  video(r);
  return {uint8_t(r.ax), uint8_t(r.ax >> 8)};
}

// INT 10h function 09h: count cells of ch in attr from page's cursor.
inline void write_cells(uint8_t page, uint8_t ch, uint8_t attr,
                        uint16_t count) {
  pcregs r{};
  r.ax = uint16_t(0x0900 | ch);
  r.bx = uint16_t(page << 8 | attr);
  r.cx = count;
  video(r);
}

// INT 10h function 0Ah: count cells of ch, each keeping its attribute. BL
// (a colour in graphics modes only) is not loaded.
inline void write_chars(uint8_t page, uint8_t ch, uint16_t count) {
  pcregs r{};
  r.ax = uint16_t(0x0A00 | ch);
  r.bx = uint16_t(page << 8);
  r.cx = count;
  video(r);
}

// INT 10h function 0Eh: teletype output of ch; colour counts in graphics
// modes only.
inline void teletype(uint8_t page, uint8_t ch, uint8_t colour) {
  pcregs r{};
  r.ax = uint16_t(0x0E00 | ch);
  r.bx = uint16_t(page << 8 | colour);
  video(r);
}

}  // namespace zul::bios

#endif  // ZUL_LIB_SCREEN_BIOS_H
