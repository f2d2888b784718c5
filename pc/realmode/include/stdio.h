/* stdio.h - the streams a .COM program of this system uses: standard
 * output and error as DOS text streams (LF goes out as CR LF), and
 * standard input and files opened for reading, read a line at a time,
 * bytes as they are. */
#ifndef ZUL_REALMODE_STDIO_H
#define ZUL_REALMODE_STDIO_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FILE FILE;
extern FILE *const stdin;
extern FILE *const stdout;
extern FILE *const stderr;

#define EOF (-1)

FILE *fopen(const char *name, const char *mode);
char *fgets(char *s, int n, FILE *f);
int fclose(FILE *f);
int ferror(FILE *f);
int feof(FILE *f);
int fflush(FILE *f);
int fputs(const char *s, FILE *f);
size_t fwrite(const void *p, size_t size, size_t n, FILE *f);
int fputc(int c, FILE *f);
int putchar(int c);
int puts(const char *s);
int fgetc(FILE *f);
int getchar(void);
/* The conversions d i u x X o c s p %, the flags - 0 + blank #, a width
 * and a precision (also as *), the sizes hh h l z t. No floating point
 * and no 64-bit numbers (ll, j). */
int printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int fprintf(FILE *f, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
int sprintf(char *s, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
int snprintf(char *s, size_t n, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int vprintf(const char *fmt, va_list ap);
int vfprintf(FILE *f, const char *fmt, va_list ap);
int vsprintf(char *s, const char *fmt, va_list ap);
int vsnprintf(char *s, size_t n, const char *fmt, va_list ap);

#ifdef __cplusplus
}
#endif

#endif
