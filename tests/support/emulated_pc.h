// emulated_pc.h - what the tests of the library and the emulated PC share.
#ifndef ZUL_TESTS_SUPPORT_EMULATED_PC_H
#define ZUL_TESTS_SUPPORT_EMULATED_PC_H

#include <gtest/gtest.h>

#include <cstdint>

#include "machine.h"
#include "pcemu.h"

namespace testing_support {

// A freshly powered-on PC with the terminal mirror off. It is reset again
// afterwards, so that no hook and no host file outlives its test.
class EmulatedPc : public ::testing::Test {
 protected:
  void SetUp() override {
    pcemu::reset();
    pcemu::set_console(-1);
    pcemu::set_keyboard(-1);
  }
  void TearDown() override { pcemu::reset(); }
};

struct Regs {
  uint16_t ax, bx = 0, cx = 0, dx = 0;
};

// Issues INT 10h as a program does; SI, DI, DS, ES and the carry carry
// marks so that a test sees whether the BIOS kept them.
inline pcregs int10(Regs in) {
  pcregs r{};
  r.ax = in.ax;
  r.bx = in.bx;
  r.cx = in.cx;
  r.dx = in.dx;
  r.si = 0x5151;
  r.di = 0xD1D1;
  r.ds = 0x1357;
  r.es = 0x2468;
  r.carry = 1;
  pc_int(0x10, &r);
  return r;
}

// Function 02h: the cursor of page goes to (row, col).
inline void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
  int10({.ax = 0x0200,
         .bx = uint16_t(page << 8),
         .dx = uint16_t(row << 8 | col)});
}

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_EMULATED_PC_H
