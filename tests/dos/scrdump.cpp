// scrdump - write the active page's 80x25 cells and its cursor to
// SCREEN.BIN: 4000 bytes of character and attribute, then the cursor's
// column and row. Run right after another program, it shows what that
// program left on the screen.
#include <stdint.h>

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace {
uint8_t cells[80 * 25 * 2 + 2];
}

int main() {
  const uint8_t page = pc_peekb(pc::seg::kBda, pc::bda::kActivePage);
  const uint16_t start = pc_peekw(pc::seg::kBda, pc::bda::kPageStart);
  for (uint16_t i = 0; i < 80 * 25 * 2; ++i)
    cells[i] = pc_peekb(pc::seg::kColourText, uint16_t(start + i));
  const uint16_t cursor = uint16_t(pc::bda::kCursors + 2 * page);
  cells[4000] = pc_peekb(pc::seg::kBda, cursor);
  cells[4001] = pc_peekb(pc::seg::kBda, uint16_t(cursor + 1));
  uint16_t handle = 0, actual = 0;
  if (creatfil("SCREEN.BIN", 0, &handle) != 0) return 1;
  writefil(handle, sizeof cells, cells, &actual);
  return closefil(handle) != 0 || actual != sizeof cells;
}
