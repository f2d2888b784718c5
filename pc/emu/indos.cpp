// indos.cpp - the emulated DOS's InDOS flag, and the thread that owns DOS.
//
// The library is for one thread, as DOS was: the first thread to call
// owns it for the process. A call from any other thread is the program's
// fault: it is said, and the program ends, before that call touches
// anything. Checking costs each call one compare of the thread pointer,
// made at each of the library's ways into the machine: owner_only() in
// pc_int (which DOS calls come through), dos() and the ports, and here at
// each staging.
//
// DOS is not reentrant. A call that comes while another is under way on
// the owner, from a signal handler that interrupted it, fails, as the
// InDOS flag tells a resident program to wait; so does one whose bytes
// would be staged over those of a call that waits for them. A call that
// comes from a frame at or above the one under way (not on an alternate
// stack) finds that call left by a jump, and goes ahead.
//
// Two others may need the owner kept out of DOS: the write-behind's writer
// thread for a moment, to read what the program left in its buffer, and a
// thread that ends the program (exit(), a fatal signal it took), for good,
// so that the write-behind's state is still while everything held is
// written out. Either raises held_out, then issues a memory barrier on
// every thread through the kernel (membarrier), which serves as the
// owner's fence too, then looks whether the owner is inside. Where the
// kernel has no membarrier, the owner fences each call itself.
#include <linux/membarrier.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "internal.h"
#include "writebehind.h"

