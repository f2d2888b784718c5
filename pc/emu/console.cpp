// console.cpp - the terminal that mirrors the active page.
//
// The terminal plays the part of the PC's screen. The video BIOS notes
// what it touched; at the end of each library call (pc_show) the console
// looks at those cells only, and sends, in one write, the ones the
// terminal does not already show, which a shadow of the terminal tells.
// Nothing touched costs a few tests of flags. So a program that merely
// moves the cursor leaves the user's terminal alone, while clearing an
// already blank screen still clears the terminal (its contents start out
// unknown). Touches pile up until a sync draws them, so a sync in the
// middle of a call (a hook that makes a library call of its own) loses
// nothing of the call around it.
//
// Whatever the terminal does (gone, hung up, a reader that went away), the
// program carries on: write errors are dropped and the shadow forgotten.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace pcemu {
namespace {

// Rows and columns beyond these are never drawn: the BIOS counts both in
// a byte.
constexpr int kMaxDim = 256;
constexpr int kDefaultRows = 25, kDefaultCols = 80;

int console_fd = -1;
bool chosen = false;     // set_console decided; the default no longer applies
bool tty_tried = false;  // /dev/tty is opened once per process, and kept
int tty_fd = -1;
bool drew = false;   // attributes were set on the current console
pid_t drew_pid = 0;  // by this process: a forked child leaves them alone
bool exit_hook = false;
ConsoleStats stats;  // writes to the terminal, for benchmarks

// Touched since the last sync: bytes of text memory (a bit each, between
// touched_lo and touched_hi), everything, the cursor.
std::array<uint64_t, kTextMemSize / 64> touched;
uint32_t touched_lo = kTextMemSize, touched_hi = 0;
bool touched_all = false;
bool cursor_touched = false;

// What the terminal shows at each position: 0 for unknown, else kKnown
// with the attribute in bits 8-15 and the character in bits 0-7.
constexpr uint32_t kKnown = 0x10000;
std::array<uint32_t, kMaxDim * kMaxDim> shadow;

// Where the terminal's cursor stands and which attribute it has set, as
// far as the mirror knows. When the program's standard output or error is
// the same terminal, its own output may have moved the cursor or (through
// escapes of its own) set colours, so then each update starts from
// nothing known.
struct Pen {
  int row = -1, col = -1;  // -1: unknown
  bool wrap = false;       // a glyph went into the last column
  int attr = -1;           // -1: unknown, or not a PC attribute
};
Pen pen;

void forget_pen() { pen = {}; }

bool touched_byte(uint32_t i) { return touched[i / 64] >> (i % 64) & 1; }

void forget_touches() {
  if (touched_lo < touched_hi) {
    std::fill(touched.begin() + touched_lo / 64,
              touched.begin() + (touched_hi + 63) / 64, 0);
  }
  touched_lo = kTextMemSize;
  touched_hi = 0;
  touched_all = false;
  cursor_touched = false;
}

// Nothing known since the last forget: the shadow is all 0 already, and
// its pages need not even be touched (a run without a terminal never is).
bool shadow_known = false;

void forget_shadow() {
  if (!shadow_known) return;
  shadow.fill(0);
  shadow_known = false;
}

bool anything_touched() {
  return touched_all || cursor_touched || touched_lo < touched_hi;
}

bool is_touched(int32_t off) {
  if (touched_all) return true;
  const uint32_t o = uint32_t(off);
  if (o + 2 <= touched_lo || o >= touched_hi) return false;
  return touched_byte(o) || touched_byte(o + 1);
}

// ---- Building the bytes -------------------------------------------------

void put_number(std::string& out, int n) { out += std::to_string(n); }

void put_cup(std::string& out, int row, int col) {
  out += "\x1b[";
  put_number(out, row + 1);
  out += ';';
  put_number(out, col + 1);
  out += 'H';
}

// PC colour numbers run blue-green-red from bit 0; ANSI ones red-green-blue.
int ansi_colour(int pc) { return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2; }

bool truecolour() {
  const char* c = std::getenv("COLORTERM");
  return c != nullptr &&
         (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0);
}

// A full reset-and-set, so that nothing of the previous attribute stays.
void put_sgr(std::string& out, uint8_t attr, bool brown) {
  const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
  out += "\x1b[0;";
  if (attr & 0x80) out += "5;";
  // Colour 6 is brown, which ANSI yellow is not; 14 is the PC's yellow.
  if (fg == 6 && brown) {
    out += "38;2;170;85;0";
  } else {
    put_number(out, (fg < 8 ? 30 : 90) + ansi_colour(fg & 7));
  }
  out += ';';
  if (bg == 6 && brown) {
    out += "48;2;170;85;0";
  } else {
    put_number(out, 40 + ansi_colour(bg));
  }
  out += 'm';
}

void put_glyph(std::string& out, uint8_t ch) {
  const char16_t u = detail::cp437_glyph(ch);
  if (u < 0x80) {
    out += char(u);
  } else if (u < 0x800) {
    out += char(0xC0 | u >> 6);
    out += char(0x80 | (u & 0x3F));
  } else {
    out += char(0xE0 | u >> 12);
    out += char(0x80 | (u >> 6 & 0x3F));
    out += char(0x80 | (u & 0x3F));
  }
}

// ---- Writing ------------------------------------------------------------

struct TermSize {
  int rows, cols;
};

TermSize terminal_size() {
  winsize ws{};
  if (ioctl(console_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    return {std::min<int>(ws.ws_row, kMaxDim),
            std::min<int>(ws.ws_col, kMaxDim)};
  }
  return {kDefaultRows, kDefaultCols};
}

// What the terminal was last drawn for; a change of any of these redraws
// it whole, since the terminal may hold cells the new screen lacks.
struct Geometry {
  int mode = -1, rows = 0, cols = 0, term_rows = 0, term_cols = 0;
  bool operator==(const Geometry&) const = default;
};
Geometry drawn_for;

uint32_t shown(uint16_t cell) {
  // 00h shows as a blank; keep the shadow in what the terminal shows.
  const uint8_t ch = uint8_t(cell) == 0 ? ' ' : uint8_t(cell);
  return kKnown | (cell & 0xFF00u) | ch;
}

// A cell that shows something: a glyph, or a background other than black.
bool visible(uint32_t s) {
  if ((s & kKnown) == 0) return false;
  const uint8_t ch = uint8_t(s), attr = uint8_t(s >> 8);
  return (ch != ' ' && ch != 0xFF) || (attr & 0x70) != 0;
}

// The bytes that leave the terminal as a shell expects it: attributes
// reset, cursor visible, and the cursor on the line below the lowest row
// the mirror drew something on (a screen of blanks leaves it where the
// program's own output put it). Built without allocating, as a signal
// handler needs it too; buf holds kRestoreMax bytes.
constexpr size_t kRestoreMax = 40;

void put_decimal(char* buf, size_t& n, int v) {
  char digits[8];
  int k = 0;
  do {
    digits[k++] = char('0' + v % 10);
    v /= 10;
  } while (v > 0 && k < 8);
  while (k > 0) buf[n++] = digits[--k];
}

size_t restore_bytes(char* buf) {
  const TermSize term = terminal_size();
  int lowest = -1;
  for (int r = 0; r < term.rows; ++r) {
    for (int c = 0; c < term.cols; ++c) {
      if (visible(shadow[size_t(r * kMaxDim + c)])) {
        lowest = r;
        break;
      }
    }
  }
  static const char kReset[] = "\x1b[0m\x1b[?25h";
  size_t n = sizeof kReset - 1;
  std::memcpy(buf, kReset, n);
  if (lowest >= 0) {
    // Below the bottom line, the bottom line scrolls up by one.
    const bool scroll = lowest + 1 >= term.rows;
    buf[n++] = '\x1b';
    buf[n++] = '[';
    put_decimal(buf, n, scroll ? term.rows : lowest + 2);
    buf[n++] = ';';
    buf[n++] = '1';
    buf[n++] = 'H';
    if (scroll) {
      buf[n++] = '\r';
      buf[n++] = '\n';
    }
  }
  return n;
}

// When the program ends, normally or by exit().
void restore_terminal() {
  if (console_fd < 0 || !drew || drew_pid != getpid()) return;
  detail::console_sync();
  char buf[kRestoreMax];
  detail::write_all(console_fd, buf, restore_bytes(buf));
  drew = false;
  forget_shadow();
  forget_pen();
}

// When a signal ends the program: the terminal is put right. Only calls
// that are safe in a signal handler. Every signal is blocked meanwhile, so
// a console on a pipe whose reader went away does not turn the death into
// one by SIGPIPE.
void restore_before_death() {
  const int saved_errno = errno;
  if (console_fd >= 0 && drew && drew_pid == getpid()) {
    // A terminal whose output is stopped (^S) must not hold the death up:
    // the description of /dev/tty is our own, so it may stop blocking.
    if (console_fd == tty_fd) {
      const int fl = fcntl(console_fd, F_GETFL);
      if (fl >= 0) fcntl(console_fd, F_SETFL, fl | O_NONBLOCK);
    }
    char buf[kRestoreMax];
    const size_t n = restore_bytes(buf);
    if (write(console_fd, buf, n) < 0) {
      // Nothing more to be done for the terminal.
    }
  }
  errno = saved_errno;
}

// Once the terminal has colours of ours: at exit, and on the signals that
// end a program, unless the program handles them.
void arm_restore() {
  if (exit_hook) return;
  exit_hook = true;
  std::atexit(restore_terminal);
  detail::at_fatal_signal(restore_before_death);
}

void emit(const std::string& out, bool set_attributes) {
  const int saved_errno = errno;
  ++stats.writes;
  stats.bytes += out.size();
  if (detail::write_all(console_fd, out.data(), out.size())) {
    if (set_attributes && (!drew || drew_pid != getpid())) {
      drew = true;
      drew_pid = getpid();
      arm_restore();
    }
  } else {
    // What reached the terminal is uncertain now.
    forget_shadow();
    forget_pen();
    drawn_for = {};
  }
  errno = saved_errno;
}

// The typical clear screen: the whole page blank in one attribute and all
// of it touched. Returns the attribute, or -1.
int page_cleared(uint8_t page, int rows, int cols) {
  int attr = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int32_t off = detail::cell_offset(page, r, c);
      if (off < 0 || !is_touched(off)) return -1;
      const uint16_t v = cell(page, r, c);
      const uint8_t ch = uint8_t(v);
      if (ch != ' ' && ch != 0) return -1;
      if (attr < 0) attr = v >> 8;
      if (attr != v >> 8) return -1;
    }
  }
  return attr;
}

