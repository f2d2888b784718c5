// keyboard.cpp - the keyboard BIOS (INT 16h) and where its keys come from.
//
// The keys come from the controlling terminal, put into raw mode at the
// first keyboard call; with no terminal, from standard input in the same
// encoding. What arrives is decoded (terminal_keys.cpp) and stored into
// the BIOS data area's ring as the BIOS's keyboard interrupt stores keys:
// head at 041Ah, tail at 041Ch, 16 words from 041Eh, one of them always
// free. Keys that find the ring full wait here rather than being lost.
// The input is looked at whenever the program calls the keyboard, the
// mouse or a DOS console input; a program that waits sleeps in poll().
//
// The terminal's mode is changed only in its input side: no canonical
// lines, no echo, no flow control, CR as it comes; ISIG stays on, so
// Ctrl-C, Ctrl-Z and Ctrl-\ still signal the program as at the shell. It
// is put back (terminal.h) at exit, before a signal ends the program, and
// while the program is stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "internal.h"
#include "terminal.h"
#include "terminal_keys.h"
#include "writebehind.h"

// The library's settings, when the program has them: Caps Lock and Num
// Lock follow them. Weak, so that the emulated PC needs no library.
extern "C" {
extern int16_t capslk_sw __attribute__((weak));
extern int16_t numlk_sw __attribute__((weak));
}

namespace pcemu {
namespace {

constexpr uint32_t kBda = linear(kBdaSeg, 0);

// Shift flags at 0417h.
constexpr uint8_t kNumLock = 0x20;
constexpr uint8_t kCapsLock = 0x40;

// How long the rest of an escape sequence may take to follow its ESC
// before the ESC counts as the Esc key.
constexpr uint64_t kEscWaitNs = 2000000;
// Polls that find no key before each further one waits a moment for
// input, so that a program polling for a key does not spin the processor.
constexpr int kBusyPolls = 64;
constexpr int64_t kIdlePollNs = 1000000;
// Keys decoded but not yet in the ring; beyond this the input is left
// unread until the program takes keys.
constexpr size_t kMostPending = 256;

// ---- Where the keys come from ------------------------------------------

bool chosen = false;   // set_keyboard decided, or the default was taken
int input_fd = -1;     // -1: no keyboard at all
bool own_tty = false;  // input_fd is /dev/tty, opened here
bool at_end = false;   // the input ended
bool end_key_taken = false;

uint8_t inbuf[512];
size_t inlen = 0;
uint64_t arrived_ns = 0;  // when inbuf's first byte arrived
std::deque<uint16_t> pending;
int idle_polls = 0;

// ---- The terminal's mode ------------------------------------------------

// Read in signal handlers: set before the terminal's users are.
int tty_fd = -1;
volatile sig_atomic_t want_mouse = 0;  // mouse reports are switched on
volatile sig_atomic_t mouse_on = 0;    // and the terminal was told so

constexpr char kMouseOn[] = "\x1b[?1003h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1006l\x1b[?1003l";

void say(const char* s, size_t n) {
  if (::write(tty_fd, s, n) < 0) {
    // A terminal that takes nothing shows nothing either.
  }
}

// Mouse reports off, before a stop and at every end; on again after a
// stop. Only calls safe in a signal handler.
void mouse_put_back() {
  if (!mouse_on) return;
  say(kMouseOff, sizeof kMouseOff - 1);
  mouse_on = 0;
}

void mouse_take_again() {
  if (!want_mouse || mouse_on || tty_fd < 0) return;
  say(kMouseOn, sizeof kMouseOn - 1);
  mouse_on = 1;
}

// The input side only: no lines, no echo, no flow control, CR as it
// comes. ISIG stays, and the output side is the mirror's.
bool raw = false;

void take_terminal() {
  if (tty_fd < 0 || raw) return;
  termios t{};
  if (tcgetattr(tty_fd, &t) != 0) return;
  t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP);
  t.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  raw = detail::set_terminal_modes(tty_fd, t);
}

void choose_default() {
  chosen = true;
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    input_fd = detail::above_std_streams(fd);
    own_tty = input_fd >= 0;
  }
  if (input_fd < 0) input_fd = STDIN_FILENO;
}

