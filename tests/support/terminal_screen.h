// terminal_screen.h - a terminal for the tests: it takes the bytes that
// the mirror sends and keeps the screen they leave, so that a test judges
// what a terminal would show, not how the bytes spell it.
//
// It understands what an xterm-like terminal does with the mirror's
// output: cursor position (CUP), SGR (reset, bold, blink, reverse, the 16
// colours and 24-bit ones), erase in display (2J, in the current
// background), cursor visibility (?25h, ?25l), carriage return, line
// feed (scrolling at the bottom), backspace, and UTF-8 glyphs with the
// wrap pending after the last column. Anything else is noted in
// `unexpected`, so that a test sees bytes a terminal would not take.
#ifndef ZUL_TESTS_SUPPORT_TERMINAL_SCREEN_H
#define ZUL_TESTS_SUPPORT_TERMINAL_SCREEN_H

#include <iconv.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// A colour: -1 the terminal's default, 0-15 the ANSI colours (8-15
// bright), or kRgb with a 24-bit colour.
inline constexpr int kRgb = 0x1000000;

struct Look {
  int fg = -1, bg = -1;
  bool bold = false, blink = false, reverse = false;
  bool operator==(const Look&) const = default;
};

struct TermCell {
  std::string glyph;  // empty: nothing was ever drawn there
  Look look;
  bool operator==(const TermCell&) const = default;
};

// Whether a and b look alike: a blank shows only its background, so its
// foreground, intensity and blink do not matter.
inline bool looks_alike(const TermCell& a, const TermCell& b) {
  if (a.glyph != b.glyph) return false;
  if (a.glyph != " ") return a.look == b.look;
  return a.look.bg == b.look.bg && a.look.reverse == b.look.reverse;
}

inline std::string describe(const TermCell& c) {
  std::ostringstream o;
  auto colour = [&](int v) {
    if (v < 0) {
      o << "default";
    } else if (v & kRgb) {
      o << "rgb(" << (v >> 16 & 0xFF) << "," << (v >> 8 & 0xFF) << ","
        << (v & 0xFF) << ")";
    } else {
      o << "ANSI " << v;
    }
  };
  if (c.glyph.empty()) return "nothing drawn";
  o << "'" << c.glyph << "' in ";
  colour(c.look.fg);
  o << " on ";
  colour(c.look.bg);
  if (c.look.bold) o << ", bold";
  if (c.look.blink) o << ", blinking";
  if (c.look.reverse) o << ", reverse";
  return o.str();
}

// The UTF-8 that shows character ch of code page 437: 00h is a blank; the
// control characters and 7Fh have the PC's glyphs; the rest is what the
// C library's IBM437 converter gives.
inline std::string cp437_utf8(uint8_t ch) {
  static const char* kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
                                 "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                 "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
                                 "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  if (ch < 32) return kLow[ch];
  if (ch == 0x7F) return "⌂";
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == iconv_t(-1)) return "?";
  char in[1] = {char(ch)}, out[8] = {};
  char *ip = in, *op = out;
  size_t il = 1, ol = sizeof out;
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  return std::string(out, size_t(op - out));
}

class TerminalScreen {
 public:
  TerminalScreen(int rows, int cols)
      : rows_(rows), cols_(cols), cells_(size_t(rows * cols)) {}

  // Everything the terminal has been sent, in order.
  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) i = step(bytes, i);
  }

  const TermCell& at(int row, int col) const {
    return cells_[size_t(row * cols_ + col)];
  }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  const Look& pen() const { return pen_; }
  // Sequences and bytes that a terminal would not take as the mirror
  // means them.
  const std::string& unexpected() const { return unexpected_; }

 private:
  size_t step(const std::string& b, size_t i) {
    const unsigned char c = uint8_t(b[i]);
    if (c == 0x1b) return escape(b, i);
    if (c == '\r') {
      col_ = 0;
      wrap_ = false;
    } else if (c == '\n') {
      line_feed();
    } else if (c == '\b') {
      if (col_ > 0 && !wrap_) --col_;
      wrap_ = false;
    } else if (c < 0x20 || c == 0x7F) {
      note("control byte " + std::to_string(c));
    } else {
      const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      glyph(b.substr(i, len));
      return i + len;
    }
    return i + 1;
  }

  size_t escape(const std::string& b, size_t i) {
    if (i + 1 >= b.size() || b[i + 1] != '[') {
      note("ESC not followed by [");
      return i + 1;
    }
    size_t end = i + 2;
    while (end < b.size() && (uint8_t(b[end]) < 0x40 || b[end] > 0x7E)) ++end;
    if (end >= b.size()) {
      note("unfinished escape");
      return b.size();
    }
    const std::string args = b.substr(i + 2, end - i - 2);
    const char final = b[end];
    if (!args.empty() && args[0] == '?') {
      if (args == "?25" && (final == 'h' || final == 'l')) {
        cursor_visible_ = final == 'h';
      } else {
        note("private mode " + args + final);
      }
      return end + 1;
    }
    std::vector<int> p;
    std::stringstream ss(args);
    for (std::string item; std::getline(ss, item, ';');) {
      p.push_back(item.empty() ? 0 : std::stoi(item));
    }
    if (final == 'H') {
      row_ = std::min(rows_, std::max(1, p.size() > 0 ? p[0] : 1)) - 1;
      col_ = std::min(cols_, std::max(1, p.size() > 1 ? p[1] : 1)) - 1;
      wrap_ = false;
    } else if (final == 'm') {
      sgr(p);
    } else if (final == 'J' && p.size() == 1 && p[0] == 2) {
      for (TermCell& cell : cells_) cell = {" ", {-1, pen_.bg}};
    } else {
      note("CSI " + args + final);
    }
    return end + 1;
  }

  void sgr(std::vector<int> p) {
    if (p.empty()) p.push_back(0);
    for (size_t k = 0; k < p.size(); ++k) {
      const int n = p[k];
      if (n == 0) {
        pen_ = {};
      } else if (n == 1) {
        pen_.bold = true;
      } else if (n == 5) {
        pen_.blink = true;
      } else if (n == 7) {
        pen_.reverse = true;
      } else if (n >= 30 && n <= 37) {
        pen_.fg = n - 30;
      } else if (n >= 40 && n <= 47) {
        pen_.bg = n - 40;
      } else if (n >= 90 && n <= 97) {
        pen_.fg = n - 90 + 8;
      } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
        (n == 38 ? pen_.fg : pen_.bg) =
            kRgb | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
        k += 4;
      } else {
        note("SGR " + std::to_string(n));
      }
    }
  }

  void line_feed() {
    if (row_ + 1 < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin(), cells_.begin() + cols_);
    cells_.resize(size_t(rows_ * cols_));
  }

  void glyph(const std::string& g) {
    if (wrap_) {
      col_ = 0;
      line_feed();
      wrap_ = false;
    }
    cells_[size_t(row_ * cols_ + col_)] = {g, pen_};
    if (col_ + 1 == cols_) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  void note(const std::string& what) {
    if (!unexpected_.empty()) unexpected_ += "; ";
    unexpected_ += what;
  }

  int rows_, cols_;
  std::vector<TermCell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  bool cursor_visible_ = true;
  Look pen_;
  std::string unexpected_;
};

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_TERMINAL_SCREEN_H
