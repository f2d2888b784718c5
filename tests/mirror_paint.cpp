// mirror_paint - a program that paints the emulated screen, for the tests
// that read its terminal back.
//
//   mirror_paint SCENE DUMP
//
// paints SCENE, then writes the active page to DUMP (a byte of rows, a byte
// of columns, then each cell as character and attribute), runs the shell
// command in $MIRROR_PAINT_HOLD if there is one (a test reads the terminal
// meanwhile), then, if $MIRROR_PAINT_THEN is set, makes a library call that
// changes nothing and runs that command too, and ends. Scenes:
//   cells   every character and every attribute, on all 80x25 cells; the
//           cursor at row 12, column 34
//   box     a title bar, a framed box and a line of text in the top rows
//   calls   library calls, each announced on standard error, for
//           counting the terminal writes of each
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine.h"
#include "pcemu.h"
#include "zul.h"

namespace {

// Function 09h at (row, col) of page 0, then the end of the call.
void put(uint8_t row, uint8_t col, uint8_t ch, uint8_t attr) {
  pcregs r{};
  r.ax = 0x0200;
  r.dx = uint16_t(row << 8 | col);
  pc_int(0x10, &r);
  r = {};
  r.ax = uint16_t(0x0900 | ch);
  r.bx = attr;
  r.cx = 1;
  pc_int(0x10, &r);
  pc_show();
}

void cells() {
  for (int i = 0; i < 80 * 25; ++i) {
    // 97 is odd, so each run of 256 cells holds every attribute once.
    const uint8_t attr = uint8_t((i % 256) * 97 + i / 256);
    put(uint8_t(i / 80), uint8_t(i % 80), uint8_t(i), attr);
  }
  curlocat(12, 34);
}

void box() {
  clrscrn();
  for (uint8_t c = 0; c < 80; ++c) put(0, c, ' ', 0x1F);
  const char* title = " Box ";
  for (uint8_t i = 0; title[i] != 0; ++i)
    put(0, uint8_t(37 + i), uint8_t(title[i]), 0x1E);
  for (uint8_t r = 2; r <= 6; ++r) {
    for (uint8_t c = 10; c <= 40; ++c) {
      const bool top = r == 2, bottom = r == 6, left = c == 10, right = c == 40;
      uint8_t ch = ' ';
      if ((top || bottom) && (left || right)) {
        ch = top ? (left ? 0xC9 : 0xBB) : (left ? 0xC8 : 0xBC);
      } else if (top || bottom) {
        ch = 0xCD;
      } else if (left || right) {
        ch = 0xBA;
      }
      put(r, c, ch, 0x07);
    }
  }
  curlocat(4, 12);
}

// Says on standard error which call comes next, so that a trace of the
// program's writes shows which call made which terminal write.
void mark(const char* name) {
  std::fprintf(stderr, "call %s\n", name);
  std::fflush(stderr);
}

void calls() {
  mark("clrscrn");
  clrscrn();
  mark("colrprts");
  curlocat(2, 0);  // unmarked: the cursor moves
  colrprts(
      "A line of eighty characters, each three BIOS calls: write, "
      "read, set cursor.",
      15, 1);
  mark("colrprtb");
  colrprtb("field\0\t", 0, 7, 7);
  mark("editprtn");
  editprtn("a\tb", 14, 4, 10);
  mark("wrtchatr");
  wrtchatr(2000, 0xB1, 2, 0);
  mark("colrprta");
  colrprta('x', 16 + 12, 0);
  mark("wrtchtty");
  wrtchtty('\n', 7);
  mark("curlocat");
  curlocat(20, 0);
  mark("curadv");
  curadv();
  mark("end");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mirror_paint cells|box|calls DUMP\n");
    return 2;
  }
  const std::string scene = argv[1];
  if (scene == "cells") {
    cells();
  } else if (scene == "box") {
    box();
  } else if (scene == "calls") {
    calls();
  } else {
    std::fprintf(stderr, "mirror_paint: no scene %s\n", argv[1]);
    return 2;
  }

  std::FILE* f = std::fopen(argv[2], "wb");
  if (f == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  const uint8_t page = pcemu::active_page();
  std::fputc(pcemu::rows(), f);
  std::fputc(pcemu::columns(), f);
  for (int r = 0; r < pcemu::rows(); ++r) {
    for (int c = 0; c < pcemu::columns(); ++c) {
      const uint16_t v = pcemu::cell(page, r, c);
      std::fputc(v & 0xFF, f);
      std::fputc(v >> 8, f);
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  if (const char* hold = std::getenv("MIRROR_PAINT_HOLD")) {
    if (std::system(hold) != 0) return 1;
  }
  // A library call that changes nothing, then a second hold: what a call
  // draws after the terminal changed during the first (a resize).
  if (const char* then = std::getenv("MIRROR_PAINT_THEN")) {
    pc_show();
    if (std::system(then) != 0) return 1;
  }
  return 0;
}
