/* string.h - the memory and string functions of a .COM program. */
#ifndef ZUL_REALMODE_STRING_H
#define ZUL_REALMODE_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Gives C and C++ code the same unmangled names for the byte and string routines; GCC may also
   emit calls to memcpy, memmove, memset and memcmp by itself, even with -ffreestanding. */
void *memset(void *d, int c, size_t n);
void *memcpy(void *d, const void *s, size_t n);
void *memmove(void *d, const void *s, size_t n);
int memcmp(const void *a, const void *b, size_t n);
void *memchr(const void *s, int c, size_t n);
size_t strlen(const char *s);
size_t strnlen(const char *s, size_t n);
size_t strspn(const char *s, const char *accept);
size_t strcspn(const char *s, const char *reject);
char *strpbrk(const char *s, const char *accept);
int strcmp(const char *a, const char *b);
int strncmp(const char *a, const char *b, size_t n);
char *strcpy(char *d, const char *s);
/* Leaves d without a NUL when s has n or more characters. */
char *strncpy(char *d, const char *s, size_t n);
char *strcat(char *d, const char *s);
char *strncat(char *d, const char *s, size_t n);
char *strchr(const char *s, int c);
char *strrchr(const char *s, int c);
char *strstr(const char *s, const char *part);
/* Returns a string literal with its const cast away, so callers must not write to it. */
char *strerror(int e);

#ifdef __cplusplus
}
#endif

#endif
