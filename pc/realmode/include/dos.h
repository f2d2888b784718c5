/* dos.h - the runtime's own MS-DOS calls (INT 21h), for the C library of
 * a .COM program. Each returns the carry flag: 0 on success. */
#ifndef ZUL_REALMODE_DOS_H
#define ZUL_REALMODE_DOS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* INT 21h with AX, BX, CX, DX (DS = ES = the program's segment); *ax gets
 * AX back, *dx DX. Returns 1 when the carry flag came back set. */
int dos_call(uint16_t *ax, uint16_t bx, uint16_t cx, uint16_t *dx);

/* errno for an MS-DOS error code. */
int dos_errno(uint16_t code);

#ifdef __cplusplus
}
#endif

#endif
