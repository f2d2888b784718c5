// dos_console.cpp - DOS's console input and output calls (INT 21h 01h,
// 02h, 06h-09h, 0Ah-0Ch) and reading a line from the console device.
//
// Input comes from the keyboard, as DOS's CON device takes it from the
// BIOS: an extended key (character 00h, or E0h for the grey keys) reads
// as 00h and then its scan code at the next call. Output goes to standard
// output, handle 1, as function 40h writes it; the echo too. Ctrl-C read
// by a call that checks for it ends the program as DOS's default Ctrl-C
// handler does, by the same signal a terminal's Ctrl-C sends.
#include <signal.h>

#include <cstring>
#include <string>

#include "internal.h"

namespace pcemu {
namespace {

// Where DOS keeps the bytes it writes for itself (echoes, single
// characters): the start of the DOS kernel's area, below any program.
constexpr uint32_t kDosBuffer = linear(0x0070, 0);
constexpr uint16_t kDosBufferSize = 256;
constexpr uint16_t kStdout = 1;

constexpr uint8_t kCtrlC = 0x03;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kLf = 0x0A;
constexpr uint8_t kEsc = 0x1B;

// The scan code of the extended key the last read began, for the next.
int pending_scan = -1;
// What a line read from the console holds still, for the next read.
std::string line_left;

void write_out(const uint8_t* bytes, uint16_t n) {
  if (n == 0 || n > kDosBufferSize) return;
  // DOS's own bytes leave its memory as they found it.
  uint8_t kept[kDosBufferSize];
  std::memcpy(kept, memory() + kDosBuffer, n);
  std::memcpy(memory() + kDosBuffer, bytes, n);
  pcregs w{};
  w.ax = 0x4000;
  w.bx = kStdout;
  w.cx = n;
  w.ds = uint16_t(kDosBuffer >> 4);
  w.dx = uint16_t(kDosBuffer & 0xF);
  detail::dos_write_handle(w);
  std::memcpy(memory() + kDosBuffer, kept, n);
}

void write_out(const char* s) {
  write_out(reinterpret_cast<const uint8_t*>(s), uint16_t(std::strlen(s)));
}

void put(uint8_t c) { write_out(&c, 1); }

void end_as_ctrl_c() { raise(SIGINT); }

// The character DOS reads for a key word: 00h for an extended key, whose
// scan code the next read gets.
uint8_t char_of(uint16_t word) {
  uint8_t c = uint8_t(word);
  const uint8_t scan = uint8_t(word >> 8);
  if ((c == 0xE0 || c == 0xF0) && scan != 0) c = 0;
  if (c == 0) pending_scan = scan;
  return c;
}

uint8_t read_char(bool check_ctrl_c) {
  if (pending_scan >= 0) {
    const uint8_t scan = uint8_t(pending_scan);
    pending_scan = -1;
    return scan;
  }
  const uint8_t c = char_of(detail::keyboard_wait());
  if (check_ctrl_c && c == kCtrlC && pending_scan < 0) end_as_ctrl_c();
  return c;
}

bool char_ready() {
  uint16_t word = 0;
  return pending_scan >= 0 || detail::keyboard_peek(word);
}

// A line edited as DOS edits it: printable characters go in and are
// echoed, Backspace takes the last back, Esc starts again, extended keys
// are passed over, Enter ends it. At most room characters.
std::string read_line(size_t room) {
  std::string text;
  for (;;) {
    const uint8_t c = read_char(true);
    if (c == 0 && pending_scan >= 0) {
      pending_scan = -1;  // an extended key: no editing keys here
      continue;
    }
    if (c == kCr) {
      put(kCr);
      return text;
    }
    if (c == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        write_out("\b \b");
      }
    } else if (c == kEsc) {
      text.clear();
      write_out("\\\r\n");
    } else if (text.size() < room && c != kLf) {
      text += char(c);
      put(c);
    } else {
      put(0x07);  // no room: the bell, as DOS rings it
    }
  }
}

// Function 0Ah: DS:DX holds the room (counting the CR), then the count
// read, then the characters and the CR.
void buffered_input(pcregs& r) {
  const uint32_t buf = linear(r.ds, r.dx);
  const uint8_t room = peekb(buf);
  if (room == 0) return;
  const std::string text = read_line(size_t(room - 1));
  pokeb(buf + 1, uint8_t(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    pokeb(uint32_t(buf + 2 + i), uint8_t(text[i]));
  }
  pokeb(uint32_t(buf + 2 + text.size()), kCr);
}

void set_al(pcregs& r, uint8_t al) { r.ax = uint16_t((r.ax & 0xFF00) | al); }

}  // namespace

namespace detail {

[[gnu::noinline]] void dos_console(pcregs& r) {
  const uint8_t fn = uint8_t(r.ax >> 8);
  const uint8_t dl = uint8_t(r.dx);
  switch (fn) {
    case 0x01: {  // read a character, echo it
      const uint8_t c = read_char(true);
      if (c != 0 || pending_scan < 0) put(c);
      set_al(r, c);
      break;
    }
    case 0x02:  // write the character in DL
      put(dl);
      set_al(r, dl);
      break;
    case 0x06:  // DL FFh: a character if one is there (ZF clear); else write DL
      if (dl == 0xFF) {
        r.zero = !char_ready();
        set_al(r, r.zero ? 0 : read_char(false));
      } else {
        put(dl);
        set_al(r, dl);
      }
      break;
    case 0x07:  // read a character: no echo, no Ctrl-C
      set_al(r, read_char(false));
      break;
    case 0x08:  // read a character: no echo
      set_al(r, read_char(true));
      break;
    case 0x09: {  // write the string at DS:DX up to '$'
      const uint32_t s = linear(r.ds, r.dx);
      uint32_t n = 0;
      while (n < 0xFFFF && peekb(s + n) != '$') ++n;
      for (uint32_t done = 0; done < n;) {
        uint8_t chunk[256];
        uint16_t k = 0;
        while (k < sizeof chunk && done < n) chunk[k++] = peekb(s + done++);
        write_out(chunk, k);
      }
      set_al(r, '$');
      break;
    }
    case 0x0A:  // read a line into the buffer at DS:DX
      buffered_input(r);
      break;
    case 0x0B: {  // AL FFh when a character is there, else 00h
      uint16_t word = 0;
      const bool ready = pending_scan >= 0 || keyboard_peek(word);
      if (ready && pending_scan < 0 && uint8_t(word) == kCtrlC) {
        keyboard_wait();
        end_as_ctrl_c();
      }
      set_al(r, ready ? 0xFF : 0x00);
      break;
    }
    case 0x0C: {  // empty the keyboard buffer, then function AL
      keyboard_flush();
      pending_scan = -1;
      const uint8_t then = uint8_t(r.ax);
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 ||
          then == 0x0A) {
        r.ax = uint16_t(then << 8 | (r.ax & 0xFF));
        dos_console(r);
        r.ax = uint16_t(0x0C00 | (r.ax & 0xFF));
      } else {
        set_al(r, 0);
      }
      break;
    }
    default:  // not a console call
      break;
  }
}

uint16_t dos_console_read(uint32_t addr, uint16_t count) {
  if (count == 0) return 0;
  if (line_left.empty()) {
    // DOS reads up to 127 characters a line, and adds CR LF.
    line_left = read_line(127);
    line_left += "\r\n";
    put(kLf);
  }
  const uint16_t n = uint16_t(std::min<size_t>(count, line_left.size()));
  for (uint16_t i = 0; i < n; ++i) {
    pokeb(addr + i, uint8_t(line_left[i]));
  }
  line_left.erase(0, n);
  return n;
}

void dos_console_reset() {
  pending_scan = -1;
  line_left.clear();
}

}  // namespace detail
}  // namespace pcemu
