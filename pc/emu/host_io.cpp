// host_io.cpp - what the parts of the emulated PC ask of the host alike:
// its monotonic clock, a sleep on it, a write of a whole buffer, and a
// wait on a word another thread changes.
#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "internal.h"

namespace pcemu::detail {

uint64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * kNsPerSecond + uint64_t(ts.tv_nsec);
}

uint64_t coarse_monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return uint64_t(ts.tv_sec) * kNsPerSecond + uint64_t(ts.tv_nsec);
}

void sleep_until(uint64_t monotonic) {
  // An absolute deadline: a signal that cuts the sleep short does not
  // lengthen it, and a change of the host's time does not move it.
  timespec ts{};
  ts.tv_sec = time_t(monotonic / kNsPerSecond);
  ts.tv_nsec = long(monotonic % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) ==
         EINTR) {
  }
}

bool write_all(int fd, const void* data, size_t n) {
  SignalHold hold(SIGPIPE, may_raise_sigpipe(fd));
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) hold.raised();
      return false;
    }
    p += k;
    n -= size_t(k);
  }
  return true;
}

void futex_wait(std::atomic<uint32_t>& word, uint32_t seen, int64_t ns) {
  timespec t{time_t(ns / int64_t(kNsPerSecond)),
             long(ns % int64_t(kNsPerSecond))};
  ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, seen, ns < 0 ? nullptr : &t,
            nullptr, 0);
}

void futex_wake(std::atomic<uint32_t>& word) {
  ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace pcemu::detail
