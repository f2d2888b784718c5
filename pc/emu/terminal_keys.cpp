// terminal_keys.cpp - a terminal's keys and mouse reports, turned into the
// scan code and character an IBM PC keyboard gives.
//
// Terminals send characters, control bytes and escape sequences in the
// xterm style: CSI (ESC [) and SS3 (ESC O) for the cursor and function
// keys, with a modifier parameter (1 + 1 Shift + 2 Alt + 4 Ctrl) when one
// is held; Alt in front of a plain key as an ESC prefix; mouse reports as
// CSI < button ; column ; row M (pressed) or m (let go). The words are
// those of IBM's enhanced keyboard as its BIOS keeps them in the buffer:
// the grey cursor keys with E0h as their character, the Alt combinations
// that only that keyboard has with F0h; INT 16h 00h and 10h make of them
// what each reports.
#include "terminal_keys.h"

#include <array>

#include "internal.h"

namespace pcemu::detail {
namespace {

// The scan code of the key that types each printable ASCII character,
// shifted or not.
constexpr std::array<uint8_t, 128> kScanOf = [] {
  std::array<uint8_t, 128> s{};
  const auto row = [&s](const char* keys, uint8_t first) {
    for (uint8_t i = 0; keys[i] != 0; ++i) {
      s[uint8_t(keys[i])] = uint8_t(first + i);
    }
  };
  row("1234567890-=", 0x02);
  row("!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", 0x10);
  row("QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", 0x1E);
  row("ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", 0x2B);
  row("|ZXCVBNM<>?", 0x2B);
  s[' '] = 0x39;
  return s;
}();

constexpr uint8_t kEsc = 0x1B;

// Modifiers as xterm counts them in its parameter, less 1.
enum : unsigned { kShift = 1, kAlt = 2, kCtrl = 4, kMeta = 8 };

// A key whose code changes with Shift, Ctrl and Alt.
struct Named {
  uint16_t plain, shift, ctrl, alt;
};

constexpr Named kUp{0x48E0, 0x48E0, 0x8DE0, 0x9800};
constexpr Named kDown{0x50E0, 0x50E0, 0x91E0, 0xA000};
constexpr Named kRight{0x4DE0, 0x4DE0, 0x74E0, 0x9D00};
constexpr Named kLeft{0x4BE0, 0x4BE0, 0x73E0, 0x9B00};
constexpr Named kHome{0x47E0, 0x47E0, 0x77E0, 0x9700};
constexpr Named kEnd{0x4FE0, 0x4FE0, 0x75E0, 0x9F00};
constexpr Named kPgUp{0x49E0, 0x49E0, 0x84E0, 0x9900};
constexpr Named kPgDn{0x51E0, 0x51E0, 0x76E0, 0xA100};
constexpr Named kIns{0x52E0, 0x52E0, 0x92E0, 0xA200};
constexpr Named kDel{0x53E0, 0x53E0, 0x93E0, 0xA300};
constexpr Named kTab{0x0F09, 0x0F00, 0x9400, 0xA500};
constexpr Named kEnter{0x1C0D, 0x1C0D, 0x1C0A, 0x1CF0};

// F1 to F12: F1-F10 run from 3Bh, 54h, 5Eh and 68h; F11 and F12 came
// with the enhanced keyboard and lie above.
Named function_key(int n) {
  const auto k = [](int scan) { return uint16_t(scan << 8); };
  if (n <= 10) {
    return {k(0x3A + n), k(0x53 + n), k(0x5D + n), k(0x67 + n)};
  }
  return {k(0x7A + n), k(0x7C + n), k(0x7E + n), k(0x80 + n)};
}

// Alt before Ctrl before Shift, as the BIOS looks at them.
uint16_t pick(const Named& key, unsigned mods) {
  if (mods & (kAlt | kMeta)) return key.alt;
  if (mods & kCtrl) return key.ctrl;
  if (mods & kShift) return key.shift;
  return key.plain;
}

bool letter_scan(uint8_t scan) {
  return (scan >= 0x10 && scan <= 0x19) || (scan >= 0x1E && scan <= 0x26) ||
         (scan >= 0x2C && scan <= 0x32);
}

// What the key of word held down with Alt gives.
uint16_t with_alt(uint16_t word) {
  const uint8_t scan = uint8_t(word >> 8);
  if (letter_scan(scan)) return uint16_t(scan << 8);
  if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);
  switch (scan) {
    case 0x01:  // Esc
      return 0x01F0;
    case 0x0E:  // Backspace
      return 0x0EF0;
    case 0x0F:  // Tab
      return kTab.alt;
    case 0x1C:  // Enter
      return kEnter.alt;
    case 0x39:  // the space bar gives a blank whatever is held
      return 0x3920;
    case 0x1A:  // [
    case 0x1B:  // ]
    case 0x27:  // ;
    case 0x28:  // '
    case 0x29:  // `
    case 0x2B:  // backslash
    case 0x33:  // ,
    case 0x34:  // .
    case 0x35:  // /
      return uint16_t(scan << 8 | 0xF0);
    default:
      return word;
  }
}

// A character of code page 437 for a Unicode code point, as Alt and the
// keypad would type it; 0 when the code page has none.
uint8_t cp437_of(char32_t u) {
  for (int c = 0x80; c < 0x100; ++c) {
    if (cp437_glyph(uint8_t(c)) == u) return uint8_t(c);
  }
  return 0;
}

TerminalInput key(size_t used, uint16_t word) {
  TerminalInput t;
  t.kind = TerminalInput::kKey;
  t.used = used;
  t.key = word;
  return t;
}

TerminalInput skip(size_t used) {
  TerminalInput t;
  t.kind = TerminalInput::kSkip;
  t.used = used;
  return t;
}

// One byte below 80h as a key.
uint16_t plain_byte(uint8_t b) {
  switch (b) {
    case 0x00:  // Ctrl-2 (Ctrl-@, Ctrl-Space)
      return 0x0300;
    case 0x08:  // what some terminals send for Backspace
    case 0x7F:  // Backspace
      return 0x0E08;
    case 0x09:  // Tab
      return kTab.plain;
    case 0x0A:  // a line feed: Enter, as scripts end their lines
    case 0x0D:  // Enter
      return kEnter.plain;
    case kEsc:
      return 0x011B;
    case 0x1C:  // Ctrl-backslash
      return 0x2B1C;
    case 0x1D:  // Ctrl-]
      return 0x1B1D;
    case 0x1E:  // Ctrl-6
      return 0x071E;
    case 0x1F:  // Ctrl-minus
      return 0x0C1F;
    default:
      break;
  }
  // Ctrl and a letter: the letter's key, the control character.
  if (b < 0x20) return uint16_t(kScanOf['a' + b - 1] << 8 | b);
  return uint16_t(kScanOf[b] << 8 | b);
}

// UTF-8 from a terminal: a character of the code page, typed with no key
// of its own (scan code 0, as Alt and the keypad type it).
TerminalInput utf8(const uint8_t* p, size_t n, bool complete) {
  const uint8_t b = p[0];
  const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (len == 1 || b >= 0xF8) return skip(1);
  if (n < len) return complete ? skip(1) : TerminalInput{};
  char32_t u = b & (0x7F >> len);
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80) return skip(i);
    u = u << 6 | (p[i] & 0x3F);
  }
  const uint8_t c = cp437_of(u);
  return c != 0 ? key(len, c) : skip(len);
}

