// hosttest - the tool's DOS surroundings (host_dos.cpp): with standard
// output closed, no file of the run may take its handle.
//
// Writes "ok" into HOST.TXT through the handle it gets; the test expects
// exactly that in the file, and exit status 0 (1: the new file got handle
// 1; 2: standard output passed for the console).
#include <stdint.h>

#include "dos.h"
#include "host.h"
#include "zul.h"

int main() {
  int failures = 0;
  uint16_t ax = 0x3E00;  // close standard output
  uint16_t dx = 0;
  dos_call(&ax, 1, 0, &dx);
  host_prepare();
  uint16_t handle = 0, actual = 0;
  if (creatfil("HOST.TXT", 0, &handle) != 0 || handle == 1) failures |= 1;
  writefil(1, 6, "lost\r\n", &actual);  // must not reach HOST.TXT
  writefil(handle, 2, "ok", &actual);
  closefil(handle);
  if (host_out_is_console()) failures |= 2;
  return failures;
}
