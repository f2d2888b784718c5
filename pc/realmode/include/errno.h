/* errno.h - the error numbers the runtime sets, as POSIX numbers them. */
#ifndef ZUL_REALMODE_ERRNO_H
#define ZUL_REALMODE_ERRNO_H

#ifdef __cplusplus
extern "C" {
#endif

extern int errno;

#define ENOENT 2
#define EIO 5
#define EBADF 9
#define ENOMEM 12
#define EACCES 13
#define EINVAL 22
#define EMFILE 24
#define ENOSPC 28
#define ERANGE 34

#ifdef __cplusplus
}
#endif

#endif