void ensure_input() {
  if (!chosen) choose_default();
  if (input_fd >= 0 && tty_fd < 0 && isatty(input_fd) == 1) {
    tty_fd = input_fd;
  }
  take_terminal();
}

// ---- The ring in the BIOS data area ------------------------------------

struct Ring {
  uint16_t start, end;
};

// Where the ring lies: the AT BIOS's words at 0480h and 0482h, when they
// describe a ring in segment 0040h; the PC's place otherwise.
Ring ring() {
  const uint16_t start = peekw(kBda + bda::kKeyBufStart);
  const uint16_t end = peekw(kBda + bda::kKeyBufEnd);
  if (start % 2 == 0 && end % 2 == 0 && start >= 2 && end > start + 2) {
    return {start, end};
  }
  return {bda::kKeyRing, bda::kKeyRingEnd};
}

uint16_t after(uint16_t at, Ring r) {
  at = uint16_t(at + 2);
  return at >= r.end ? r.start : at;
}

// Head and tail, made sound if a program left them outside the ring.
void ends(Ring r, uint16_t& head, uint16_t& tail) {
  head = peekw(kBda + bda::kKeyHead);
  tail = peekw(kBda + bda::kKeyTail);
  const auto inside = [r](uint16_t p) {
    return p >= r.start && p < r.end && (p - r.start) % 2 == 0;
  };
  if (!inside(head) || !inside(tail)) {
    head = tail = r.start;
    pokew(kBda + bda::kKeyHead, head);
    pokew(kBda + bda::kKeyTail, tail);
  }
}

bool ring_put(uint16_t word) {
  const Ring r = ring();
  uint16_t head, tail;
  ends(r, head, tail);
  const uint16_t next = after(tail, r);
  if (next == head) return false;  // full: one word always stays free
  pokew(kBda + tail, word);
  pokew(kBda + bda::kKeyTail, next);
  return true;
}

bool ring_peek(uint16_t& word) {
  const Ring r = ring();
  uint16_t head, tail;
  ends(r, head, tail);
  if (head == tail) return false;
  word = peekw(kBda + head);
  return true;
}

void ring_drop() {
  const Ring r = ring();
  uint16_t head, tail;
  ends(r, head, tail);
  if (head != tail) pokew(kBda + bda::kKeyHead, after(head, r));
}

// ---- Shift and lock states ----------------------------------------------

int16_t seen_caps = -1, seen_num = -1;  // the settings as last looked at

// Caps Lock and Num Lock follow the library's settings whenever the
// program changes them.
uint8_t shift_flags() {
  const int16_t caps = &capslk_sw != nullptr && capslk_sw != 0;
  const int16_t num = &numlk_sw != nullptr && numlk_sw != 0;
  uint8_t f = peekb(kBda + bda::kShiftFlags);
  if (caps != seen_caps || num != seen_num) {
    if (caps != seen_caps) f = uint8_t(caps ? f | kCapsLock : f & ~kCapsLock);
    if (num != seen_num) f = uint8_t(num ? f | kNumLock : f & ~kNumLock);
    seen_caps = caps;
    seen_num = num;
    pokeb(kBda + bda::kShiftFlags, f);
  }
  return f;
}

// A letter key under Caps Lock gives the other case, shifted or not.
uint16_t under_locks(uint16_t word, uint8_t flags) {
  const uint8_t c = uint8_t(word);
  if ((flags & kCapsLock) != 0 &&
      ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
    return uint16_t(word ^ 0x20);
  }
  return word;
}

// ---- Taking the input in ------------------------------------------------

void feed_ring() {
  if (pending.empty()) return;
  const uint8_t flags = shift_flags();
  while (!pending.empty() && ring_put(under_locks(pending.front(), flags))) {
    pending.pop_front();
  }
}

