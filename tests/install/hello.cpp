// An outside C++ program on the installed library and the emulated PC's
// control interface: what the library did, seen inside the machine.
#include <cstdio>
#include <zul.h>
#include <zul/pcemu.h>

int main() {
  pcemu::set_mode(1);  // 40 columns
  int16_t mode = -1, cols = -1, page = -1;
  getscmod(&mode, &cols, &page);
  curlocat(3, 7);
  const pcemu::Cursor c = pcemu::cursor(pcemu::active_page());
  std::printf("mode %d cols %d page %d cursor %d %d\n", mode, cols, page,
              int{c.row}, int{c.col});
  return 0;
}
