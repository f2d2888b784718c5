// layout.h - where a message's bytes land when a DOS program prints it.
//
// A program that prints a message through DOS's console output (the
// standard output handle, or functions 02h and 09h) sees its bytes placed
// by the CON driver and the BIOS teletype: CR goes to column 0, LF one row
// down in the same column, BS one column left (never past column 0), a tab
// advances with blanks to the next multiple of 8, BEL sounds and moves
// nothing, and every other byte shows its code page 437 glyph and advances,
// wrapping at the row's end. The viewer lays a message out the same way,
// from row 0, column 0 of a screen `cols` wide that never scrolls.
#ifndef TOLVARK_VIEW_LAYOUT_H
#define TOLVARK_VIEW_LAYOUT_H

#include <stdint.h>

namespace view {

inline constexpr uint8_t kBell = 0x07;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kLineFeed = 0x0A;
inline constexpr uint8_t kCarriageReturn = 0x0D;
inline constexpr uint8_t kTabStop = 8;  // DOS's console tab stops

struct Laid {
  uint16_t rows;   // from the first row to the one the cursor ends on
  uint16_t bells;  // BEL bytes: the beeps a program's print sounds
};

// Calls put(row, col, byte) for every cell the message writes, in order,
// and tells how many rows it covers. cols is at least 1.
template <class Put>
Laid lay_out(const uint8_t* text, uint16_t n, uint16_t cols, Put put) {
  uint16_t row = 0, col = 0;
  Laid laid{1, 0};
  auto write = [&](uint8_t ch) {
    put(row, col, ch);
    if (++col == cols) {
      col = 0;
      ++row;
    }
  };
  for (uint16_t i = 0; i < n; ++i) {
    const uint8_t ch = text[i];
    switch (ch) {
      case kBell:  // sounds; the cursor stays
        ++laid.bells;
        break;
      case kBackspace:  // one column left, nothing erased
        if (col > 0) --col;
        break;
      case kTab:  // blanks up to the next tab stop
        do write(' ');
        while (col % kTabStop != 0);
        break;
      case kLineFeed:  // one row down, same column
        ++row;
        break;
      case kCarriageReturn:  // back to column 0
        col = 0;
        break;
      default:  // the glyph
        write(ch);
        break;
    }
    if (row + 1 > laid.rows) laid.rows = uint16_t(row + 1);
  }
  return laid;
}

// The bytes of a record's text: those before its first NUL.
inline uint16_t text_length(const uint8_t* field, uint16_t size) {
  uint16_t n = 0;
  while (n < size && field[n] != 0) ++n;
  return n;
}

}  // namespace view

#endif  // TOLVARK_VIEW_LAYOUT_H
