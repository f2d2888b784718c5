// input.cpp - keys from the keyboard BIOS and clicks from the mouse driver.
#include "input.h"

#include "host.h"
#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace view {
namespace {

constexpr uint8_t kIret = 0xCF;
constexpr uint16_t kLeftButton = 0x0001;
constexpr uint16_t kDriverPresent = 0xFFFF;  // INT 33h 00h: AX
constexpr uint16_t kMousePixelsWide = 640;   // a text screen, to a driver
constexpr uint16_t kMousePixelsPerRow = 8;
constexpr uint16_t kTicksPerSecond = 18;  // 18.2 a second, the timer's

uint16_t mouse_call(uint16_t function, pcregs* out = nullptr) {
  pcregs r{};
  r.ax = function;
  pc_int(pc::vec::kMouse, &r);
  if (out != nullptr) *out = r;
  return r.ax;
}

// Whether INT 33h may be issued at all: on DOS without a driver its vector
// is 0000:0000 or points at a bare IRET.
bool mouse_vector_set() {
  pcregs r{};
  r.ax = uint16_t(0x3500 | pc::vec::kMouse);
  pc_int(pc::vec::kDos, &r);
  // A DOS that cannot say (the emulated PC) has every vector safe.
  if (r.carry) return true;
  if (r.es == 0 && r.bx == 0) return false;
  return pc_peekb(r.es, r.bx) != kIret;
}

// INT 16h function 01h: the zero flag clear when a key waits.
bool key_waiting() {
  pcregs r{};
  r.ax = 0x0100;
  pc_int(pc::vec::kKeyboard, &r);
  return r.zero == 0;
}

uint16_t read_key() {
  pcregs r{};
  r.ax = 0x0000;
  pc_int(pc::vec::kKeyboard, &r);
  return r.ax;
}

}  // namespace

void Input::start(uint16_t cols) {
  x_per_col_ = uint16_t(kMousePixelsWide / (cols != 0 ? cols : 80));
  zulmouse = 1;
  polled_ = keys_polled();
  mouse_ = mouse_vector_set() && mouse_call(0x0000) == kDriverPresent;
  if (mouse_) {
    // After the reset the driver's cursor is hidden, in the middle.
    pcregs r{};
    mouse_call(0x0003, &r);
    buttons_ = r.bx;
    row_ = uint16_t(r.dx / kMousePixelsPerRow);
    col_ = uint16_t(r.cx / x_per_col_);
  }
}

Event Input::next() {
  Event e;
  if (!mouse_ && !polled_) {
    e.key = read_key();
    return e;
  }
  const uint16_t start = pc_peekw(pc::seg::kBda, pc::bda::kTicks);
  for (;;) {
    if (take_interrupt()) {
      e.key = kCtrlC;
      return e;
    }
    if (key_waiting()) {
      e.key = read_key();
      return e;
    }
    const uint16_t now = pc_peekw(pc::seg::kBda, pc::bda::kTicks);
    if (uint16_t(now - start) >= kTicksPerSecond) {
      e.idle = true;
      return e;
    }
    if (!mouse_) continue;
    pcregs r{};
    mouse_call(0x0003, &r);
    const bool pressed = (r.bx & kLeftButton) && !(buttons_ & kLeftButton);
    buttons_ = r.bx;
    const uint16_t row = uint16_t(r.dx / kMousePixelsPerRow);
    const uint16_t col = uint16_t(r.cx / x_per_col_);
    e.moved = row != row_ || col != col_;
    row_ = row;
    col_ = col;
    if (pressed || e.moved) {
      e.click = pressed;
      e.row = row;
      e.col = col;
      return e;
    }
  }
}

}  // namespace view
