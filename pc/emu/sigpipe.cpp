// sigpipe.cpp - writing to a pipe whose reader has gone away.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "internal.h"

namespace pcemu::detail {
namespace {

sigset_t just_sigpipe() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  return set;
}

}  // namespace

bool may_raise_sigpipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

SigpipeHold::SigpipeHold(bool active) : active_(active) {
  if (!active_) return;
  const sigset_t pipe = just_sigpipe();
  pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  pending_before_ = sigismember(&pending, SIGPIPE) == 1;
}

SigpipeHold::~SigpipeHold() {
  if (!active_) return;
  if (raised_ && !pending_before_) {
    const sigset_t pipe = just_sigpipe();
    const timespec now{0, 0};
    while (sigtimedwait(&pipe, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace pcemu::detail
