// key_reader - a program that reads keys and the mouse as a DOS program
// does, for the tests that drive it through a terminal or a pipe.
//
//   key_reader MODE COUNT
//
// makes its first keyboard call (the terminal goes into raw mode), runs
// the shell command in $KEY_READER_READY if there is one (the test then
// sends its keys), and reads COUNT of them, printing a line for each on
// standard output. Modes:
//   enhanced  INT 16h 10h; the line is the word in hex
//   standard  INT 16h 00h; likewise
//   buffer    waits until COUNT keys are in the BIOS buffer without
//             taking any, then prints head, tail and the ring's 16 words
//   dos       INT 21h 08h; the line is the character in hex
//   caps      as enhanced, with capslk_sw set first
//   mouse     zulmouse set, INT 33h 00h and 01h; polls 03h and prints
//             "x y buttons" at each change, and the cell under the cursor
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace {

pcregs call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
            uint16_t dx = 0) {
  pcregs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc_int(n, &r);
  return r;
}

void ready() {
  if (const char* cmd = std::getenv("KEY_READER_READY")) {
    if (std::system(cmd) != 0) std::fprintf(stderr, "ready command failed\n");
  }
}

void line(const char* fmt, unsigned v) {
  std::printf(fmt, v);
  std::fflush(stdout);
}

// Keys in the ring, counted from head and tail.
int buffered() {
  const uint16_t head = pc_peekw(pc::seg::kBda, pc::bda::kKeyHead);
  const uint16_t tail = pc_peekw(pc::seg::kBda, pc::bda::kKeyTail);
  const int size = pc::bda::kKeyRingEnd - pc::bda::kKeyRing;
  return ((tail - head + size) % size) / 2;
}

void mouse(int count) {
  zulmouse = 1;
  const pcregs reset = call(pc::vec::kMouse, 0x0000);
  std::printf("reset %04X %u\n", reset.ax, reset.bx);
  call(pc::vec::kMouse, 0x0001);
  std::fflush(stdout);
  ready();
  uint16_t last_x = 0xFFFF, last_y = 0xFFFF, last_b = 0xFFFF;
  for (int seen = 0; seen < count;) {
    call(pc::vec::kKeyboard, 0x1100);  // waits a moment when there is none
    const pcregs r = call(pc::vec::kMouse, 0x0003);
    if (r.cx == last_x && r.dx == last_y && r.bx == last_b) continue;
    last_x = r.cx;
    last_y = r.dx;
    last_b = r.bx;
    // The cell under the cursor, as the screen shows it.
    const pcregs at = call(pc::vec::kVideo, 0x0300);
    call(pc::vec::kVideo, 0x0200, 0, 0, uint16_t((r.dx / 8) << 8 | r.cx / 8));
    const pcregs cell = call(pc::vec::kVideo, 0x0800);
    call(pc::vec::kVideo, 0x0200, 0, 0, at.dx);
    std::printf("%u %u %u %04X\n", r.cx, r.dx, r.bx, cell.ax);
    std::fflush(stdout);
    ++seen;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: key_reader MODE COUNT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const int count = std::atoi(argv[2]);
  if (mode == "mouse") {
    mouse(count);
    return 0;
  }
  if (mode == "caps") capslk_sw = 1;
  call(pc::vec::kKeyboard, 0x0100);
  ready();
  if (mode == "buffer") {
    while (buffered() < count) call(pc::vec::kKeyboard, 0x1100);
    std::printf("%04X %04X\n", pc_peekw(pc::seg::kBda, pc::bda::kKeyHead),
                pc_peekw(pc::seg::kBda, pc::bda::kKeyTail));
    for (uint16_t off = pc::bda::kKeyRing; off < pc::bda::kKeyRingEnd; off += 2)
      std::printf("%04X\n", pc_peekw(pc::seg::kBda, off));
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    if (mode == "dos") {
      line("%02X\n", call(pc::vec::kDos, 0x0800).ax & 0xFF);
    } else {
      const uint16_t fn = mode == "standard" ? 0x0000 : 0x1000;
      line("%04X\n", call(pc::vec::kKeyboard, fn).ax);
    }
  }
  return 0;
}
