// video.cpp - the video BIOS (INT 10h): its dispatcher and the control
// interface over the emulated text memory. The services live in the
// video_*.cpp files beside this one; video.h says how the state is kept.
//
// The BIOS only tells the console what changed; the terminal is drawn at
// the end of a library call (pc_show) or of a control-interface call, so
// the many BIOS calls of one library call make one terminal update.
#include "video.h"

#include <algorithm>

namespace pcemu {

using namespace video;

namespace detail {

void video_reset() { apply_mode(3); }

void show_changes() { console_sync(screen()); }

}  // namespace detail

void video_bios(pcregs& r) {
  detail::ensure_on();
  const uint8_t ah = uint8_t(r.ax >> 8), al = uint8_t(r.ax);
  const uint8_t bh = uint8_t(r.bx >> 8), bl = uint8_t(r.bx);
  const uint8_t ch = uint8_t(r.cx >> 8), cl = uint8_t(r.cx);
  const uint8_t dh = uint8_t(r.dx >> 8), dl = uint8_t(r.dx);
  switch (ah) {
    case 0x00:  // set video mode
      apply_mode(al);
      break;
    case 0x02:  // set cursor position; stored with no range check
      if (bh < kPages) {
        put_cursor(bh, dh, dl);
        if (bh == current_page()) touch_cursor();
      }
      break;
    case 0x03: {  // read cursor position and shape
      const Cursor c = bh < kPages ? get_cursor(bh) : Cursor{0, 0};
      r.dx = uint16_t(c.row << 8 | c.col);
      r.cx = bda16(bda::kCursorShape);
      break;
    }
    case 0x05:  // select active display page
      apply_page(al);
      break;
    case 0x06:  // scroll window up
      scroll(true, al, bh, ch, cl, dh, dl);
      break;
    case 0x07:  // scroll window down
      scroll(false, al, bh, ch, cl, dh, dl);
      break;
    case 0x08:  // read character and attribute at the cursor
      r.ax = read_cell(bh);
      break;
    case 0x09:  // write character and attribute at the cursor
      write_cells(bh, al, &bl, r.cx);
      break;
    case 0x0A:  // write character at the cursor
      write_cells(bh, al, nullptr, r.cx);
      break;
    case 0x0E:  // teletype output
      teletype(al);
      break;
    case 0x0F:  // read video mode
      r.ax = uint16_t(uint8_t(columns_word()) << 8 | bda8(bda::kMode));
      r.bx = uint16_t(current_page() << 8 | bl);
      break;
    case 0x11:  // character generator
      character_generator(r);
      break;
    default:  // not provided: registers and memory as they were
      break;
  }
}

// ---- Control interface --------------------------------------------------

bool set_mode(uint8_t mode) {
  detail::ensure_on();
  if (!apply_mode(mode)) return false;
  detail::show();
  return true;
}

bool set_rows(int rows) {
  detail::ensure_on();
  if (rows != kRowsAfterModeSet && rows != 43 && rows != 50) return false;
  const ModeInfo* m = find_mode(bda8(bda::kMode));
  if (m == nullptr) return false;
  // The 8-line font gives 43 rows on 350 lines and 50 on 400. Unlike a
  // font load, the screen, the cursors and the page stay.
  const bool usual = rows == kRowsAfterModeSet;
  set_geometry(rows, usual ? kCharHeightAfterModeSet : 8,
               usual ? m->page_size : recalculated_page_size(rows, m->columns));
  detail::show();
  return true;
}

bool select_page(uint8_t page) {
  detail::ensure_on();
  if (!apply_page(page)) return false;
  detail::show();
  return true;
}

uint8_t video_mode() {
  detail::ensure_on();
  return bda8(bda::kMode);
}

int columns() {
  detail::ensure_on();
  return columns_word();
}

int rows() {
  detail::ensure_on();
  return last_row() + 1;
}

uint8_t active_page() {
  detail::ensure_on();
  return current_page();
}

Cursor cursor(uint8_t page) {
  detail::ensure_on();
  return page < kPages ? get_cursor(page) : Cursor{0, 0};
}

uint16_t cell(uint8_t page, int row, int col) {
  detail::ensure_on();
  return screen().cell(page, row, col);
}

void set_cell(uint8_t page, int row, int col, uint16_t value) {
  detail::ensure_on();
  const int32_t off = screen().offset(page, row, col);
  if (off < 0) return;
  uint8_t* p = detail::ram + text_base() + off;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  detail::console_touch(uint32_t(off), 2);
  detail::show();
}

std::vector<std::string> page_text(uint8_t page) {
  detail::ensure_on();
  // The BIOS reports at most 255 columns (function 0Fh returns them in a
  // byte); a larger count in the data area would only make huge strings.
  const int cols = std::min(columns(), 255);
  std::vector<std::string> text(size_t(rows()), std::string(size_t(cols), ' '));
  for (int r = 0; r < rows(); ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint8_t ch = uint8_t(cell(page, r, c));
      if (ch != 0) text[size_t(r)][size_t(c)] = char(ch);
    }
  }
  return text;
}

}  // namespace pcemu
