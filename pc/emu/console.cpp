// console.cpp - the terminal that mirrors the active page.
//
// The terminal plays the part of the PC's screen. A shadow remembers what
// the terminal shows; only cells that the video BIOS touched since the last
// sync are looked at, and of those only the ones the terminal does not
// already show are sent. So a program that merely moves the cursor leaves
// the user's terminal alone, while clearing an already blank screen still
// clears the terminal (its contents start out unknown).
//
// Whatever the terminal does (gone, hung up, a reader that went away), the
// program carries on: write errors are dropped and the shadow forgotten.
#include <fcntl.h>
#include <sys/ioctl.h>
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
bool drew = false;  // attributes were set on the current console
bool exit_hook = false;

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

void forget_shadow() { shadow.fill(0); }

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

// Writes all of it, or gives up at the first error.
bool write_all(int fd, const char* p, size_t n) {
  detail::SigpipeHold hold(detail::may_raise_sigpipe(fd));
  while (n > 0) {
    const ssize_t k = write(fd, p, n);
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

// Puts the terminal's attributes back to its defaults (also at exit).
void reset_attributes() {
  if (console_fd >= 0 && drew) {
    static const char kReset[] = "\x1b[0m";
    write_all(console_fd, kReset, sizeof kReset - 1);
  }
}

void emit(const std::string& out, bool set_attributes) {
  const int saved_errno = errno;
  if (write_all(console_fd, out.data(), out.size())) {
    if (set_attributes && !drew) {
      drew = true;
      if (!exit_hook) {
        exit_hook = true;
        std::atexit(reset_attributes);
      }
    }
  } else {
    // What reached the terminal is uncertain now.
    forget_shadow();
  }
  errno = saved_errno;
}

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

uint32_t shown(uint16_t cell) {
  // 00h shows as a blank; keep the shadow in what the terminal shows.
  const uint8_t ch = uint8_t(cell) == 0 ? ' ' : uint8_t(cell);
  return kKnown | (cell & 0xFF00u) | ch;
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

void draw() {
  const uint8_t page = active_page();
  const Cursor at = cursor(page);
  const int rows = std::min(pcemu::rows(), kMaxDim);
  const int cols = std::min(columns(), kMaxDim);
  const TermSize term = terminal_size();
  const int vrows = std::min(rows, term.rows),
            vcols = std::min(cols, term.cols);
  const bool brown = truecolour();

  std::string out;
  bool moved = false;  // glyphs went out: the terminal's cursor moved
  bool set_attributes = false;

  const bool cells = touched_all || touched_lo < touched_hi;
  const int cleared = cells ? page_cleared(page, rows, cols) : -1;
  if (cleared >= 0) {
    // Clearing the whole terminal, not just the mirrored part, leaves all
    // of it in the page's colours, however large it is.
    put_sgr(out, uint8_t(cleared), brown);
    out += "\x1b[2J";
    shadow.fill(shown(uint16_t(cleared << 8 | ' ')));
    set_attributes = true;
  } else if (cells) {
    int attr = -1;  // the terminal's attribute counts as unknown at each sync
    for (int r = 0; r < vrows; ++r) {
      bool in_run = false;  // the previous cell of this row went out
      for (int c = 0; c < vcols; ++c) {
        const int32_t off = detail::cell_offset(page, r, c);
        if (off < 0 || !is_touched(off)) {
          in_run = false;
          continue;
        }
        const uint16_t v = cell(page, r, c);
        uint32_t& s = shadow[size_t(r * kMaxDim + c)];
        if (s == shown(v)) {
          in_run = false;
          continue;
        }
        if (!in_run) put_cup(out, r, c);
        in_run = true;
        if (attr != v >> 8) {
          attr = v >> 8;
          put_sgr(out, uint8_t(attr), brown);
          set_attributes = true;
        }
        put_glyph(out, uint8_t(v));
        s = shown(v);
        moved = true;
      }
    }
  }

  if ((moved || cursor_touched || touched_all) && vrows > 0 && vcols > 0) {
    // A cursor beyond the mirrored area stands at its edge.
    put_cup(out, std::min<int>(at.row, vrows - 1),
            std::min<int>(at.col, vcols - 1));
  }
  if (!out.empty()) emit(out, set_attributes);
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
  if (!anything_touched()) return;
  if (console_fd >= 0 && active_page() < 8) draw();
  forget_touches();
}

}  // namespace detail

void set_console(int fd) {
  // A terminal of our own that we coloured gets its attributes back.
  if (console_fd >= 0 && console_fd == tty_fd && fd != tty_fd) {
    reset_attributes();
  }
  chosen = true;
  console_fd = fd < 0 ? -1 : fd;
  drew = false;
  forget_shadow();
  forget_touches();
}

}  // namespace pcemu
