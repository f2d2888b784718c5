// input.h - keys from the keyboard BIOS and clicks from the mouse driver.
//
// Keys come from INT 16h: function 00h waits for one when there is no
// mouse; with a mouse, function 01h asks whether a key waits (the zero
// flag says it) and INT 33h function 03h reads the buttons between, as DOS
// programs poll (the emulated PC's 01h sleeps a moment when asked again
// and again, so the loop does not spin). The mouse is used when INT 33h
// function 00h finds a driver (with zulmouse set on the emulated PC).
#ifndef TOLVARK_VIEW_INPUT_H
#define TOLVARK_VIEW_INPUT_H

#include <stdint.h>

namespace view {

// A key as INT 16h function 00h gives it: the scan code in the high byte,
// the character (0 for a key without one) in the low byte.
namespace key {
inline constexpr uint8_t kEsc = 0x01;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kF1 = 0x3B;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPgUp = 0x49;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPgDn = 0x51;
inline constexpr uint8_t kCtrlPgDn = 0x76;
inline constexpr uint8_t kCtrlPgUp = 0x84;
}  // namespace key

// Ctrl-C, as the keyboard BIOS gives it.
inline constexpr uint16_t kCtrlC = 0x2E03;

struct Event {
  uint16_t key = 0;           // scan code and character; 0 for the mouse
  bool idle = false;          // a second passed without a key or the mouse
  bool click = false;         // the left button went down
  bool moved = false;         // the mouse went to another cell
  uint16_t row = 0, col = 0;  // of the click, in cells
};

class Input {
 public:
  // Looks for a mouse.
  void start(uint16_t cols);
  // Waits for the next key, click or move of the mouse to another cell;
  // where keys are polled (host.h), for a second at most, and a Ctrl-C
  // that came as a signal comes as its key.
  Event next();
  // Whether there is a mouse, and the cell it is on.
  bool mouse() const { return mouse_; }
  uint16_t mouse_row() const { return row_; }
  uint16_t mouse_col() const { return col_; }

 private:
  bool mouse_ = false;
  bool polled_ = false;  // keys polled for, not waited for
  uint16_t buttons_ = 0;
  uint16_t row_ = 0, col_ = 0;
  uint16_t x_per_col_ = 8;  // a driver's coordinates per text column
};

}  // namespace view

#endif  // TOLVARK_VIEW_INPUT_H
