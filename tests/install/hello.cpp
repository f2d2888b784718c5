// An outside C++ program on the installed library and the emulated PC's
// control interface: what the library did, seen inside the machine.
#include <zul.h>
#include <zul/pcemu.h>

#include <cstdio>

int main() {
  pcemu::set_mode(1);  // 40 columns
  int16_t mode = -1, cols = -1, page = -1;
  getscmod(&mode, &cols, &page);
  curlocat(3, 7);
  colrprts("Hi", 14, 1);  // yellow on blue
  const pcemu::Cursor c = pcemu::cursor(pcemu::active_page());
  std::printf("mode %d cols %d page %d cursor %d %d cell %04X\n", mode, cols,
              page, int{c.row}, int{c.col},
              unsigned{pcemu::cell(pcemu::active_page(), 3, 7)});
  return 0;
}
