/* zul.h as a C program sees it: compiled as C, called from the tests. */
#include "zul.h"

/* Clears the screen and places the cursor, then reports it; returns the
 * status of issuing no interrupt at all. */
int zul_from_c(int16_t *row, int16_t *col) {
  intregs r = {0};
  clrscrn();
  curlocat(3, 4);
  curget(row, col);
  return gdosint(0, &r, &r);
}
