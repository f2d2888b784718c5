// errno.cpp - errno, its texts, and the MS-DOS codes behind them.
#include <errno.h>
#include <string.h>

#include "dos.h"
#include "pcfacts.h"

extern "C" {

int errno;

// The texts the host C library gives, so that a message reads the same
// on every machine.
char* strerror(int e) {
  const char* text;
  switch (e) {
    case 0:
      text = "Success";
      break;
    case ENOENT:
      text = "No such file or directory";
      break;
    case EIO:
      text = "Input/output error";
      break;
    case EBADF:
      text = "Bad file descriptor";
      break;
    case ENOMEM:
      text = "Cannot allocate memory";
      break;
    case EACCES:
      text = "Permission denied";
      break;
    case EINVAL:
      text = "Invalid argument";
      break;
    case EMFILE:
      text = "Too many open files";
      break;
    case ENOSPC:
      text = "No space left on device";
      break;
    case ERANGE:
      text = "Numerical result out of range";
      break;
    default:
      text = "Unknown error";
      break;
  }
  return const_cast<char*>(text);
}

int dos_errno(uint16_t code) {
  namespace err = pc::doserr;
  switch (code) {
    case err::kFileNotFound:
    case err::kPathNotFound:
      return ENOENT;
    case err::kTooManyOpenFiles:
      return EMFILE;
    case err::kAccessDenied:
      return EACCES;
    case err::kInvalidHandle:
      return EBADF;
    case err::kInsufficientMemory:
      return ENOMEM;
    case err::kInvalidFunction:
      return EINVAL;
    default:
      return EIO;
  }
}

}  // extern "C"
