/* showmsg.c - shows message N of cmds.dat as a Zenthra program does, on
 * Linux and on DOS from this one source.
 *
 *   cc -o showmsg showmsg.c $(pkg-config --cflags --libs zul)    Linux
 *   zul-dos-cc -Os -o SHOWMSG.COM showmsg.c                      DOS
 *
 * showmsg [N] reads record N (default 0) of cmds.dat in the current folder
 * through the DOS services, shows its text in yellow on blue on row 10,
 * beeps, waits for a key and writes into SHOWMSG.OUT what it showed and
 * the key. Ends with 0, with 1 when there is no record N, or with the DOS
 * error code of the open or the read. */
#include <stdio.h>
#include <stdlib.h>
#include <zul.h>
#include <zul/machine.h>

enum { kRecord = 258 }; /* a 16-bit length, then 256 bytes of text */

static unsigned char record[kRecord];

/* INT 21h with the registers in *r: 0, or the error code DOS gave. */
static uint16_t dos(pcregs *r) {
  r->ds = pc_dataseg();
  pc_int(0x21, r);
  return r->carry ? r->ax : 0;
}

int main(int argc, char **argv) {
  const unsigned long n = argc > 1 ? strtoul(argv[1], NULL, 10) : 0;
  pcregs r = {0};
  r.ax = 0x3D00; /* open for reading */
  r.dx = pc_nearz("cmds.dat");
  if (dos(&r) != 0) return r.ax;
  const uint16_t file = r.ax;
  const unsigned long at = n * kRecord;
  r = (pcregs){.ax = 0x4200, .bx = file, .cx = at >> 16, .dx = at & 0xFFFF};
  if (dos(&r) != 0) return r.ax;
  /* The read lands where pc_near says; pc_fetch brings it back. */
  const uint16_t buffer = pc_near(record, kRecord);
  r = (pcregs){.ax = 0x3F00, .bx = file, .cx = kRecord, .dx = buffer};
  if (dos(&r) != 0) return r.ax;
  pc_fetch(record, buffer, r.ax);
  const uint16_t got = r.ax;
  closefil(file);
  if (got < kRecord) return 1;
  const uint16_t len = (uint16_t)(record[0] | record[1] << 8);

  clrscrn();
  curlocat(10, 0);
  const uint16_t shown = colrprtn((const char *)record + 2, 14, 1, len);
  beep();
  /* INT 16h 01h says through the zero flag whether a key waits. */
  pcregs k = {.ax = 0x0100};
  pc_int(0x16, &k);
  if (k.zero) {
    curlocat(24, 0);
    colrprts("Press a key", 7, 0);
  }
  k = (pcregs){.ax = 0x0000}; /* wait for it */
  pc_int(0x16, &k);

  char line[80];
  const int size = snprintf(line, sizeof line,
                            "record %lu, length %u, %u shown, key %04X\r\n", n,
                            len, shown, k.ax);
  uint16_t out, written;
  if (creatfil("SHOWMSG.OUT", 0, &out) != 0) return out;
  writefil(out, (uint16_t)size, line, &written);
  writefil(out, len, record + 2, &written);
  return closefil(out);
}