// Decodes what inbuf holds; a sequence that may go on stays, unless
// complete. Returns whether anything came of it.
bool decode(bool complete) {
  bool any = false;
  size_t at = 0;
  while (at < inlen && pending.size() < kMostPending) {
    const detail::TerminalInput t =
        detail::decode_terminal(inbuf + at, inlen - at, complete);
    if (t.kind == detail::TerminalInput::kNeedMore) break;
    at += t.used;
    if (t.kind == detail::TerminalInput::kKey) {
      pending.push_back(t.key);
      any = true;
    } else if (t.kind == detail::TerminalInput::kMouse) {
      detail::mouse_report(t.mouse);
      any = true;
    }
  }
  std::memmove(inbuf, inbuf + at, inlen - at);
  inlen -= at;
  if (at > 0 && inlen > 0) arrived_ns = detail::monotonic_ns();
  return any;
}

// Reads what the input holds now, or waits for it at most wait_ns (-1:
// for ever). False when nothing came.
bool read_input(int64_t wait_ns) {
  if (input_fd < 0 || at_end || inlen == sizeof inbuf) return false;
  pollfd p{input_fd, POLLIN, 0};
  timespec ts{};
  if (wait_ns >= 0) {
    ts.tv_sec = time_t(wait_ns / int64_t(detail::kNsPerSecond));
    ts.tv_nsec = long(wait_ns % int64_t(detail::kNsPerSecond));
  }
  const int ready = ppoll(&p, 1, wait_ns < 0 ? nullptr : &ts, nullptr);
  if (ready <= 0) return false;  // nothing, or a signal came: look again
  if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return false;
  const ssize_t n = ::read(input_fd, inbuf + inlen, sizeof inbuf - inlen);
  if (n > 0) {
    if (inlen == 0) arrived_ns = detail::monotonic_ns();
    inlen += size_t(n);
    return true;
  }
  if (n == 0 || (errno != EINTR && errno != EAGAIN)) at_end = true;
  return false;
}

}  // namespace

namespace detail {

void keyboard_pump(int64_t wait_ns) {
  ensure_input();
  const uint64_t start = monotonic_ns();
  for (;;) {
    feed_ring();
    if (pending.size() < kMostPending) read_input(0);
    const bool any = decode(at_end);
    feed_ring();
    uint16_t word = 0;
    if (any || ring_peek(word) || (at_end && inlen == 0)) return;
    const uint64_t now = monotonic_ns();
    if (inlen > 0 && now >= arrived_ns + kEscWaitNs) {
      // The rest of the sequence did not come: the bytes are what they are.
      decode(true);
      feed_ring();
      return;
    }
    if (pending.size() >= kMostPending) return;
    int64_t left =
        wait_ns < 0 ? -1 : int64_t(start + uint64_t(wait_ns)) - int64_t(now);
    // A poll never waits longer than it asked, not even for the rest of
    // a sequence: a later call finds it.
    if (wait_ns >= 0 && left <= 0) return;
    if (inlen > 0) {
      const int64_t esc_left = int64_t(arrived_ns + kEscWaitNs - now);
      left = left < 0 ? esc_left : std::min(left, esc_left);
    }
    if (left != 0) behind::before_wait();
    const bool read = read_input(left);
    behind::after_wait();
    if (!read && at_end && inlen == 0) return;
  }
}

bool keyboard_peek(uint16_t& word) {
  keyboard_pump(idle_polls >= kBusyPolls ? kIdlePollNs : 0);
  if (ring_peek(word)) {
    idle_polls = 0;
    return true;
  }
  if (idle_polls < kBusyPolls) ++idle_polls;
  if (at_end && pending.empty() && inlen == 0) {
    word = 0x011B;  // the end of the input holds an Esc
    return true;
  }
  return false;
}

uint16_t keyboard_wait() {
  idle_polls = 0;
  show();  // the program waits for what it has just drawn
  for (;;) {
    uint16_t word = 0;
    if (ring_peek(word)) {
      ring_drop();
      return word;
    }
    if (at_end && pending.empty() && inlen == 0) {
      if (end_key_taken) {
        // It asks again after the Esc that ended the input: the program
        // ends as Ctrl-C would end it.
        raise(SIGINT);
      }
      end_key_taken = true;
      return 0x011B;
    }
    keyboard_pump(-1);
  }
}

void keyboard_flush() {
  keyboard_pump(0);
  pending.clear();  // keys that came while the ring was full go too
  uint16_t word;
  while (ring_peek(word)) ring_drop();
}

void keyboard_reset() {
  pokew(kBda + bda::kKeyHead, bda::kKeyRing);
  pokew(kBda + bda::kKeyTail, bda::kKeyRing);
  pokew(kBda + bda::kKeyBufStart, bda::kKeyRing);
  pokew(kBda + bda::kKeyBufEnd, bda::kKeyRingEnd);
  seen_caps = seen_num = -1;
  shift_flags();
  pending.clear();
  end_key_taken = false;
  idle_polls = 0;
}

void keyboard_mouse_reports(bool on) {
  ensure_input();
  if (tty_fd < 0 || bool(want_mouse) == on) return;
  if (on) {
    detail::use_terminal({nullptr, mouse_put_back, mouse_take_again});
    want_mouse = 1;
    mouse_take_again();
  } else {
    mouse_put_back();
    want_mouse = 0;
  }
}

}  // namespace detail

