// keyfeed - run a program with keys waiting for it in the BIOS keyboard
// buffer, and keep the screens it showed.
//
//   KEYFEED KEY... -- PROGRAM [ARGUMENT...]
//
// Each KEY is four hexadecimal digits, the scan code and the character as
// INT 16h function 00h returns them; at most 15 fit in the buffer. A KEY
// of the form @ROW,COL is a click of the left button on that cell, given
// by the mouse hook once the keys are read (8 at most). They
// are stored through INT 16h function 05h, then PROGRAM runs (INT 21h
// 4Bh) under the hook of keyhook.S, which appends the screen to
// SCREENS.BIN at every key read. Keys already waiting are read first, and
// those PROGRAM left are read afterwards. Ends with PROGRAM's exit status,
// or 255 when it could not be run.
#include <stdint.h>

#include "machine.h"
#include "pcfacts.h"

extern "C" void keyhook();
extern "C" uint16_t keyhook_old[2];
extern "C" void mousehook();
extern "C" uint16_t mousehook_old[2];
extern "C" uint16_t keyhook_clicks;
extern "C" uint16_t keyhook_click[16];

namespace {

constexpr int kCannotRun = 255;
constexpr uint16_t kParagraphsKept = 0x1000;  // the one 64 KiB segment
constexpr uint16_t kMostClicks = 8;

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

struct ExecBlock {
  uint16_t environment;
  uint16_t tail_off, tail_seg;
  uint16_t fcb1_off, fcb1_seg;
  uint16_t fcb2_off, fcb2_seg;
} __attribute__((packed));

char tail[128];
char blank_fcb[16];
ExecBlock block;

void dos(pcregs& r) { pc_int(pc::vec::kDos, &r); }

// Reads whatever keys wait: those a run before left stay out of this one,
// and those this run left out of the next.
void drain() {
  while (pc_peekw(pc::seg::kBda, pc::bda::kKeyHead) !=
         pc_peekw(pc::seg::kBda, pc::bda::kKeyTail)) {
    pcregs r{};
    pc_int(pc::vec::kKeyboard, &r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  drain();
  int i = 1;
  for (; i < argc && !(argv[i][0] == '-' && argv[i][1] == '-'); ++i) {
    if (argv[i][0] == '@') {
      if (keyhook_clicks == kMostClicks) return kCannotRun;
      uint16_t* at = &keyhook_click[2 * keyhook_clicks++];
      for (const char* s = argv[i] + 1; *s != 0; ++s) {
        if (*s == ',') {
          ++at;
        } else {
          *at = uint16_t(*at * 10 + (*s - '0'));
        }
      }
      continue;
    }
    uint16_t key = 0;
    for (int d = 0; d < 4; ++d) key = uint16_t(key << 4 | hex(argv[i][d]));
    pcregs r{};
    r.ax = 0x0500;
    r.cx = key;
    pc_int(pc::vec::kKeyboard, &r);
  }
  if (i + 1 >= argc) return kCannotRun;
  const char* program = argv[i + 1];
  uint16_t n = 0;
  for (int a = i + 2; a < argc; ++a) {
    tail[1 + n++] = ' ';
    for (const char* s = argv[a]; *s != 0 && n < 125; ++s) tail[1 + n++] = *s;
  }
  tail[0] = char(n);
  tail[1 + n] = '\r';

  const uint16_t seg = pc_dataseg();
  pcregs r{};
  r.ax = 0x4A00;  // keep only this program's segment
  r.bx = kParagraphsKept;
  r.es = seg;
  dos(r);

  r = pcregs{};
  r.ax = uint16_t(0x3500 | pc::vec::kKeyboard);
  dos(r);
  keyhook_old[0] = r.bx;
  keyhook_old[1] = r.es;
  r = pcregs{};
  r.ax = uint16_t(0x2500 | pc::vec::kKeyboard);
  r.ds = seg;
  r.dx = uint16_t(reinterpret_cast<uintptr_t>(&keyhook));
  dos(r);
  // The mouse hook only where a driver is there to stand in front of.
  r = pcregs{};
  r.ax = uint16_t(0x3500 | pc::vec::kMouse);
  dos(r);
  mousehook_old[0] = r.bx;
  mousehook_old[1] = r.es;
  const bool mouse = keyhook_clicks != 0 && (r.bx != 0 || r.es != 0);
  if (mouse) {
    r = pcregs{};
    r.ax = uint16_t(0x2500 | pc::vec::kMouse);
    r.ds = seg;
    r.dx = uint16_t(reinterpret_cast<uintptr_t>(&mousehook));
    dos(r);
  }

  block = {0,   pc_near(tail, sizeof tail), seg, pc_near(blank_fcb, 16),
           seg, pc_near(blank_fcb, 16),     seg};
  r = pcregs{};
  r.ax = 0x4B00;
  r.ds = seg;
  r.dx = pc_nearz(program);
  r.es = seg;
  r.bx = pc_near(&block, sizeof block);
  dos(r);
  const bool ran = !r.carry;

  r = pcregs{};
  r.ax = uint16_t(0x2500 | pc::vec::kKeyboard);
  r.ds = keyhook_old[1];
  r.dx = keyhook_old[0];
  dos(r);
  if (mouse) {
    r = pcregs{};
    r.ax = uint16_t(0x2500 | pc::vec::kMouse);
    r.ds = mousehook_old[1];
    r.dx = mousehook_old[0];
    dos(r);
  }
  drain();
  if (!ran) return kCannotRun;
  r = pcregs{};
  r.ax = 0x4D00;
  dos(r);
  return r.ax & 0xFF;
}
