/* An outside C program on the installed library: a file through the DOS
 * services, the cursor through the BIOS. It prints what it saw. */
#include <stdio.h>
#include <zul.h>

int main(void) {
  uint16_t handle = 0, actual = 0;
  int16_t row = -1, col = -1;
  clrscrn();
  curlocat(5, 10);
  curget(&row, &col);
  if (creatfil("hello.txt", 0, &handle) != 0) return 1;
  if (writefil(handle, 6, "hello\n", &actual) != 0 || actual != 6) return 2;
  if (closefil(handle) != 0) return 3;
  printf("cursor %d %d\n", row, col);
  return 0;
}