// CSI < b ; x ; y M or m. The button number's bits: 0-1 the button, 2
// Shift, 3 Alt, 4 Ctrl, 5 motion, 6 wheel.
TerminalInput mouse(size_t used, const unsigned* param, int count, char fin) {
  if (count != 3 || param[1] == 0 || param[2] == 0) return skip(used);
  TerminalInput t;
  t.kind = TerminalInput::kMouse;
  t.used = used;
  t.mouse.button = uint8_t(param[0] & 3);
  t.mouse.motion = (param[0] & 32) != 0;
  t.mouse.wheel = (param[0] & 64) != 0;
  t.mouse.press = fin == 'M' && !t.mouse.motion && t.mouse.button != 3;
  t.mouse.col = int(param[1] > 1000 ? 999 : param[1] - 1);
  t.mouse.row = int(param[2] > 1000 ? 999 : param[2] - 1);
  return t;
}

// The key of CSI n ~.
const Named* tilde_key(unsigned n, Named& fkey) {
  switch (n) {
    case 1:
    case 7:
      return &kHome;
    case 2:
      return &kIns;
    case 3:
      return &kDel;
    case 4:
    case 8:
      return &kEnd;
    case 5:
      return &kPgUp;
    case 6:
      return &kPgDn;
    default:
      break;
  }
  // F1-F5 at 11-15, F6-F10 at 17-21, F11 and F12 at 23 and 24.
  int f = 0;
  if (n >= 11 && n <= 15) f = int(n) - 10;
  if (n >= 17 && n <= 21) f = int(n) - 11;
  if (n == 23 || n == 24) f = int(n) - 12;
  if (f == 0) return nullptr;
  fkey = function_key(f);
  return &fkey;
}

