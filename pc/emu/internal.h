// internal.h - what the parts of the emulated PC tell each other.
#ifndef ZUL_PC_EMU_INTERNAL_H
#define ZUL_PC_EMU_INTERNAL_H

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "pcemu.h"

namespace pcemu::detail {

// Powers the machine on at its first use; every entry point calls it.
void ensure_on();

// Each part's share of reset().
void vectors_reset();  // every vector back to its built-in handler
void video_reset();    // BIOS data area and text memory as after mode 3
void dos_reset();    // a fresh handle table; host files of the last run closed
void ports_reset();  // port log, speaker and timer state
void timer_reset();  // the time of day taken afresh, as at boot
void speaker_reset();  // timer channel 2 unprogrammed, the speaker off
void console_reset();  // the terminal's contents count as unknown again

// The video BIOS tells the console what it changed, by byte offset and
// length within the adapter's text memory, and when the cursor moved or
// the whole active page changed (mode set, page select).
void console_touch(uint32_t text_offset, uint32_t length);
void console_touch_cursor();
void console_touch_all();
// Draws what changed on the active page onto the terminal, in one write.
void console_sync();

// The BIOS timer count (ticks since midnight, below 1800B0h) as the clock
// stands now, and whether midnight has passed since the last read. A
// program that polls the count may be put to sleep until the next tick.
struct TimerCount {
  uint32_t ticks;
  bool midnight;
};
TimerCount timer_read();
// The program used the machine otherwise (a port, an interrupt): it is not
// only polling the count.
void timer_activity();
// The host's monotonic clock, in nanoseconds, and a sleep until it reads
// `monotonic` (host_io.cpp). Neither a clock a test injected for the tick
// count nor a change of the host's time moves either.
constexpr uint64_t kNsPerSecond = 1000000000;
uint64_t monotonic_ns();
void sleep_until(uint64_t monotonic);
// Where the time of day at power-on comes from; by default the host's
// local time. For tests of the power-on.
void set_wall_clock(std::function<uint64_t()> clock);

// Timer channel 2 and the speaker hear every port write.
void speaker_write(uint16_t port, uint8_t value);

// Where cell (row, col) of page lies in the current adapter's text memory,
// counted as cell() counts it; -1 when the cell is not in text memory or
// the page is not one of the eight.
int32_t cell_offset(uint8_t page, int row, int col);

// The Unicode code point that shows character c of code page 437; 00h
// shows as a blank.
char16_t cp437_glyph(uint8_t c);

// A host descriptor of the emulated PC's own, moved above the standard
// streams when it took one of 0, 1 or 2 (closed when the program started),
// so that nothing written to standard output or error lands in it. The
// descriptor returned is close-on-exec; -1 with errno set when no higher
// one is free, fd itself is closed then.
int above_std_streams(int fd);

// When a signal whose default is to end the program ends it, put_right
// runs first (each part's once, in the order they asked), then the signal
// ends the program as it would have. Only for signals the program leaves
// at their default; put_right may only make calls that are safe in a
// signal handler.
void at_fatal_signal(void (*put_right)());

// The InDOS flag (indos.cpp). enter_dos() at the start of every DOS call:
// false when the call comes while another is under way on this thread (a
// signal handler interrupted it); a call from another thread meanwhile
// ends the program with a message. leave_dos() at its end.
extern std::atomic<uintptr_t> dos_owner;  // the thread that called first
extern std::atomic<uintptr_t> in_dos;     // the thread inside, 0: none
enum : uint32_t { kNotHeld, kHeldByWriter, kHeldForCall };
extern std::atomic<uint32_t> held_out;  // the owner is kept out
extern std::atomic<int> barrier_state;  // 0 unknown, 1 membarrier, -1 none
bool enter_dos_slow(uintptr_t self);
void leave_dos_slow();
// Between the owner's store of in_dos and its load of held_out.
inline void owner_fence() {
  if (barrier_state.load(std::memory_order_relaxed) < 0) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}
inline bool enter_dos() {
  const uintptr_t self = uintptr_t(pthread_self());
  if (dos_owner.load(std::memory_order_relaxed) == self &&
      in_dos.load(std::memory_order_relaxed) == 0) {
    in_dos.store(self, std::memory_order_relaxed);
    owner_fence();
    if (held_out.load(std::memory_order_acquire) == kNotHeld) return true;
    in_dos.store(0, std::memory_order_release);
  }
  return enter_dos_slow(self);
}
inline void leave_dos() {
  in_dos.store(0, std::memory_order_release);
  if (held_out.load(std::memory_order_relaxed) == kHeldForCall) {
    leave_dos_slow();
  }
}
// For the write-behind's writer thread: keeps the program from entering
// DOS, true when it is outside now (it then stays out until
// let_program_in()), false when it is inside or this cannot be done.
bool hold_program_out();
void let_program_in();
// A memory barrier on every thread of the process, through the kernel
// (membarrier); false when the kernel has none. heavy_barrier() needs
// barrier_works() first.
bool barrier_works();
void heavy_barrier();

// A pipe, FIFO or socket: a write to it raises SIGPIPE once its reader
// has gone away.
bool may_raise_sigpipe(int fd);

// Sleeps while word holds seen, at most ns (-1: no limit), or until a
// futex_wake() of it; may return early (host_io.cpp). Safe in a signal
// handler.
void futex_wait(std::atomic<uint32_t>& word, uint32_t seen, int64_t ns);
void futex_wake(std::atomic<uint32_t>& word);

// Writes all n bytes to fd, or gives up at the first error (host_io.cpp).
// A reader that went away fails the write instead of raising SIGPIPE.
bool write_all(int fd, const void* data, size_t n);

// A write must not end the program, as DOS knows no signals: neither a
// reader that has gone away (SIGPIPE) nor a file-size limit (SIGXFSZ).
// While an active hold lives, its signal is blocked; one that a write
// raised (reported with raised(), on EPIPE or EFBIG) is taken back, so the
// write just fails.
class SignalHold {
 public:
  SignalHold(int signo, bool active);
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  void raised() { raised_ = true; }

 private:
  int signo_;
  bool active_;
  sigset_t old_{};
  bool pending_before_ = false;
  bool raised_ = false;
};

}  // namespace pcemu::detail

#endif  // ZUL_PC_EMU_INTERNAL_H
