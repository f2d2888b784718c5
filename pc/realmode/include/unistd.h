/* unistd.h - whether a handle is a device. */
#ifndef ZUL_REALMODE_UNISTD_H
#define ZUL_REALMODE_UNISTD_H

#ifdef __cplusplus
extern "C" {
#endif

#define STDIN_FILENO 0
#define STDOUT_FILENO 1
#define STDERR_FILENO 2

/* 1 when the handle is a character device (the console among them). */
int isatty(int fd);

#ifdef __cplusplus
}
#endif

#endif
