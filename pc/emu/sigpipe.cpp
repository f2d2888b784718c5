// sigpipe.cpp - writes that would raise a signal: a pipe whose reader has
// gone away, a file at its size limit.
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "internal.h"

namespace pcemu::detail {
namespace {

sigset_t just(int signo) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  return set;
}

}  // namespace

bool may_raise_sigpipe(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

SignalHold::SignalHold(int signo, bool active)
    : signo_(signo), active_(active) {
  if (!active_) return;
  const sigset_t set = just(signo_);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  pending_before_ = sigismember(&pending, signo_) == 1;
}

SignalHold::~SignalHold() {
  if (!active_) return;
  if (raised_ && !pending_before_) {
    const sigset_t set = just(signo_);
    const timespec now{0, 0};
    while (sigtimedwait(&set, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace pcemu::detail