namespace pcemu::detail {

std::atomic<uintptr_t> dos_owner{0};
std::atomic<uintptr_t> in_dos{0};
std::atomic<uint8_t> owner_staged{kNotStaged};
uintptr_t stage_frame = 0;
std::atomic<uint32_t> held_out{kNotHeld};
std::atomic<int> barrier_state{0};
uintptr_t dos_frame = 0;
std::atomic<bool> dos_waits{false};

namespace {

void fence_all() {
  if (barrier_works()) {
    heavy_barrier();
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
}

// The owner, once another thread has begun to end the program: it waits
// here until the end comes.
[[noreturn]] void stay_out() {
  for (;;) futex_wait(held_out, kHeldForEnd, -1);
}

// The longest the end waits for the call under way to finish: a call
// blocked for good (a full pipe) must not keep the program from ending.
constexpr uint64_t kCallMostNs = 1'000'000'000;

// A call from a thread that does not own DOS. It has touched nothing: the
// abort's signal handler, where the library installed one, stops the
// owner and writes out what is held, as for any fatal signal on another
// thread. Of two such threads, one says it.
[[noreturn]] void not_the_owner() {
  static std::atomic<bool> said{false};
  if (!said.exchange(true)) {
    static const char kSaid[] =
        "zul: called from a second thread; the library is for the one "
        "thread that called it first\n";
    if (::write(STDERR_FILENO, kSaid, sizeof kSaid - 1) < 0) {
      // abort() says the rest.
    }
    std::abort();
  }
  for (;;) ::pause();
}

bool on_alternate_stack() {
  stack_t ss{};
  return ::sigaltstack(nullptr, &ss) == 0 && (ss.ss_flags & SS_ONSTACK) != 0;
}

// Whether the call under way on this thread, whose frame is dos_frame, has
// been left: one that comes from a frame at or above it cannot be nested
// in it on this stack. A handler on an alternate stack may lie anywhere:
// its calls count as nested. (A call from further down the stack than the
// one left, made after the jump, cannot be told from a nested one: it is
// refused, until a call comes from as high up.)
bool call_left(uintptr_t frame) {
  return frame >= dos_frame && !on_alternate_stack();
}

// The child of a fork has one thread, which owns DOS from its first call,
// outside any call: whatever thread forked, even from a signal handler
// that interrupted a call.
void after_fork_child() {
  dos_owner.store(0, std::memory_order_relaxed);
  in_dos.store(0, std::memory_order_relaxed);
  owner_staged.store(kNotStaged, std::memory_order_relaxed);
  held_out.store(kNotHeld, std::memory_order_relaxed);
}

bool fork_hooked = false;

}  // namespace

[[gnu::noinline]] void be_owner(uintptr_t self) {
  uintptr_t owner = dos_owner.load(std::memory_order_acquire);
  if (owner == self) return;
  if (owner != 0 || !dos_owner.compare_exchange_strong(owner, self)) {
    not_the_owner();
  }
  // Once for the process (a child of fork claims again); a plain flag, as
  // a handler that leaves by siglongjmp could leave a static's guard taken.
  if (!fork_hooked) {
    fork_hooked = true;
    pthread_atfork(nullptr, nullptr, after_fork_child);
  }
}

namespace {

// Lets the owner in again, unless the program has begun to end meanwhile.
void release_hold(uint32_t why) {
  if (held_out.compare_exchange_strong(why, kNotHeld)) futex_wake(held_out);
}

}  // namespace

// Registering for membarrier is quick while the process has one thread
// and takes tens of milliseconds once it has more (the kernel waits for
// every processor): done as the program loads, so that the first timed
// write-out is as quick as every later one.
namespace {
[[maybe_unused]] const bool barrier_registered = barrier_works();
}  // namespace

bool barrier_works() {
  int s = barrier_state.load(std::memory_order_acquire);
  if (s == 0) {
    s = ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0,
                  0) == 0
            ? 1
            : -1;
    barrier_state.store(s, std::memory_order_release);
  }
  return s > 0;
}

void heavy_barrier() {
  ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

// Out of line, as is may_stage_slow(): inlined into every DOS call, their
// locals made each call save registers and set up a stack guard.
[[gnu::noinline]] bool enter_dos_slow(uintptr_t self, uintptr_t frame) {
  be_owner(self);
  if (owner_staged.load(std::memory_order_relaxed) == kStageRefused) {
    // A handler's call whose bytes could not be staged: the bytes there
    // are those of the call it interrupted, which comes next, and still
    // wait for it: a second handler before that call must be refused
    // too, not take the transfer buffer for its own. (Or, after a jump out
    // of the moment between a staging and its call, a call made from
    // deeper than that staging: refused until one comes from higher up.)
    owner_staged.store(kStaged, std::memory_order_relaxed);
    return false;
  }
  if (in_dos.load(std::memory_order_relaxed) == self) {
    if (!call_left(frame)) return false;
    // The call under way was left for good (siglongjmp out of a handler
    // that interrupted it): it took nothing it did not finish.
    owner_staged.store(kNotStaged, std::memory_order_relaxed);
    behind::after_left_call();
    in_dos.store(0, std::memory_order_release);
  }
  for (;;) {
    dos_frame = frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_dos.store(self, std::memory_order_relaxed);
    owner_fence();
    const uint32_t held = held_out.load(std::memory_order_acquire);
    if (held == kNotHeld) return true;
    in_dos.store(0, std::memory_order_release);
    if (held == kHeldForEnd) stay_out();
    // The writer is reading: out until it is done.
    futex_wait(held_out, held, -1);
  }
}

[[gnu::noinline]] bool may_stage_slow(uintptr_t self, uintptr_t frame) {
  be_owner(self);
  if (in_dos.load(std::memory_order_relaxed) == self) return false;
  if (owner_staged.load(std::memory_order_relaxed) != kNotStaged) {
    // Bytes wait for a call of this thread. Staged from a frame below
    // theirs, or on an alternate stack, this is a handler that interrupted
    // it: refused. From at or above it, that call was left by a jump.
    if (frame < stage_frame || on_alternate_stack()) {
      owner_staged.store(kStageRefused, std::memory_order_relaxed);
      return false;
    }
  }
  owner_staged.store(kStaged, std::memory_order_relaxed);
  stage_frame = frame;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  return true;
}

bool hold_program_out() {
  if (!barrier_works()) return false;
  uint32_t was = kNotHeld;
  if (!held_out.compare_exchange_strong(was, kHeldByWriter)) return false;
  heavy_barrier();
  if (in_dos.load(std::memory_order_acquire) == 0) return true;
  release_hold(kHeldByWriter);
  return false;
}

void let_program_in() { release_hold(kHeldByWriter); }

void stop_owner() {
  const uintptr_t owner = dos_owner.load(std::memory_order_acquire);
  if (owner == 0 || owner == this_thread()) return;
  held_out.store(kHeldForEnd, std::memory_order_seq_cst);
  fence_all();
  // A call blocked for good (a key that never comes) must not keep the
  // program from ending: one that waits has placed what it took.
  const uint64_t until = monotonic_ns() + kCallMostNs;
  while (in_dos.load(std::memory_order_acquire) != 0 &&
         !dos_waits.load(std::memory_order_acquire) && monotonic_ns() < until) {
    sleep_until(monotonic_ns() + 50'000);
  }
}

}  // namespace pcemu::detail
