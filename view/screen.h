// screen.h - the viewer's page, composed in memory and painted at once.
//
// A page is composed cell by cell in a frame, then painted through the
// video BIOS (INT 10h functions 02h and 09h on the active page), only the
// cells that differ from what was painted last, and only then shown by
// one library call: on a machine whose screen is a terminal, a page is one
// terminal write.
#ifndef TOLVARK_VIEW_SCREEN_H
#define TOLVARK_VIEW_SCREEN_H

#include <stdint.h>

namespace view {

inline constexpr uint16_t kMaxRows = 50;
inline constexpr uint16_t kMaxCols = 80;

// Character in the low byte, attribute in the high byte, as text memory
// holds a cell.
using Cell = uint16_t;
constexpr Cell cell(uint8_t ch, uint8_t attr) { return Cell(attr << 8 | ch); }

class Screen {
 public:
  // Takes the screen's size from the BIOS, or only its first `shown` rows
  // (0: all), and keeps what it shows, with the cursor, for restore().
  void start(uint16_t shown = 0);
  uint16_t rows() const { return rows_; }
  uint16_t cols() const { return cols_; }

  // Composing.
  void fill(uint16_t row, uint16_t col, uint16_t n, Cell c);
  // Text from col, cut at the row's end; returns the column after it.
  uint16_t text(uint16_t row, uint16_t col, const char* s, uint8_t attr);
  void put(uint16_t row, uint16_t col, Cell c);
  // The cell's colours inverted, as a mouse driver's text cursor shows.
  void invert(uint16_t row, uint16_t col);

  // Paints what changed, puts the cursor at (row, col) and shows it.
  void paint(uint8_t cursor_row, uint8_t cursor_col);
  // Puts back what the screen showed at start(), and its cursor.
  void restore();

 private:
  void paint_cells(const Cell* want);
  uint16_t rows_ = 25, cols_ = 80;
  uint8_t page_ = 0;
  uint8_t saved_row_ = 0, saved_col_ = 0;
  bool known_ = false;  // shown_ holds what the screen shows
  Cell frame_[kMaxRows * kMaxCols] = {};
  Cell shown_[kMaxRows * kMaxCols] = {};
  Cell saved_[kMaxRows * kMaxCols] = {};
};

}  // namespace view

#endif  // TOLVARK_VIEW_SCREEN_H
