/* dos_calls - a program of DOS file calls whose every result it prints:
 * create, write, the size by a seek to the end and by find first, seeks
 * from the start, the pointer and the end, reads, writes inside and past
 * the end, close, open and a read of the whole file. What it prints is
 * the same on every host (dos_calls.expected), whatever its word size and
 * byte order. It works in the current directory. */
#include <machine.h>
#include <stdio.h>
#include <string.h>
#include <zul.h>

static intregs call(uint8_t ah, uint8_t al) {
  intregs r;
  memset(&r, 0, sizeof r);
  r.ah = ah;
  r.al = al;
  return r;
}

/* AH=42h: moves the pointer by `by` from `how`; prints where it lands. */
static uint32_t seek(const char *what, uint16_t h, uint8_t how, int32_t by) {
  intregs r = call(0x42, how);
  r.bh = h >> 8;
  r.bl = h & 0xFF;
  r.ch = (uint32_t)by >> 24;
  r.cl = ((uint32_t)by >> 16) & 0xFF;
  r.dh = ((uint32_t)by >> 8) & 0xFF;
  r.dl = (uint32_t)by & 0xFF;
  const int16_t st = gdosint(0x21, &r, &r);
  const uint32_t at = (uint32_t)(r.dh << 8 | r.dl) << 16 | (r.ah << 8 | r.al);
  printf("%s: status %d, at %lu\n", what, st, (unsigned long)at);
  return at;
}

static int16_t write_at_pointer(uint16_t h, const void *p, uint16_t n) {
  uint16_t actual = 0;
  const int16_t st = writefil(h, n, p, &actual);
  printf("write %u: status %d, wrote %u\n", n, st, actual);
  return st;
}

/* AH=3Fh: reads n bytes; prints how many came and their 32-bit FNV-1a. */
static uint16_t read_here(const char *what, uint16_t h, uint16_t n,
                          uint32_t *hash) {
  intregs r = call(0x3F, 0);
  r.bh = h >> 8;
  r.bl = h & 0xFF;
  r.ch = n >> 8;
  r.cl = n & 0xFF;
  const uint16_t at = pc_near(NULL, 0);
  r.dh = at >> 8;
  r.dl = at & 0xFF;
  const int16_t st = gdosint(0x21, &r, &r);
  const uint16_t got = st == 0 ? (uint16_t)(r.ah << 8 | r.al) : 0;
  for (uint16_t i = 0; i < got; ++i) {
    *hash = (*hash ^ pc_peekb(pc_dataseg(), (uint16_t)(at + i))) * 16777619u;
  }
  if (what) printf("%s: status %d, read %u\n", what, st, got);
  return got;
}

/* AH=4Eh with the DTA (1Ah) in the data segment: the size find first says. */
static void find_size(const char *name) {
  static uint8_t dta[43];
  intregs r = call(0x1A, 0);
  const uint16_t d = pc_near(dta, sizeof dta);
  r.dh = d >> 8;
  r.dl = d & 0xFF;
  gdosint(0x21, &r, &r);
  r = call(0x4E, 0);
  const uint16_t at = pc_nearz(name);
  r.dh = at >> 8;
  r.dl = at & 0xFF;
  const int16_t st = gdosint(0x21, &r, &r);
  uint32_t size = 0;
  for (int i = 3; i >= 0; --i) {
    size = size << 8 | pc_peekb(pc_dataseg(), (uint16_t)(d + 0x1A + i));
  }
  printf("find first %s: status %d, size %lu\n", name, st, (unsigned long)size);
}

int main(void) {
  /* Five records of 258 bytes, each byte telling where it stands. */
  static uint8_t rec[258];
  uint16_t h = 0;
  const int16_t made = creatfil("calls.dat", 0, &h);
  printf("create: status %d\n", made);
  if (made != 0) return 1;
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 258; ++i) rec[i] = (uint8_t)(k * 258 + i * 7);
    write_at_pointer(h, rec, sizeof rec);
  }
  seek("size by a seek to the end", h, 2, 0);
  seek("third record", h, 0, 2 * 258);
  uint32_t hash = 2166136261u;
  read_here("read 4", h, 4, &hash);
  printf("its bytes' hash %08lx\n", (unsigned long)hash);
  seek("back 2", h, 1, -2);
  write_at_pointer(h, "XYZ", 3);
  seek("the pointer", h, 1, 0);
  seek("2000 bytes past the start", h, 0, 2000);
  write_at_pointer(h, "!", 1);
  seek("size after a write past the end", h, 2, 0);
  seek("100 before the end", h, 2, -100);
  printf("close: status %d\n", closefil(h));
  find_size("calls.dat");

  intregs r = call(0x3D, 0); /* open for reading */
  const uint16_t name = pc_nearz("calls.dat");
  r.dh = name >> 8;
  r.dl = name & 0xFF;
  const int16_t opened = gdosint(0x21, &r, &r);
  printf("open: status %d\n", opened);
  if (opened != 0) return 1;
  h = (uint16_t)(r.ah << 8 | r.al);
  hash = 2166136261u;
  uint32_t total = 0;
  uint16_t got = 0;
  while ((got = read_here(NULL, h, 700, &hash)) != 0) total += got;
  printf("read all: %lu bytes, hash %08lx\n", (unsigned long)total,
         (unsigned long)hash);
  printf("close: status %d\n", closefil(h));
  return 0;
}