// The key of a final letter, after CSI or SS3.
const Named* letter_key(char fin, Named& fkey) {
  switch (fin) {
    case 'A':
      return &kUp;
    case 'B':
      return &kDown;
    case 'C':
      return &kRight;
    case 'D':
      return &kLeft;
    case 'H':
      return &kHome;
    case 'F':
      return &kEnd;
    case 'M':  // the keypad's Enter, in application mode
      return &kEnter;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      fkey = function_key(fin - 'P' + 1);
      return &fkey;
    default:
      return nullptr;
  }
}

// The sequence that starts at p[0] = ESC, p[1] = '[' or 'O'. extra holds
// modifiers from an ESC before it.
TerminalInput sequence(const uint8_t* p, size_t n, bool complete,
                       unsigned extra) {
  constexpr size_t kLongest = 32;
  const bool csi = p[1] == '[';
  size_t i = 2;
  char marker = 0;
  if (csi && i < n && p[i] >= 0x3C && p[i] <= 0x3F) marker = char(p[i++]);
  unsigned param[4] = {};
  int count = 0;
  for (; i < n && i < kLongest; ++i) {
    const uint8_t b = p[i];
    if (b >= '0' && b <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && param[count - 1] < 100000) {
        param[count - 1] = param[count - 1] * 10 + (b - '0');
      }
    } else if (b == ';' || b == ':') {
      if (count == 0) count = 1;
      ++count;
    } else if (b >= 0x20 && b <= 0x2F && csi) {
      // An intermediate byte: no key of ours has one.
    } else if (b >= 0x40 && b <= 0x7E) {
      break;
    } else {
      // Not a sequence after all: ESC was a key of its own.
      return key(1, 0x011B);
    }
  }
  if (i >= kLongest) return key(1, 0x011B);
  if (i >= n) return complete ? key(1, 0x011B) : TerminalInput{};
  const size_t used = i + 1;
  const char fin = char(p[i]);
  if (count > 4) return skip(used);
  if (marker == '<' && (fin == 'M' || fin == 'm')) {
    return mouse(used, param, count, fin);
  }
  if (marker != 0) return skip(used);
  unsigned mods = extra;
  if (count >= 2 && param[1] >= 1) mods |= param[1] - 1;
  Named fkey{};
  if (csi && fin == '~') {
    const Named* k = count >= 1 ? tilde_key(param[0], fkey) : nullptr;
    return k != nullptr ? key(used, pick(*k, mods)) : skip(used);
  }
  if (csi && fin == 'Z') return key(used, pick(kTab, mods | kShift));
  const Named* k = letter_key(fin, fkey);
  return k != nullptr ? key(used, pick(*k, mods)) : skip(used);
}

}  // namespace

TerminalInput decode_terminal(const uint8_t* p, size_t n, bool complete) {
  const uint8_t b = p[0];
  if (b >= 0x80) return utf8(p, n, complete);
  if (b == 0x0D && n >= 2 && p[1] == 0x0A) {
    return key(2, kEnter.plain);  // a line ended CR LF is one Enter
  }
  if (b != kEsc) return key(1, plain_byte(b));
  if (n == 1) return complete ? key(1, 0x011B) : TerminalInput{};
  const uint8_t next = p[1];
  if (next == '[' || next == 'O') {
    // ESC [ or ESC O alone is Alt and the bracket or the letter.
    if (n == 2 && complete) return key(2, with_alt(plain_byte(next)));
    return sequence(p, n, complete, 0);
  }
  if (next == kEsc) {
    // ESC ESC [ A: Alt with a cursor or function key, as some terminals
    // send it; ESC ESC alone is Alt-Esc.
    if (n >= 3 && (p[2] == '[' || p[2] == 'O')) {
      TerminalInput t = sequence(p + 1, n - 1, complete, kAlt);
      if (t.kind != TerminalInput::kNeedMore) t.used += 1;
      if (t.kind == TerminalInput::kKey && t.used == 2) t.key = 0x01F0;
      return t;
    }
    if (n == 2 && !complete) return TerminalInput{};
    return key(2, with_alt(0x011B));
  }
  if (next >= 0x80) {
    // Alt with a character of no key of its own: the character.
    TerminalInput t = utf8(p + 1, n - 1, complete);
    if (t.kind != TerminalInput::kNeedMore) t.used += 1;
    return t;
  }
  return key(2, with_alt(plain_byte(next)));
}

}  // namespace pcemu::detail
