// last_words.cpp - what the emulated PC still does when a signal ends the
// program.
//
// A program killed by a signal whose default is to end it runs no exit
// handlers, yet DOS would have closed its files and the terminal should
// look as the shell left it. So the first part that has something to put
// right installs one handler on every such signal the program leaves at
// its default; the handler runs each part's last words, then lets the
// signal end the program as it would have, with the same status (and core
// dump). A handler the program installs itself, before or after, is left
// alone and runs instead.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>

#include "internal.h"

namespace pcemu::detail {
namespace {

constexpr int kMostWords = 4;
void (*words[kMostWords])();
std::atomic<int> said{0};

// Only calls that are safe in a signal handler.
void last_words(int sig) {
  const int saved_errno = errno;
  const int n = said.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) words[i]();
  errno = saved_errno;
  // A handler the program installed later may have called this one: the
  // default is set here and the signal unblocked, or it would come back to
  // that handler for ever. Every other signal stays blocked until the end.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(sig);
}

void install() {
  struct sigaction sa {};
  sa.sa_handler = last_words;
  sigfillset(&sa.sa_mask);
  // On the program's alternate stack, where it has one: a stack overflow
  // then still writes out what was held.
  sa.sa_flags = SA_ONSTACK;
  // Every signal whose default action ends the process.
  for (int sig : {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT,
                  SIGBUS,  SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE,
                  SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM,
                  SIGPROF, SIGIO,   SIGPWR,    SIGSYS}) {
    handle_if_default(sig, sa);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle_if_default(sig, sa);
}

}  // namespace

bool handle_if_default(int sig, const struct sigaction& sa) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
      (old.sa_flags & SA_SIGINFO) != 0) {
    return false;
  }
  return sigaction(sig, &sa, nullptr) == 0;
}

void fatal_handlers_again() {
  if (said.load(std::memory_order_acquire) > 0) install();
}

void at_fatal_signal(void (*put_right)()) {
  const int n = said.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    if (words[i] == put_right) return;
  }
  if (n == kMostWords) return;
  words[n] = put_right;
  said.store(n + 1, std::memory_order_release);
  if (n == 0) install();
}

}  // namespace pcemu::detail
