// console.cpp - the terminal that mirrors the active page.
//
// The terminal plays the part of the PC's screen. The video BIOS notes
// what it touched; at the end of each library call (pc_show) it hands the
// console a read-only view of the screen, and the console looks at the
// touched cells only and sends, in one write, the ones the terminal does
// not already show, which a shadow of the terminal tells. Nothing touched
// costs a few tests of flags. So a program that merely moves the cursor
// leaves the user's terminal alone, while clearing an already blank screen
// still clears the terminal (its contents start out unknown). Touches pile
// up until a sync draws them, so a sync in the middle of a call (a hook
// that makes a library call of its own) loses nothing of the call around
// it.
//
// The terminal's conventions: nothing at all is written when TERM is unset
// or "dumb"; with NO_COLOR set, attributes show as bold (intensity), blink
// and reverse video (a background) instead of colours; glyphs go out in
// UTF-8 when the locale's charset is UTF-8, else as ASCII stand-ins. The
// terminal's size, kind and colours are read once, and again after a
// resize (SIGWINCH) or a set_console().
//
// Whatever the terminal does (gone, hung up, a reader that went away), the
// program carries on: write errors are dropped and the shadow forgotten.
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "internal.h"
#include "terminal.h"

namespace pcemu {
namespace {

using detail::ScreenView;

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
bool armed = false;  // registered as a user of the terminal
ConsoleStats stats;  // writes to the terminal, for benchmarks

// The screen the video BIOS handed over last; its memory stays put.
const uint8_t* screen_memory = nullptr;

// What the console knows of the terminal, read at the first update after
// set_console() and after each resize.
struct Terminal {
  bool measured = false;
  int rows = kDefaultRows, cols = kDefaultCols;
  bool utf8 = true;
  bool colour = true;   // false under NO_COLOR
  bool brown = false;   // brown as a 24-bit colour (COLORTERM)
  bool shared = false;  // the program's standard output or error is on it
};
Terminal term;

// Touched since the last sync: bytes of text memory (a bit each, between
// touched_lo and touched_hi), everything, the cursor.
std::array<uint64_t, kTextMemSize / 64> touched;
uint32_t touched_lo = kTextMemSize, touched_hi = 0;
bool touched_all = false;
bool cursor_touched = false;

// What the terminal shows at each position: 0 for unknown, else kKnown
// with the style (see style()) in bits 8-15 and the character in bits 0-7.
constexpr uint32_t kKnown = 0x10000;
std::array<uint32_t, kMaxDim * kMaxDim> shadow;

// Where the terminal's cursor stands and which style it has set, as far
// as the mirror knows. When the program's standard output or error is the
// same terminal, its own output may have moved the cursor or (through
// escapes of its own) set colours, so then each update starts from
// nothing known.
struct Pen {
  int row = -1, col = -1;  // -1: unknown
  bool wrap = false;       // a glyph went into the last column
  int attr = -1;           // -1: unknown, or not a PC attribute
};
Pen pen;

// One update at a time: the main path and the SIGCONT handler, which may
// run on another thread, both take this before they draw. A redraw that
// finds it taken is left to the update under way.
std::atomic<bool> drawing{false};
std::atomic<bool> redraw_wanted{false};
// The terminal was put back for a stop: what it shows and its pen are
// unknown.
std::atomic<bool> put_back_for_stop{false};

void forget_pen() { pen = {}; }

bool touched_byte(uint32_t i) { return touched[i / 64] >> (i % 64) & 1; }

void forget_touches() {
  detail::console_touched = false;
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

// ---- The terminal ---------------------------------------------------------

// TERM names a terminal that takes escape sequences.
bool term_draws() {
  const char* t = std::getenv("TERM");
  return t != nullptr && *t != 0 && std::strcmp(t, "dumb") != 0;
}

// Whether the charset is UTF-8: the locale's, once the program has chosen
// one with setlocale(); before that (the C locale) the environment's, as
// setlocale(LC_CTYPE, "") would choose it.
bool utf8_charset() {
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  if (now != nullptr && std::strcmp(now, "C") != 0 &&
      std::strcmp(now, "POSIX") != 0) {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == 0) continue;
    const char* dot = std::strchr(v, '.');
    if (dot == nullptr) return false;
    const char* set = dot + 1;
    return strncasecmp(set, "UTF-8", 5) == 0 ||
           strncasecmp(set, "utf8", 4) == 0;
  }
  return false;
}

// The terminal's size; 80x25 when it cannot tell (a pipe, a file). Safe
// in a signal handler.
void read_size() {
  winsize ws{};
  if (ioctl(console_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 &&
      ws.ws_col > 0) {
    term.rows = std::min<int>(ws.ws_row, kMaxDim);
    term.cols = std::min<int>(ws.ws_col, kMaxDim);
  } else {
    term.rows = kDefaultRows;
    term.cols = kDefaultCols;
  }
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

void measure() {
  detail::console_resizes_seen =
      detail::terminal_resizes.load(std::memory_order_relaxed);
  read_size();
  term.utf8 = utf8_charset();
  const char* no_color = std::getenv("NO_COLOR");
  term.colour = no_color == nullptr || *no_color == 0;
  const char* c = std::getenv("COLORTERM");
  term.brown = c != nullptr && (std::strcmp(c, "truecolor") == 0 ||
                                std::strcmp(c, "24bit") == 0);
  term.shared = is_console(STDOUT_FILENO) || is_console(STDERR_FILENO);
  term.measured = true;
}

bool resized() {
  return detail::terminal_resizes.load(std::memory_order_relaxed) !=
         detail::console_resizes_seen;
}

// ---- Building the bytes -------------------------------------------------

void emit(const char* data, size_t n, bool set_attributes);

// The bytes of one update. Outside a signal handler the buffer grows as
// needed, so that the update goes out in one write; in a handler it may
// not allocate, so when full it writes what it holds and goes on.
class Out {
 public:
  void put(char c) {
    if (n_ == cap_) make_room(1);
    data_[n_++] = c;
  }
  void put(const char* s, size_t k) {
    if (cap_ - n_ < k) make_room(k);
    std::memcpy(data_ + n_, s, k);
    n_ += k;
  }
  void put_number(int v) {
    char digits[12];
    int k = 0;
    do {
      digits[k++] = char('0' + v % 10);
      v /= 10;
    } while (v > 0);
    while (k > 0) put(digits[--k]);
  }
  bool empty() const { return n_ == 0; }
  // Writes what is held and empties the buffer.
  void send(bool set_attributes) {
    if (n_ > 0) emit(data_, n_, set_attributes);
    n_ = 0;
  }
  bool in_handler = false;

 private:
  void make_room(size_t k) {
    if (!in_handler) {
      const size_t want = std::max({cap_ * 2, n_ + k, size_t{4096}});
      if (char* p = static_cast<char*>(std::realloc(data_, want))) {
        data_ = p;
        cap_ = want;
        return;
      }
    }
    send(false);  // no room to grow: this part goes out now
  }

  char* data_ = nullptr;
  size_t n_ = 0, cap_ = 0;
};
Out out;

void put_literal(const char* s) { out.put(s, std::strlen(s)); }

void put_cup(int row, int col) {
  put_literal("\x1b[");
  out.put_number(row + 1);
  out.put(';');
  out.put_number(col + 1);
  out.put('H');
}

int digits(int v) { return v < 10 ? 1 : v < 100 ? 2 : 3; }

// The bytes of a cursor move to (row, col) by put_cup.
int cup_size(int row, int col) { return 4 + digits(row + 1) + digits(col + 1); }

// PC colour numbers run blue-green-red from bit 0; ANSI ones red-green-blue.
int ansi_colour(int pc) { return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2; }

// The attribute as the terminal shows it: all of it in colour; under
// NO_COLOR what is left, intensity (bit 3), blink (bit 7) and whether the
// cell has a background (bits 4-6, all set then).
uint8_t style(uint8_t attr) {
  if (term.colour) return attr;
  return uint8_t((attr & 0x88) | ((attr & 0x70) != 0 ? 0x70 : 0));
}

// The style of a cell. The ASCII stand-ins of the control glyphs (01h-1Fh,
// 7Fh) are letters and signs that text has too: they show with their
// colours swapped, so that CR LF is never mistaken for "!#".
uint8_t cell_style(uint16_t cell) {
  const uint8_t ch = uint8_t(cell), attr = uint8_t(cell >> 8);
  if (term.utf8 || ch == 0 || (ch >= 0x20 && ch != 0x7F)) return style(attr);
  return style(
      uint8_t((attr & 0x80) | (attr & 0x07) << 4 | (attr >> 4 & 0x07)));
}

// A full reset-and-set, so that nothing of the previous style stays.
void put_sgr(uint8_t s) {
  put_literal("\x1b[0");
  if (!term.colour) {
    if (s & 0x08) put_literal(";1");
    if (s & 0x80) put_literal(";5");
    if (s & 0x70) put_literal(";7");
    out.put('m');
    return;
  }
  const int fg = s & 0x0F, bg = (s >> 4) & 0x07;
  out.put(';');
  if (s & 0x80) put_literal("5;");
  // Colour 6 is brown, which ANSI yellow is not; 14 is the PC's yellow.
  if (fg == 6 && term.brown) {
    put_literal("38;2;170;85;0");
  } else {
    out.put_number((fg < 8 ? 30 : 90) + ansi_colour(fg & 7));
  }
  out.put(';');
  if (bg == 6 && term.brown) {
    put_literal("48;2;170;85;0");
  } else {
    out.put_number(40 + ansi_colour(bg));
  }
  out.put('m');
}

// Whether an erase of the terminal in style s shows blanks in s: an erase
// fills with the background colour, but never with reverse video.
bool erase_shows(uint8_t s) { return term.colour || (s & 0x70) == 0; }

bool one_byte_glyph(uint8_t ch) {
  return !term.utf8 || detail::cp437_glyph(ch) < 0x80;
}

void put_glyph(uint8_t ch) {
  if (!term.utf8) {
    out.put(detail::cp437_ascii(ch));
    return;
  }
  const char16_t u = detail::cp437_glyph(ch);
  if (u < 0x80) {
    out.put(char(u));
  } else if (u < 0x800) {
    out.put(char(0xC0 | u >> 6));
    out.put(char(0x80 | (u & 0x3F)));
  } else {
    out.put(char(0xE0 | u >> 12));
    out.put(char(0x80 | (u >> 6 & 0x3F)));
    out.put(char(0x80 | (u & 0x3F)));
  }
}

// ---- Writing ------------------------------------------------------------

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
  return kKnown | uint32_t(cell_style(cell)) << 8 | ch;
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

bool ours() { return console_fd >= 0 && drew && drew_pid == getpid(); }

void sync_touched(const ScreenView& screen);

// When the program ends, normally or by exit(): what is still touched is
// drawn, then the terminal put right.
void restore_terminal() {
  if (!ours()) return;
  if (screen_memory != nullptr && anything_touched()) {
    sync_touched(ScreenView(screen_memory));
  }
  char buf[kRestoreMax];
  detail::write_all(console_fd, buf, restore_bytes(buf));
  drew = false;
  forget_shadow();
  forget_pen();
}

// Before a stop, and when a signal ends the program: the terminal is put
// right, with calls that are safe in a signal handler. A terminal whose
// output is stopped (^S) must not hold the stop or the death up: the
// description of /dev/tty is our own, so it may stop blocking meanwhile.
void put_back() {
  const int saved_errno = errno;
  if (ours()) {
    const int fl = console_fd == tty_fd ? fcntl(console_fd, F_GETFL) : -1;
    if (fl >= 0) fcntl(console_fd, F_SETFL, fl | O_NONBLOCK);
    char buf[kRestoreMax];
    const size_t n = restore_bytes(buf);
    if (write(console_fd, buf, n) < 0) {
      // Nothing more to be done for the terminal.
    }
    if (fl >= 0) fcntl(console_fd, F_SETFL, fl);
    put_back_for_stop.store(true, std::memory_order_relaxed);
  }
  errno = saved_errno;
}

void redraw_whole(bool in_handler);

// After a stop: the shell has used the terminal meanwhile, so all of it
// is drawn again, now.
void take_again() {
  const int saved_errno = errno;
  redraw_whole(true);
  errno = saved_errno;
}

// Once the terminal has colours of ours: put right at the end, and around
// a stop. A resize before the handler was there is caught up on.
void arm() {
  if (armed) return;
  armed = true;
  detail::use_terminal({restore_terminal, put_back, take_again});
  const int rows = term.rows, cols = term.cols;
  read_size();
  if (rows != term.rows || cols != term.cols) {
    touched_all = true;
    detail::console_touched = true;
  }
}

void emit(const char* data, size_t n, bool set_attributes) {
  const int saved_errno = errno;
  ++stats.writes;
  stats.bytes += n;
  if (detail::write_all(console_fd, data, n)) {
    if (set_attributes && (!drew || drew_pid != getpid())) {
      drew = true;
      drew_pid = getpid();
      if (!out.in_handler) arm();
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
// of it touched, in a style that an erase shows. Returns the attribute, or
// -1.
int page_cleared(const ScreenView& screen, uint8_t page, int rows, int cols) {
  int attr = -1;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const int32_t off = screen.offset(page, r, c);
      if (off < 0 || !is_touched(off)) return -1;
      const uint16_t v = screen.cell(page, r, c);
      const uint8_t ch = uint8_t(v);
      if (ch != ' ' && ch != 0) return -1;
      if (attr < 0) attr = v >> 8;
      if (attr != v >> 8) return -1;
    }
  }
  return attr >= 0 && erase_shows(style(uint8_t(attr))) ? attr : -1;
}

// Moves the terminal's cursor to (row, col) in as few bytes as it takes.
void move_to(int row, int col) {
  const bool known = pen.row >= 0;
  if (known && !pen.wrap && pen.row == row && pen.col == col) return;
  if (known && col == 0 && row == pen.row) {
    out.put('\r');
  } else if (known && col == 0 && row == pen.row + 1) {
    out.put("\r\n", 2);  // never at the bottom line: row is on the terminal
  } else if (known && !pen.wrap && row == pen.row && col == pen.col - 1) {
    out.put('\b');
  } else {
    put_cup(row, col);
  }
  pen.row = row;
  pen.col = col;
  pen.wrap = false;
}

// The terminal's cursor after a glyph at (row, col): in the last column a
// glyph leaves it there, with the wrap pending.
void after_glyph(int row, int col) {
  pen.row = row;
  pen.wrap = col + 1 >= term.cols;
  pen.col = pen.wrap ? col : col + 1;
}

void set_style(uint8_t s) {
  if (pen.attr == s) return;
  put_sgr(s);
  pen.attr = s;
}

// Draws the touched cells of rows [first, last] that the terminal does not
// show yet, a run per stretch of changed cells, setting the style only
// where it changes. A short gap between two stretches is sent again rather
// than jumped with a cursor move, when that is shorter: one-byte glyphs in
// the style already set. Returns whether glyphs went out.
bool draw_cells(const ScreenView& screen, uint8_t page, int first, int last,
                int vcols) {
  bool moved = false;
  for (int r = first; r <= last; ++r) {
    for (int c = 0; c < vcols; ++c) {
      const int32_t off = screen.offset(page, r, c);
      if (off < 0 || !is_touched(off)) continue;
      const uint16_t v = screen.cell(page, r, c);
      uint32_t& s = shadow[size_t(r * kMaxDim + c)];
      if (s == shown(v)) continue;
      shadow_known = true;
      if (pen.row == r && !pen.wrap && pen.col < c) {
        const int at = pen.col;
        bool bridge = c - at < cup_size(r, c);
        for (int g = at; bridge && g < c; ++g) {
          const uint16_t gv = screen.cell(page, r, g);
          bridge = cell_style(gv) == pen.attr && one_byte_glyph(uint8_t(gv));
        }
        for (int g = at; bridge && g < c; ++g) {
          const uint16_t gv = screen.cell(page, r, g);
          put_glyph(uint8_t(gv));
          shadow[size_t(r * kMaxDim + g)] = shown(gv);
          pen.col = g + 1;
        }
      }
      move_to(r, c);
      set_style(cell_style(v));
      put_glyph(uint8_t(v));
      after_glyph(r, c);
      s = shown(v);
      moved = true;
    }
  }
  return moved;
}

// The rows of page that the touched bytes of text memory fall in.
void touched_rows(const ScreenView& screen, uint8_t page, int rows, int cols,
                  int& first, int& last) {
  first = 0;
  last = rows - 1;
  if (touched_all || cols <= 0) return;
  const int32_t start = screen.offset(page, 0, 0);
  if (start < 0) return;
  const int64_t row_bytes = int64_t{cols} * 2;
  const int64_t lo = int64_t{touched_lo} - start;
  const int64_t hi = int64_t{touched_hi} - 1 - start;
  first = int(std::clamp<int64_t>(lo / row_bytes, 0, rows - 1));
  last = hi < 0 ? -1 : int(std::clamp<int64_t>(hi / row_bytes, 0, rows - 1));
}

void draw(const ScreenView& screen) {
  if (!term.measured || resized()) {
    if (out.in_handler) {
      read_size();
    } else {
      measure();
    }
  }
  const uint8_t page = screen.page();
  const Cursor at = screen.cursor(page);
  const int rows = std::min(screen.rows(), kMaxDim);
  const int cols = std::min<int>(screen.columns(), kMaxDim);
  const int vrows = std::min(rows, term.rows),
            vcols = std::min(cols, term.cols);
  if (term.shared) forget_pen();
  if (put_back_for_stop.exchange(false, std::memory_order_relaxed)) {
    forget_pen();
    drawn_for.term_rows = -1;  // redrawn whole below
  }

  bool moved = false;  // glyphs went out: the terminal's cursor moved

  const Geometry now{screen.mode(), rows, cols, term.rows, term.cols};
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
    if (page_cleared(screen, page, rows, cols) < 0) {
      put_literal("\x1b[0m\x1b[2J");
    }
  }

  const bool cells = touched_all || touched_lo < touched_hi;
  const int cleared = cells ? page_cleared(screen, page, rows, cols) : -1;
  if (cleared >= 0) {
    // Clearing the whole terminal, not just the mirrored part, leaves all
    // of it in the page's colours, however large it is. The cursor stays.
    set_style(style(uint8_t(cleared)));
    put_literal("\x1b[2J");
    shadow.fill(shown(uint16_t(cleared << 8 | ' ')));
    shadow_known = true;
  } else if (cells) {
    int first = 0, last = 0;
    touched_rows(screen, page, rows, cols, first, last);
    moved = draw_cells(screen, page, first, std::min(last, vrows - 1), vcols);
  }

  if ((moved || cursor_touched || touched_all) && vrows > 0 && vcols > 0) {
    // A cursor beyond the mirrored area stands at its edge; one in the
    // last column with a wrap pending is there already.
    const int row = std::min<int>(at.row, vrows - 1);
    const int col = std::min<int>(at.col, vcols - 1);
    if (!(pen.wrap && pen.row == row && pen.col == col)) move_to(row, col);
  }
  out.send(pen.attr >= 0);
}

void sync_touched(const ScreenView& screen) {
  if (console_fd < 0 || screen.page() >= video::kPages) {
    detail::console_resizes_seen =
        detail::terminal_resizes.load(std::memory_order_relaxed);
    forget_touches();
    return;
  }
  // A redraw after a stop, on another thread, is under way: the touches
  // wait for the next update.
  if (drawing.exchange(true, std::memory_order_acquire)) return;
  draw(screen);
  forget_touches();
  drawing.store(false, std::memory_order_release);
  if (redraw_wanted.exchange(false, std::memory_order_relaxed)) {
    redraw_whole(false);
  }
}

// Forgets what the terminal shows and draws all of it again.
void redraw_whole(bool in_handler) {
  if (!ours() || screen_memory == nullptr) return;
  if (drawing.exchange(true, std::memory_order_acquire)) {
    redraw_wanted.store(true, std::memory_order_relaxed);
    return;
  }
  const ScreenView screen(screen_memory);
  if (screen.page() < video::kPages && drawn_for.mode >= 0) {
    drawn_for.term_rows = -1;
    out.in_handler = in_handler;
    if (in_handler) read_size();
    draw(screen);
    out.in_handler = false;
    forget_touches();
  }
  drawing.store(false, std::memory_order_release);
}

}  // namespace

namespace detail {

bool console_touched = false;
uint32_t console_resizes_seen = 0;

void console_reset() {
  if (!chosen && !tty_tried) {
    tty_tried = true;
    if (term_draws()) {
      tty_fd =
          above_std_streams(open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
      console_fd = tty_fd;
    }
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
  console_touched = true;
}

void console_touch_cursor() {
  cursor_touched = true;
  console_touched = true;
}

void console_touch_all() {
  touched_all = true;
  console_touched = true;
}

void console_sync(const ScreenView& screen) {
  screen_memory = screen.memory();
  sync_touched(screen);
}

}  // namespace detail

void set_console(int fd) {
  // A terminal of our own that we coloured gets its attributes back.
  if (console_fd >= 0 && console_fd == tty_fd && fd != tty_fd) {
    restore_terminal();
  }
  chosen = true;
  console_fd = fd < 0 || !term_draws() ? -1 : fd;
  drew = false;
  drawn_for = {};
  term.measured = false;
  forget_pen();
  stats = {};
  forget_shadow();
  forget_touches();
}

ConsoleStats console_stats() { return stats; }

}  // namespace pcemu
