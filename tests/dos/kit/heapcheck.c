/* heapcheck.c - the heap of a .COM between its variables and its stack:
 * blocks of 1 KiB are taken until there are no more, each filled with its
 * own byte; all must keep their bytes, the stack must still work below
 * them, and once all are freed as many fit again. DOS only: on Linux the
 * heap has no such end. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kBlock = 1024, kMost = 64 };

static char *blocks[kMost];

/* Some stack, deeper than main's, over a buffer of its own. */
static int deep(int n) {
  char room[256];
  memset(room, n, sizeof room);
  return n == 0 ? room[0] : deep(n - 1) + room[255];
}

static int fill(void) {
  int n = 0;
  while (n < kMost && (blocks[n] = malloc(kBlock)) != NULL) {
    memset(blocks[n], n + 1, kBlock);
    ++n;
  }
  return n;
}

int main(void) {
  int i, j, bad = 0;
  const int first = fill();
  const int sum = deep(8);
  for (i = 0; i < first; ++i)
    for (j = 0; j < kBlock; ++j) bad += blocks[i][j] != (char)(i + 1);
  for (i = 0; i < first; ++i) free(blocks[i]);
  const int again = fill();
  printf("blocks %d again %d bad %d stack %d\n", first, again, bad, sum);
  return bad != 0 || again != first || sum != 36;
}