namespace {

// The word function 00h or 01h reports for word, or false for a key that
// only the enhanced keyboard has (the BIOS throws it away).
bool standard_word(uint16_t& word) {
  uint8_t scan = uint8_t(word >> 8), ch = uint8_t(word);
  if (scan == 0xE0) scan = ch == '/' ? 0x35 : 0x1C;  // keypad / and Enter
  if (scan > 0x84) return false;
  if (ch == 0xF0 && scan != 0) return false;
  if (ch == 0xE0 && scan != 0) ch = 0;
  word = uint16_t(scan << 8 | ch);
  return true;
}

// The word function 10h or 11h reports.
uint16_t enhanced_word(uint16_t word) {
  if ((word & 0xFF) == 0xF0 && (word >> 8) != 0) return word & 0xFF00;
  return word;
}

// Function 01h: the first key 00h would report, dropping those before it
// that it would throw away.
bool standard_peek(uint16_t& word) {
  for (;;) {
    if (!detail::keyboard_peek(word)) return false;
    uint16_t w = word;
    if (standard_word(w)) {
      word = w;
      return true;
    }
    ring_drop();
  }
}

}  // namespace

void keyboard_bios(pcregs& r) {
  detail::ensure_on();
  uint16_t word = 0;
  switch (r.ax >> 8) {
    case 0x00:  // wait for a key and take it
      do {
        word = detail::keyboard_wait();
      } while (!standard_word(word));
      r.ax = word;
      break;
    case 0x01:  // is a key there? ZF clear and AX when one is
      r.zero = !standard_peek(word);
      if (!r.zero) r.ax = word;
      break;
    case 0x02:  // shift flags
      r.ax = uint16_t((r.ax & 0xFF00) | shift_flags());
      break;
    case 0x05:  // store a key in the buffer; AL 1 when it is full
      r.ax = uint16_t((r.ax & 0xFF00) | (ring_put(r.cx) ? 0 : 1));
      break;
    case 0x10:  // wait for a key and take it, enhanced keyboard
      r.ax = enhanced_word(detail::keyboard_wait());
      break;
    case 0x11:  // is a key there? enhanced keyboard
      r.zero = !detail::keyboard_peek(word);
      if (!r.zero) r.ax = enhanced_word(word);
      break;
    case 0x12: {  // shift flags, and which shift keys are down
      const uint8_t held = peekb(kBda + bda::kShiftFlags2);
      // 0418h: bit 0 left Ctrl, 1 left Alt, 2 SysReq, 4-7 locks held.
      const uint8_t ah = uint8_t((held & 0x73) | (held & 0x04) << 5);
      r.ax = uint16_t(ah << 8 | shift_flags());
      break;
    }
    default:  // other functions change nothing
      break;
  }
}

void set_keyboard(int fd) {
  detail::ensure_on();
  if (tty_fd >= 0) {
    mouse_put_back();
    if (raw) detail::restore_terminal_modes();
  }
  if (own_tty && input_fd >= 0 && input_fd != fd) ::close(input_fd);
  chosen = true;
  own_tty = false;
  input_fd = fd < 0 ? -1 : fd;
  tty_fd = -1;
  raw = false;
  want_mouse = 0;
  at_end = input_fd < 0;
  end_key_taken = false;
  inlen = 0;
  pending.clear();
}

}  // namespace pcemu
