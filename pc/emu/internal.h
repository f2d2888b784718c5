// internal.h - what the parts of the emulated PC tell each other.
#ifndef ZUL_PC_EMU_INTERNAL_H
#define ZUL_PC_EMU_INTERNAL_H

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "pcemu.h"
#include "terminal.h"

namespace pcemu::video {

inline constexpr uint8_t kPages = 8;
inline constexpr uint8_t kMonoMode = 7;  // the monochrome adapter's text mode

// Where the text memory of mode lies: monochrome in mode 7, else colour.
constexpr uint32_t text_base(uint8_t mode) {
  return linear(mode == kMonoMode ? kMonoTextSeg : kColourTextSeg, 0);
}

}  // namespace pcemu::video

namespace pcemu::detail {

struct MouseReport;

// Powers the machine on at its first use; every entry point calls it.
extern bool powered;
inline void ensure_on() {
  if (!powered) [[unlikely]]
    reset();
}
// The machine's memory, for the parts that run once it is on: the same
// as memory() without the test.
extern uint8_t* ram;

// Each part's share of reset().
void vectors_reset();  // every vector back to its built-in handler
void video_reset();    // BIOS data area and text memory as after mode 3
void dos_reset();    // a fresh handle table; host files of the last run closed
void ports_reset();  // port log, speaker and timer state
void timer_reset();  // the time of day taken afresh, as at boot
void speaker_reset();   // timer channel 2 unprogrammed, the speaker off
void console_reset();   // the terminal's contents count as unknown again
void keyboard_reset();  // the key buffer empty, the locks as the settings
void mouse_reset();     // no driver found yet, no cursor drawn

// The screen as the video BIOS keeps it, read-only: text memory, and the
// geometry, active page and cursors in the BIOS data area. The video BIOS
// hands it to the console, which draws from it and from nothing else.
// Cells are addressed as video.h says.
class ScreenView {
 public:
  explicit ScreenView(const uint8_t* memory) : m_(memory) {}

  const uint8_t* memory() const { return m_; }
  uint8_t bda8(uint16_t off) const { return m_[linear(kBdaSeg, off)]; }
  uint16_t bda16(uint16_t off) const {
    return uint16_t(bda8(off) | bda8(uint16_t(off + 1)) << 8);
  }
  uint8_t mode() const { return bda8(bda::kMode); }
  uint16_t columns() const { return bda16(bda::kColumns); }
  int rows() const { return bda8(bda::kRowsLess1) + 1; }
  uint16_t page_size() const { return bda16(bda::kPageSize); }
  uint8_t page() const { return bda8(bda::kActivePage); }
  // Page 8 or more has no cursor: it reads as row 0, column 0.
  Cursor cursor(uint8_t page) const {
    if (page >= video::kPages) return {0, 0};
    const uint16_t slot = uint16_t(bda::kCursors + 2 * page);
    return {bda8(uint16_t(slot + 1)), bda8(slot)};
  }
  // The current adapter's text memory.
  const uint8_t* text() const { return m_ + video::text_base(mode()); }
  // Where cell (row, col) of page lies in text memory; -1 when the cell
  // is not in text memory or the page is not one of the eight.
  int32_t offset(uint8_t page, int row, int col) const {
    if (page >= video::kPages || row < 0 || col < 0) return -1;
    const int64_t off =
        int64_t{page} * page_size() + (int64_t{row} * columns() + col) * 2;
    return off + 2 <= int64_t{kTextMemSize} ? int32_t(off) : -1;
  }
  // Character in the low byte, attribute in the high byte; 0 beyond text
  // memory.
  uint16_t cell(uint8_t page, int row, int col) const {
    const int32_t off = offset(page, row, col);
    if (off < 0) return 0;
    const uint8_t* p = text() + off;
    return uint16_t(p[0] | p[1] << 8);
  }

