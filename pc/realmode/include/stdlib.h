/* stdlib.h - program exit, numbers from text, sorting and a heap in the
 * program's segment. int, long and size_t are 32 bits wide here. */
#ifndef ZUL_REALMODE_STDLIB_H
#define ZUL_REALMODE_STDLIB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1

/* Runs the atexit functions, flushes standard output and ends the
 * program; DOS keeps the low 8 bits of the status. */
__attribute__((noreturn)) void exit(int status);
/* f runs at exit, before the ones registered earlier; at most 32. */
int atexit(void (*f)(void));

long strtol(const char *s, char **end, int base);
unsigned long strtoul(const char *s, char **end, int base);
int atoi(const char *s);
long atol(const char *s);
int abs(int n);
long labs(long n);

void qsort(void *base, size_t n, size_t size,
           int (*compare)(const void *, const void *));
void *bsearch(const void *key, const void *base, size_t n, size_t size,
              int (*compare)(const void *, const void *));

/* The heap lies between the program's variables and its stack (4 KiB
 * below where DOS started it), in the program's one segment. */
void *malloc(size_t n);
void *calloc(size_t n, size_t size);
void *realloc(void *p, size_t n);
void free(void *p);

#ifdef __cplusplus
}
#endif

#endif
