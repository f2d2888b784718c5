// terminal_keys.h - what a terminal sends, as the PC keyboard and mouse
// would have given it.
#ifndef ZUL_PC_EMU_TERMINAL_KEYS_H
#define ZUL_PC_EMU_TERMINAL_KEYS_H

#include <cstddef>
#include <cstdint>

namespace pcemu::detail {

// An xterm mouse report (SGR 1006): a button pressed or let go, or the
// mouse moved, over the cell at (row, col), counted from 0.
struct MouseReport {
  uint8_t button = 0;  // 0 left, 1 middle, 2 right
  bool press = false;  // false: let go (or moved, with motion set)
  bool motion = false;
  bool wheel = false;  // a wheel step, which no button takes
  int row = 0, col = 0;
};

struct TerminalInput {
  enum Kind : uint8_t {
    kNeedMore,  // the bytes may be the start of a longer sequence
    kKey,       // key: the word a PC BIOS keeps in its buffer for it
    kMouse,     // mouse
    kSkip,      // a sequence that stands for nothing here
  };
  Kind kind = kNeedMore;
  size_t used = 0;   // bytes taken
  uint16_t key = 0;  // scan code in the high byte, character in the low
  MouseReport mouse{};
};

// Decodes the first key or mouse report in bytes[0, n), n > 0. With
// complete set, no more bytes are coming soon (the terminal paused, or
// the input ended): a lone ESC is the Esc key then, and a sequence cut
// short is taken byte by byte.
TerminalInput decode_terminal(const uint8_t* bytes, size_t n, bool complete);

}  // namespace pcemu::detail

#endif  // ZUL_PC_EMU_TERMINAL_KEYS_H