 private:
  const uint8_t* m_;
};

// The video BIOS tells the console what it changed, by byte offset and
// length within the adapter's text memory, and when the cursor moved or
// the whole active page changed (mode set, page select).
void console_touch(uint32_t text_offset, uint32_t length);
void console_touch_cursor();
void console_touch_all();
// Draws what changed on the active page of screen onto the terminal, in
// one write.
void console_sync(const ScreenView& screen);
// Set by the touches until the console has drawn them, and the terminal
// resizes (terminal.h) the console has seen.
extern bool console_touched;
extern uint32_t console_resizes_seen;
// Hands the screen to the console (video.cpp), when something changed.
void show_changes();
// At the end of every library call and of every control-interface call
// that changed the screen: when nothing did, two tests.
inline void show() {
  if (console_touched || terminal_resizes.load(std::memory_order_relaxed) !=
                             console_resizes_seen) {
    show_changes();
  }
}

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
// The same clock as the kernel last ticked it (a few milliseconds
// coarse), for a look at it that costs no more than a memory read.
uint64_t coarse_monotonic_ns();
void sleep_until(uint64_t monotonic);
// Where the time of day at power-on comes from; by default the host's
// local time. For tests of the power-on.
void set_wall_clock(std::function<uint64_t()> clock);

// Timer channel 2 and the speaker hear every port write.
void speaker_write(uint16_t port, uint8_t value);

// The Unicode code point that shows character c of code page 437; 00h
// shows as a blank. And the plain ASCII character that stands in for it
// on a terminal without UTF-8.
char16_t cp437_glyph(uint8_t c);
char cp437_ascii(uint8_t c);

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
// Installs the handler again on every such signal found at its default
// once more: a handler of the program's own installed with SA_RESETHAND
// has run, and the signal's next delivery would run nothing of ours.
void fatal_handlers_again();
// Installs sa on sig when the program leaves sig at its default action;
// a handler of the program's own, or SIG_IGN, stays. True when installed.
bool handle_if_default(int sig, const struct sigaction& sa);

// ---- DOS (dos.cpp, dos_paths.cpp) ----------------------------------------

// A DOS call's answer: carry clear and AX, or carry set and an error code.
inline void dos_succeed(pcregs& r, uint16_t ax) {
  r.ax = ax;
  r.carry = 0;
}
inline void dos_fail(pcregs& r, uint16_t code) {
  r.ax = code;
  r.carry = 1;
}

// The host path of the ASCIIZ DOS name at seg:off, read no further than
// the end of the segment: the drive C: (the host's root) may lead it,
// backslashes become slashes, and a component that does not exist as
// spelt is found regardless of case, as DOS names have none. False, with
// *code set (path not found), for a name that runs past the segment, is
// empty, or names another drive.
bool dos_path(uint16_t seg, uint16_t off, std::string& host, uint16_t* code);
// The DOS code for an errno of a call on a host path: a missing file is
// 2 where its folder exists, 3 where it does not.
uint16_t dos_path_error(int err, const std::string& host);
// A host time as DOS's time and date words (local time, from 1980 to
// 2107), and back.
void dos_stamp(time_t t, uint16_t* time, uint16_t* date);
time_t host_time(uint16_t time, uint16_t date);

// The read-only attribute takes a file's write bits away (st as it was
// before); clearing it gives back the bits it took, or, for a file made
// read-only elsewhere, those the umask allows whoever may read it.
void remember_write_bits(const struct stat& st);
mode_t write_bits_taken(const struct stat& st);

// The services on names, folders and the clock (dos_paths.cpp).
void dos_delete(pcregs& r);       // 41h
void dos_rename(pcregs& r);       // 56h
void dos_attributes(pcregs& r);   // 43h
void dos_find_first(pcregs& r);   // 4Eh
void dos_find_next(pcregs& r);    // 4Fh
void dos_set_dta(pcregs& r);      // 1Ah
void dos_get_dta(pcregs& r);      // 2Fh
void dos_make_dir(pcregs& r);     // 39h
void dos_remove_dir(pcregs& r);   // 3Ah
void dos_change_dir(pcregs& r);   // 3Bh
void dos_current_dir(pcregs& r);  // 47h
void dos_free_space(pcregs& r);   // 36h
void dos_get_date(pcregs& r);     // 2Ah
void dos_get_time(pcregs& r);     // 2Ch
void dos_version(pcregs& r);      // 30h
void dos_paths_reset();  // the DTA back at its default, searches forgotten
// The keyboard (keyboard.cpp). keyboard_pump takes in what the terminal
// sent, waiting at most wait_ns for it (0: not at all, -1: until
// something comes): keys go to the BIOS data area's buffer, mouse reports
// to mouse_report.
void keyboard_pump(int64_t wait_ns);
// The next key as function 11h finds it (the word in the buffer), without
// taking it; false when there is none.
bool keyboard_peek(uint16_t& word);
// Waits for the next key and takes it, as function 10h does, the word as
// the buffer holds it. At the end of the input it is Esc; asked again
// after that, the program ends as Ctrl-C ends it.
uint16_t keyboard_wait();
// Throws away every key that has come.
void keyboard_flush();
// Switches the terminal's mouse reports on or off.
void keyboard_mouse_reports(bool on);

// DOS's console calls (dos_console.cpp): functions 01h, 02h, 06h to 0Ch,
// from within a DOS call; and a read of count bytes into memory at addr
// from the console device, a line as DOS edits it, CR LF at its end.
// Returns the bytes read.
void dos_console(pcregs& r);
uint16_t dos_console_read(uint32_t addr, uint16_t count);
void dos_console_reset();
// Function 40h, for DOS's own writes from within a DOS call (dos.cpp).
void dos_write_handle(pcregs& r);

// The mouse driver hears each mouse report from the terminal.
void mouse_report(const MouseReport& m);

// The InDOS flag (indos.cpp). enter_dos() at the start of every DOS call:
// false when the call comes while another is under way on this thread (a
// signal handler interrupted it). A call from a thread other than the
// first to call ends the program with a message, before it touches
// anything. leave_dos() at its end.
// The thread that called first owns the library (and DOS) for the
// process.
extern std::atomic<uintptr_t> dos_owner;
extern std::atomic<uintptr_t> in_dos;  // the owner when inside, else 0
// The owner's bytes wait in the transfer buffer for its call (kStaged,
// from the staging frame stage_frame on); kStageRefused: a signal handler
// that interrupted it tried to stage bytes of its own, and its call fails.
enum : uint8_t { kNotStaged, kStaged, kStageRefused };
extern std::atomic<uint8_t> owner_staged;
extern uintptr_t stage_frame;
// kHeldByWriter: the writer reads the buffer for a moment; kHeldForEnd:
// another thread ends the program, and the owner enters no more.
enum : uint32_t { kNotHeld, kHeldByWriter, kHeldForEnd };
extern std::atomic<uint32_t> held_out;  // the owner is kept out
extern std::atomic<int> barrier_state;  // 0 unknown, 1 membarrier, -1 none
// The frame of the DOS call under way (the outermost, on its thread's
// stack), and whether it waits for input or a pipe (placed all it took).
extern uintptr_t dos_frame;
extern std::atomic<bool> dos_waits;
bool enter_dos_slow(uintptr_t self, uintptr_t frame);
// Before a call's bytes are staged in the transfer buffer, which the call
// under way reads: false when this thread is inside a call already, or
// bytes wait there for a call it interrupted (a signal handler; the new
// call will be refused). A call from another thread ends the program
// first: staging begins the call.
bool may_stage_slow(uintptr_t self, uintptr_t frame);
// Between the owner's store of in_dos and its load of held_out.
inline void owner_fence() {
  if (barrier_state.load(std::memory_order_relaxed) < 0) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  }
}
// A value of each live thread's own: its thread pointer, read without a
// call (pthread_self() is a call into the C library on every DOS call).
inline uintptr_t this_thread() { return uintptr_t(__builtin_thread_pointer()); }
// At each of the library's ways into the machine (an interrupt, a port, a
// staging, a DOS call), before anything is touched: the first thread to
// come owns the library, and one that does not ends the program with a
// message.
void be_owner(uintptr_t self);
inline void owner_only() {
  const uintptr_t self = this_thread();
  if (dos_owner.load(std::memory_order_relaxed) != self) [[unlikely]]
    be_owner(self);
}
// INT 21h once the caller is known to own the library (pc_int, dos()
// looked): the vector table's own.
void dos_owned(pcregs& r);
// frame: the caller's, to tell a call that was left by a jump. It is
// stored before in_dos, so that a handler never finds in_dos set with
// another call's frame. The caller is the owner (dos_owned()).
inline bool enter_dos(uintptr_t frame) {
  const uintptr_t self = this_thread();
  if (in_dos.load(std::memory_order_relaxed) == 0 &&
      owner_staged.load(std::memory_order_relaxed) != kStageRefused) {
    dos_frame = frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    in_dos.store(self, std::memory_order_relaxed);
    owner_fence();
    if (held_out.load(std::memory_order_acquire) == kNotHeld) return true;
    in_dos.store(0, std::memory_order_release);
  }
  return enter_dos_slow(self, frame);
}
inline void leave_dos() {
  owner_staged.store(kNotStaged, std::memory_order_relaxed);
  in_dos.store(0, std::memory_order_release);
}
// Staging begins the call: bytes that wait for a call are never written
// over by a handler's, whose call fails instead. frame: the stager's.
inline bool may_stage(uintptr_t frame) {
  const uintptr_t self = this_thread();
  if (dos_owner.load(std::memory_order_relaxed) == self &&
      in_dos.load(std::memory_order_relaxed) == 0 &&
      owner_staged.load(std::memory_order_relaxed) == kNotStaged) {
    owner_staged.store(kStaged, std::memory_order_relaxed);
    stage_frame = frame;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    return true;
  }
  return may_stage_slow(self, frame);
}
// For the write-behind's writer thread: keeps the program from entering
// DOS, true when it is outside now (it then stays out until
// let_program_in()), false when it is inside or this cannot be done.
bool hold_program_out();
void let_program_in();
// When another thread of the program ends it (a signal it took, exit(),
// a call of its own that ends the program): the thread that owns DOS
// enters it no more, and its call under way, if any, is let finish (for a
// second at most). Safe in a signal handler.
void stop_owner();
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
