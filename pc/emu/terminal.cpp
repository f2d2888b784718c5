// terminal.cpp - the host terminal, put back at every end and around a
// stop (terminal.h says who uses it).
//
// Job control as full-screen programs do it: on SIGTSTP every user puts
// the terminal back, then the process stops as the default action would
// stop it; on SIGCONT every user takes the terminal again.
#include "terminal.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "internal.h"

namespace pcemu::detail {

std::atomic<uint32_t> terminal_resizes{0};

namespace {

constexpr int kMostUsers = 4;
TerminalUser users[kMostUsers];
std::atomic<int> user_count{0};

void put_back_all() {
  for (int i = user_count.load(std::memory_order_acquire) - 1; i >= 0; --i) {
    users[i].put_back();
  }
}

void at_exit_all() {
  for (int i = user_count.load(std::memory_order_acquire) - 1; i >= 0; --i) {
    (users[i].at_exit != nullptr ? users[i].at_exit : users[i].put_back)();
  }
}

void on_stop(int sig) {
  const int saved_errno = errno;
  put_back_all();
  // Stop as the default action does, then put back whatever handler was
  // there: ours, or the program's if it called this one.
  struct sigaction dfl {
  }, was{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, &was);
  sigset_t self;
  sigemptyset(&self);
  sigaddset(&self, sig);
  sigprocmask(SIG_UNBLOCK, &self, nullptr);
  raise(sig);
  // Continued. SIGCONT stays blocked until this handler returns, so its
  // handler takes the terminal again after this.
  sigprocmask(SIG_BLOCK, &self, nullptr);
  sigaction(sig, &was, nullptr);
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  const int n = user_count.load(std::memory_order_acquire);
  for (int i = 0; i < n; ++i) {
    if (users[i].take_again != nullptr) users[i].take_again();
  }
  errno = saved_errno;
}

void on_resize(int) {
  terminal_resizes.fetch_add(1, std::memory_order_relaxed);
}

void install() {
  std::atexit(at_exit_all);
  at_fatal_signal(put_back_all);
  struct sigaction sa {};
  sigfillset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = on_stop;
  handle_if_default(SIGTSTP, sa);
  sa.sa_handler = on_continue;
  handle_if_default(SIGCONT, sa);
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  handle_if_default(SIGWINCH, sa);
}

// ---- The terminal's modes ----------------------------------------------

int modes_fd = -1;
termios found{}, wanted{};
bool modes_changed = false;  // the terminal holds `wanted`

void put_modes_back() {
  if (!modes_changed) return;
  tcsetattr(modes_fd, TCSADRAIN, &found);
  modes_changed = false;
}

void take_modes_again() {
  if (modes_fd < 0 || modes_changed) return;
  if (tcgetattr(modes_fd, &found) == 0 &&
      tcsetattr(modes_fd, TCSADRAIN, &wanted) == 0) {
    modes_changed = true;
  }
}

}  // namespace

void use_terminal(const TerminalUser& user) {
  const int n = user_count.load(std::memory_order_relaxed);
  for (int i = 0; i < n; ++i) {
    if (users[i].put_back == user.put_back) return;
  }
  if (n == kMostUsers) return;
  users[n] = user;
  user_count.store(n + 1, std::memory_order_release);
  if (n == 0) install();
}

bool set_terminal_modes(int fd, const termios& modes) {
  if (!modes_changed || fd != modes_fd) {
    put_modes_back();
    termios now{};
    if (tcgetattr(fd, &now) != 0) return false;
    found = now;
    modes_fd = fd;
  }
  if (tcsetattr(fd, TCSADRAIN, &modes) != 0) return false;
  wanted = modes;
  modes_changed = true;
  use_terminal({nullptr, put_modes_back, take_modes_again});
  return true;
}

void restore_terminal_modes() {
  put_modes_back();
  modes_fd = -1;
}

}  // namespace pcemu::detail
