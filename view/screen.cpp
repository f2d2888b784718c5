// screen.cpp - the viewer's page, composed in memory and painted at once.
#include "screen.h"

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace view {
namespace {

void video(pcregs& r) { pc_int(pc::vec::kVideo, &r); }

void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
  pcregs r{};
  r.ax = 0x0200;
  r.bx = uint16_t(page << 8);
  r.dx = uint16_t(row << 8 | col);
  video(r);
}

constexpr uint8_t kMonoMode = 7;

}  // namespace

void Screen::start(uint16_t shown) {
  int16_t mode = 0, cols = 0, page = 0;
  getscmod(&mode, &cols, &page);
  page_ = uint8_t(page);
  cols_ = cols >= 1 && cols <= kMaxCols ? uint16_t(cols) : kMaxCols;
  // An older BIOS keeps no row count: 25 rows.
  const uint8_t less1 = pc_peekb(pc::seg::kBda, pc::bda::kRowsLess1);
  rows_ = less1 >= 24 && less1 < kMaxRows ? uint16_t(less1 + 1) : 25;
  if (shown != 0 && shown < rows_) rows_ = shown;

  int16_t row = 0, col = 0;
  curget(&row, &col);
  saved_row_ = uint8_t(row);
  saved_col_ = uint8_t(col);
  const uint16_t seg =
      mode == kMonoMode ? pc::seg::kMonoText : pc::seg::kColourText;
  const uint16_t start = pc_peekw(pc::seg::kBda, pc::bda::kPageStart);
  for (uint16_t i = 0; i < rows_ * cols_; ++i)
    saved_[i] = pc_peekw(seg, uint16_t(start + 2 * i));
  // What a terminal shows is not known: the first page paints every cell.
  known_ = false;
}

void Screen::put(uint16_t row, uint16_t col, Cell c) {
  if (row < rows_ && col < cols_) frame_[row * cols_ + col] = c;
}

void Screen::invert(uint16_t row, uint16_t col) {
  // The driver's default text cursor: screen mask FFFFh, cursor mask 7700h.
  constexpr Cell kCursorMask = 0x7700;
  if (row < rows_ && col < cols_) frame_[row * cols_ + col] ^= kCursorMask;
}

void Screen::fill(uint16_t row, uint16_t col, uint16_t n, Cell c) {
  for (uint16_t i = 0; i < n; ++i) put(row, uint16_t(col + i), c);
}

uint16_t Screen::text(uint16_t row, uint16_t col, const char* s, uint8_t attr) {
  for (; *s != 0 && col < cols_; ++s, ++col)
    put(row, col, cell(uint8_t(*s), attr));
  return col;
}

void Screen::paint_cells(const Cell* want) {
  for (uint16_t row = 0; row < rows_; ++row) {
    const uint16_t base = uint16_t(row * cols_);
    uint16_t col = 0;
    while (col < cols_) {
      if (known_ && want[base + col] == shown_[base + col]) {
        ++col;
        continue;
      }
      // A run of one cell repeated is one call of 09h.
      const Cell c = want[base + col];
      uint16_t n = 1;
      while (col + n < cols_ && want[base + col + n] == c &&
             (!known_ || want[base + col + n] != shown_[base + col + n]))
        ++n;
      set_cursor(page_, uint8_t(row), uint8_t(col));
      pcregs r{};
      r.ax = uint16_t(0x0900 | (c & 0xFF));
      r.bx = uint16_t(page_ << 8 | c >> 8);
      r.cx = n;
      video(r);
      for (uint16_t i = 0; i < n; ++i) shown_[base + col + i] = c;
      col = uint16_t(col + n);
    }
  }
  known_ = true;
}

void Screen::paint(uint8_t cursor_row, uint8_t cursor_col) {
  paint_cells(frame_);
  // The one library call of the page: the terminal, where there is one,
  // gets everything painted above in one write.
  curlocat(cursor_row, cursor_col);
}

void Screen::restore() {
  paint_cells(saved_);
  curlocat(saved_row_, saved_col_);
}

}  // namespace view