// Whether fd is the console's terminal (or, for the controlling terminal,
// any terminal: /dev/tty names no device of its own).
bool is_console(int fd) {
  if (console_fd == tty_fd) return isatty(fd) == 1;
  struct stat a {
  }, b{};
  if (fstat(fd, &a) != 0 || fstat(console_fd, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves the terminal's cursor to (row, col) in as few bytes as it takes.
void move_to(std::string& out, int row, int col) {
  const bool known = pen.row >= 0;
  if (known && !pen.wrap && pen.row == row && pen.col == col) return;
  if (known && col == 0 && row == pen.row) {
    out += '\r';
  } else if (known && col == 0 && row == pen.row + 1) {
    out += "\r\n";  // never at the bottom line: row is on the terminal
  } else if (known && !pen.wrap && row == pen.row && col == pen.col - 1) {
    out += '\b';
  } else {
    put_cup(out, row, col);
  }
  pen.row = row;
  pen.col = col;
  pen.wrap = false;
}

// The terminal's cursor after a glyph at (row, col), on a terminal of
// term_cols columns: in the last column a glyph leaves it there, with the
// wrap pending.
void after_glyph(int row, int col, int term_cols) {
  pen.row = row;
  pen.wrap = col + 1 >= term_cols;
  pen.col = pen.wrap ? col : col + 1;
}

void set_attr(std::string& out, uint8_t attr, bool brown) {
  if (pen.attr == attr) return;
  put_sgr(out, attr, brown);
  pen.attr = attr;
}

// Draws the touched cells of rows [first, last] that the terminal does not
// show yet, a run per stretch of changed cells, setting the attribute only
// where it changes. A short gap between two stretches is sent again rather
// than jumped with a cursor move, when that is shorter: plain ASCII in the
// attribute already set. Returns whether glyphs went out.
bool draw_cells(std::string& out, uint8_t page, int first, int last, int vcols,
                int term_cols, bool brown) {
  bool moved = false;
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < vcols; ++c) {
      const int32_t off = detail::cell_offset(page, r, c);
      if (off < 0 || !is_touched(off)) continue;
      const uint16_t v = cell(page, r, c);
      uint32_t& s = shadow[size_t(r * kMaxDim + c)];
      if (s == shown(v)) continue;
      shadow_known = true;
      if (pen.row == r && !pen.wrap && pen.col < c) {
        const int at = pen.col;
        std::string move;
        put_cup(move, r, c);
        bool bridge = c - at < int(move.size());
        for (int g = at; bridge && g < c; ++g) {
          const uint16_t gv = cell(page, r, g);
          bridge =
              gv >> 8 == pen.attr && detail::cp437_glyph(uint8_t(gv)) < 0x80;
        }
        for (int g = at; bridge && g < c; ++g) {
          const uint16_t gv = cell(page, r, g);
          put_glyph(out, uint8_t(gv));
          shadow[size_t(r * kMaxDim + g)] = shown(gv);
          pen.col = g + 1;
        }
      }
      move_to(out, r, c);
      set_attr(out, uint8_t(v >> 8), brown);
      put_glyph(out, uint8_t(v));
      after_glyph(r, c, term_cols);
      s = shown(v);
      moved = true;
    }
  }
  return moved;
}

// The rows of page that the touched bytes of text memory fall in.
void touched_rows(uint8_t page, int rows, int cols, int& first, int& last) {
  first = 0;
  last = rows - 1;
  if (touched_all || cols <= 0) return;
  const int32_t start = detail::cell_offset(page, 0, 0);
  if (start < 0) return;
  const int64_t row_bytes = int64_t{cols} * 2;
  const int64_t lo = int64_t{touched_lo} - start;
  const int64_t hi = int64_t{touched_hi} - 1 - start;
  first = int(std::clamp<int64_t>(lo / row_bytes, 0, rows - 1));
  last = hi < 0 ? -1 : int(std::clamp<int64_t>(hi / row_bytes, 0, rows - 1));
}

void draw() {
  const uint8_t page = active_page();
  const Cursor at = cursor(page);
  const int rows = std::min(pcemu::rows(), kMaxDim);
  const int cols = std::min(columns(), kMaxDim);
  const TermSize term = terminal_size();
  const int vrows = std::min(rows, term.rows),
            vcols = std::min(cols, term.cols);
  const bool brown = truecolour();
  if (is_console(STDOUT_FILENO) || is_console(STDERR_FILENO)) forget_pen();

  std::string out;
  bool moved = false;  // glyphs went out: the terminal's cursor moved

  const Geometry now{video_mode(), rows, cols, term.rows, term.cols};
  if (drawn_for.mode < 0) {
    // What the terminal showed before is not ours to wipe.
    drawn_for = now;
  } else if (!(now == drawn_for)) {
    // Another mode, row count or terminal size: everything is drawn again,
    // on a terminal cleared to its own colours.
    drawn_for = now;
    forget_shadow();
    forget_pen();
    touched_all = true;
    if (page_cleared(page, rows, cols) < 0) out += "\x1b[0m\x1b[2J";
  }

  const bool cells = touched_all || touched_lo < touched_hi;
  const int cleared = cells ? page_cleared(page, rows, cols) : -1;
  if (cleared >= 0) {
    // Clearing the whole terminal, not just the mirrored part, leaves all
    // of it in the page's colours, however large it is. The cursor stays.
    set_attr(out, uint8_t(cleared), brown);
    out += "\x1b[2J";
    shadow.fill(shown(uint16_t(cleared << 8 | ' ')));
    shadow_known = true;
  } else if (cells) {
    int first = 0, last = 0;
    touched_rows(page, rows, cols, first, last);
    moved = draw_cells(out, page, first, std::min(last, vrows - 1), vcols,
                       term.cols, brown);
  }

  if ((moved || cursor_touched || touched_all) && vrows > 0 && vcols > 0) {
    // A cursor beyond the mirrored area stands at its edge; one in the
    // last column with a wrap pending is there already.
    const int row = std::min<int>(at.row, vrows - 1);
    const int col = std::min<int>(at.col, vcols - 1);
    if (!(pen.wrap && pen.row == row && pen.col == col)) move_to(out, row, col);
  }
  if (!out.empty()) emit(out, pen.attr >= 0);
}

// Out of line, so that a call that touched nothing costs only the test.
[[gnu::noinline]] void sync_touched() {
  if (console_fd >= 0 && active_page() < 8) draw();
  forget_touches();
}

}  // namespace

