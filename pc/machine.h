/* machine.h - what the library needs of a PC.
 *
 * The library is written once against these few operations; each target
 * (the emulated PC on a POSIX host, real-mode DOS) implements them. Nothing
 * above this seam knows which target it runs on.
 */
#ifndef ZUL_PC_MACHINE_H
#define ZUL_PC_MACHINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's interface: visible from its shared library, whatever the
 * visibility the rest of it is built with. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* The registers a software interrupt takes and hands back. */
typedef struct pcregs {
  uint16_t ax, bx, cx, dx;
  uint16_t si, di, ds, es;
  uint16_t carry; /* 1 when the carry flag is set */
  uint16_t zero;  /* 1 when the zero flag is set (out only) */
} pcregs;

/* Issue software interrupt n with the registers in *r and store back what
 * the service left. SS, SP and BP survive whatever the service does. */
void pc_int(uint8_t n, pcregs *r);

/* Read real-mode memory at seg:off (the BIOS data area). */
uint8_t pc_peekb(uint16_t seg, uint16_t off);
uint16_t pc_peekw(uint16_t seg, uint16_t off);

/* I/O port bytes. */
uint8_t pc_inb(uint16_t port);
void pc_outb(uint16_t port, uint8_t value);

/* The segment that holds the program's data; DS:DX addresses a service
 * takes are offsets in it. */
uint16_t pc_dataseg(void);

/* The 16-bit address in the program data segment under which a service
 * finds the n bytes at p, or the NUL-terminated string s (at most to the
 * end of the segment). On the emulated PC the bytes are copied to offset
 * 0 of the segment, and the address is always 0: a block longer than 128
 * bytes covers the DTA that DOS starts at 0080h. On DOS the address is
 * p's own. */
uint16_t pc_near(const void *p, uint16_t n);
uint16_t pc_nearz(const char *s);

/* Copies the n bytes at offset off of the program data segment to p: what
 * a service left at an address that pc_near gave (a read's bytes), back
 * in the caller's buffer. Nothing to copy on DOS when off is p's own. */
void pc_fetch(void *p, uint16_t off, uint16_t n);

/* The end of a library call. A machine that shows the screen somewhere
 * else (a terminal) shows there what the call changed, so a caller sees one
 * update per call however many BIOS calls it made; where the screen is the
 * machine's own, this costs nothing. */
void pc_show(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZUL_PC_MACHINE_H */
