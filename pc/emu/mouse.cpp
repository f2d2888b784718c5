// mouse.cpp - the mouse driver (INT 33h), fed by the terminal's mouse
// reports.
//
// The driver is there while the library's zulmouse setting is set: a
// reset (function 00h) then finds it, and switches the terminal's reports
// on (xterm's any-motion tracking, in the SGR 1006 encoding). Positions
// are in the virtual screen of a text-mode driver: 640 wide whatever the
// columns (8 a cell at 80 columns, 16 at 40), 8 a row. While shown, the
// cursor is the cell under it with its colours inverted (the driver's
// default text cursor: screen mask FFFFh, cursor mask 7700h), drawn into
// text memory as a driver draws it, so the terminal mirror shows it.
#include <utility>

#include "internal.h"
#include "terminal_keys.h"

extern "C" {
extern int16_t zulmouse __attribute__((weak));
}

namespace pcemu {
namespace {

constexpr int kVirtualWidth = 640;
constexpr int kRowHeight = 8;
constexpr uint16_t kCursorMask = 0x7700;
constexpr uint16_t kButtons = 3;  // left, right and middle, as SGR reports

bool enabled() { return &zulmouse != nullptr && zulmouse != 0; }

struct Button {
  uint16_t presses = 0, releases = 0;
  int16_t press_x = 0, press_y = 0, release_x = 0, release_y = 0;
};

struct State {
  bool installed = false;
  int shown = -1;  // the cursor shows while this is 0
  int16_t x = 0, y = 0;
  int16_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  uint16_t buttons = 0;  // bit 0 left, 1 right, 2 middle
  Button button[kButtons];
};
State state;

// The cursor as drawn: where, the cell it covers, and what was put there.
struct Drawn {
  bool on = false;
  uint8_t page = 0;
  int row = 0, col = 0;
  uint16_t under = 0, shown = 0;
};
Drawn drawn;

int cell_width() {
  const int cols = columns();
  return cols > 0 && cols <= kVirtualWidth ? kVirtualWidth / cols : 8;
}

void erase() {
  if (!drawn.on) return;
  drawn.on = false;
  // A cell the program has written over since keeps what it wrote.
  if (cell(drawn.page, drawn.row, drawn.col) == drawn.shown) {
    set_cell(drawn.page, drawn.row, drawn.col, drawn.under);
  }
}

void draw() {
  const uint8_t page = active_page();
  const int row = state.y / kRowHeight, col = state.x / cell_width();
  if (drawn.on && drawn.page == page && drawn.row == row && drawn.col == col &&
      cell(page, row, col) == drawn.shown) {
    return;
  }
  erase();
  if (row >= rows() || col >= columns()) return;
  drawn.on = true;
  drawn.page = page;
  drawn.row = row;
  drawn.col = col;
  drawn.under = cell(page, row, col);
  drawn.shown = uint16_t(drawn.under ^ kCursorMask);
  set_cell(page, row, col, drawn.shown);
}

int16_t clamp(int v, int16_t lo, int16_t hi) {
  return int16_t(v < lo ? lo : v > hi ? hi : v);
}

// In text modes a position is always the corner of a cell.
void move_to(int x, int y) {
  state.x = clamp(x, state.min_x, state.max_x);
  state.y = clamp(y, state.min_y, state.max_y);
  state.x = int16_t(state.x - state.x % cell_width());
  state.y = int16_t(state.y - state.y % kRowHeight);
  if (state.shown == 0) draw();
}

void reset_state() {
  erase();
  state = State{};
  state.max_x = int16_t(columns() * cell_width() - 1);
  state.max_y = int16_t(rows() * kRowHeight - 1);
  state.x = int16_t(columns() / 2 * cell_width());
  state.y = int16_t(rows() / 2 * kRowHeight);
}

// Which bit of the button status an SGR button number is.
uint16_t bit_of(uint8_t sgr_button) {
  switch (sgr_button) {
    case 0:
      return 1;  // left
    case 1:
      return 4;  // middle
    case 2:
      return 2;  // right
    default:
      return 0;
  }
}

// The index functions 05h and 06h take: 0 left, 1 right, 2 middle.
int index_of(uint16_t bit) { return bit == 1 ? 0 : bit == 2 ? 1 : 2; }

}  // namespace

namespace detail {

void mouse_reset() {
  state = State{};
  drawn = Drawn{};
}

void mouse_report(const MouseReport& m) {
  if (!state.installed || !enabled() || m.wheel) return;
  move_to(m.col * cell_width(), m.row * kRowHeight);
  if (m.motion) return;
  const uint16_t bit = bit_of(m.button);
  if (bit == 0) return;
  Button& b = state.button[index_of(bit)];
  if (m.press) {
    state.buttons |= bit;
    ++b.presses;
    b.press_x = state.x;
    b.press_y = state.y;
  } else {
    state.buttons &= uint16_t(~bit);
    ++b.releases;
    b.release_x = state.x;
    b.release_y = state.y;
  }
}

}  // namespace detail

void mouse_driver(pcregs& r) {
  detail::ensure_on();
  if (!enabled()) {
    // No driver: a reset finds none, and nothing else answers.
    if (state.installed) {
      erase();
      state.installed = false;
      detail::keyboard_mouse_reports(false);
    }
    if (r.ax == 0x0000) r.ax = 0;
    return;
  }
  if (r.ax != 0x0000 && !state.installed) return;
  detail::keyboard_pump(0);
  switch (r.ax) {
    case 0x0000:  // reset: AX FFFFh when there is a mouse, BX buttons
      reset_state();
      state.installed = true;
      detail::keyboard_mouse_reports(true);
      r.ax = 0xFFFF;
      r.bx = kButtons;
      break;
    case 0x0001:  // show the cursor
      if (state.shown < 0 && ++state.shown == 0) draw();
      break;
    case 0x0002:  // hide the cursor
      if (state.shown == 0) erase();
      --state.shown;
      break;
    case 0x0003:  // position and buttons
      r.bx = state.buttons;
      r.cx = uint16_t(state.x);
      r.dx = uint16_t(state.y);
      break;
    case 0x0004:  // move the cursor
      move_to(int16_t(r.cx), int16_t(r.dx));
      break;
    case 0x0005:    // presses of button BX since the last call
    case 0x0006: {  // releases of button BX since the last call
      if (r.bx >= kButtons) break;
      Button& b = state.button[r.bx];
      const bool press = r.ax == 0x0005;
      r.ax = state.buttons;
      r.bx = press ? b.presses : b.releases;
      r.cx = uint16_t(press ? b.press_x : b.release_x);
      r.dx = uint16_t(press ? b.press_y : b.release_y);
      (press ? b.presses : b.releases) = 0;
      break;
    }
    case 0x0007:    // horizontal limits, CX to DX
    case 0x0008: {  // vertical limits, CX to DX
      int16_t lo = int16_t(r.cx), hi = int16_t(r.dx);
      if (lo > hi) std::swap(lo, hi);
      if (r.ax == 0x0007) {
        state.min_x = lo;
        state.max_x = hi;
      } else {
        state.min_y = lo;
        state.max_y = hi;
      }
      move_to(state.x, state.y);
      break;
    }
    default:  // other functions change nothing
      break;
  }
}

}  // namespace pcemu