namespace detail {

void console_reset() {
  if (!chosen && !tty_tried) {
    tty_tried = true;
    tty_fd =
        above_std_streams(open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
    console_fd = tty_fd;
  }
  forget_shadow();
  forget_pen();
  drawn_for = {};
  forget_touches();
}

void console_touch(uint32_t text_offset, uint32_t length) {
  // With the mirror off nothing is drawn, so nothing needs remembering.
  if (console_fd < 0 || text_offset >= kTextMemSize || length == 0) return;
  const uint32_t end =
      std::min<uint64_t>(uint64_t{text_offset} + length, kTextMemSize);
  for (uint32_t i = text_offset; i < end; ++i) {
    touched[i / 64] |= uint64_t{1} << (i % 64);
  }
  touched_lo = std::min(touched_lo, text_offset);
  touched_hi = std::max(touched_hi, end);
}

void console_touch_cursor() { cursor_touched = true; }

void console_touch_all() { touched_all = true; }

void console_sync() {
  if (anything_touched()) sync_touched();
}

}  // namespace detail

void set_console(int fd) {
  // A terminal of our own that we coloured gets its attributes back.
  if (console_fd >= 0 && console_fd == tty_fd && fd != tty_fd) {
    restore_terminal();
  }
  chosen = true;
  console_fd = fd < 0 ? -1 : fd;
  drew = false;
  drawn_for = {};
  forget_pen();
  stats = {};
  forget_shadow();
  forget_touches();
}

ConsoleStats console_stats() { return stats; }

}  // namespace pcemu
