/* zul.h - the Zenthra text-screen, DOS-services and PC-speaker library.
 *
 * Plain C functions over plain records and global variables, usable from
 * C and C++. Every integer is 16 bits wide, as on the 16-bit PC the library
 * was made for: `int16_t` where the library speaks of an int, `uint16_t`
 * for handles and counts.
 *
 * The library is for one thread: the first thread to call it owns it, and
 * a call from any other ends the program with a message (abort).
 */
#ifndef ZUL_H
#define ZUL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The library's interface: visible from its shared library, whatever the
 * visibility the rest of it is built with. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* Register image for gdosint. The byte fields carry their register in the
 * low 8 bits; on output their high 8 bits are always 0. A DS or ES field
 * of 0 on input leaves that segment register as the program has it. */
typedef struct intregs {
  uint16_t ds, es, si, di;
  uint16_t ah, al, bh, bl, ch, cl, dh, dl;
} intregs;

/* ---- DOS services ------------------------------------------------------ */

/* Issue software interrupt `intno` (0: none) with the registers of `in` and
 * store what the service left in `out`, which may be `in` itself. Returns 0
 * when the carry flag came back clear, else AX, or 99 when AX was 0. */
int16_t gdosint(int16_t intno, const intregs *in, intregs *out);

/* MS-DOS handle file services (INT 21h 3Ch, 40h, 3Eh). Each returns the
 * gdosint status; creatfil and writefil also store the AX that DOS returned
 * (the handle or the count written, on failure the error code). Bytes that
 * writefil accepted reach the file however the program ends while it can
 * still run code (exit, a signal); see zul(3). */
int16_t creatfil(const char *name, int16_t attr, uint16_t *handle);
int16_t writefil(uint16_t handle, uint16_t count, const void *buf,
                 uint16_t *actual);
int16_t closefil(uint16_t handle);

/* ---- Screen settings --------------------------------------------------- */

extern int16_t zul_rows;  /* last row that clrscrn clears (24) */
extern int16_t zul_cols;  /* last screen column (79) */
extern int16_t zul_snow;  /* snow switch (1) */
extern int16_t zul_tab;   /* tab width (8) */
extern int16_t zulmouse;  /* mouse switch (0) */
extern int16_t menulevel; /* menu level (0) */
extern int16_t dlg_mult;  /* dialog setting (1) */
extern int16_t capslk_sw; /* caps-lock switch (0) */
extern int16_t numlk_sw;  /* num-lock switch (0) */
extern int16_t zul_bac16; /* 1: backgrounds 0-15, else 0-7 (0) */

/* The settings module's entry; it does nothing. */
void zul_cul(void);

/* ---- Cursor, video mode, clear screen ---------------------------------- */

/* All of these act on the active display page. Only the low 8 bits of a
 * row or column reach the BIOS. */
void curlocat(int16_t row, int16_t col);
void curadv(void);
void curget(int16_t *row, int16_t *col);
void getscmod(int16_t *mode, int16_t *cols, int16_t *page);

/* Blanks rows 0 to zul_rows of the active page with attribute 07h and homes
 * the cursor. Always returns 0. */
int16_t clrscrn(void);

/* ---- Colour attributes and cell output --------------------------------- */

void wrtchatr(uint16_t count, int16_t ch, int16_t fg, int16_t bg);
void wrtch(uint16_t count, int16_t ch);
void wrtchtty(int16_t ch, int16_t colour);
void colrprtc(int16_t ch, int16_t fg, int16_t bg);
void colrprta(int16_t ch, int16_t fg, int16_t bg);
int16_t rdchatr(int16_t *ch, int16_t *fg, int16_t *bg);

/* ---- String and field printers ----------------------------------------- */

void colrprts(const char *s, int16_t fg, int16_t bg);
void colrprtb(const char *field, int16_t fg, int16_t bg, uint16_t n);
uint16_t colrprtn(const char *s, int16_t fg, int16_t bg, uint16_t n);
void editprtb(const char *field, int16_t fg, int16_t bg, uint16_t n);
uint16_t editprtn(const char *s, int16_t fg, int16_t bg, uint16_t n);

/* ---- Speaker ------------------------------------------------------------ */

/* A tone of freq hertz (0: none) for ticks changes of the BIOS tick count
 * (0: no wait), about 55 ms each; the speaker is always off afterwards.
 * 1 to 18 Hz, below the timer's range, give its lowest tone, 18.2 Hz. */
void sound1(uint16_t freq, uint16_t ticks);
/* The standard beep: sound1(500, 4). */
void beep(void);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZUL_H */
