/* stdlib.h - program exit. */
#ifndef ZUL_REALMODE_STDLIB_H
#define ZUL_REALMODE_STDLIB_H

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

/* Flushes standard output and ends the program; DOS keeps the low 8 bits
 * of the status. */
__attribute__((noreturn)) void exit(int status);

#ifdef __cplusplus
}
#endif

#endif
