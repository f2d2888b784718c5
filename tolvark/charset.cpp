// charset.cpp - the input converted by iconv(3), on a POSIX host.
//
// Two steps: the input's charset into UTF-32, then UTF-32 into the code
// page. Apart, the two tell bytes that are no character of the input
// (the first step fails) from a character that the code page lacks (the
// second fails, on the character itself), and the lines and columns are
// counted in characters between them. For UTF-8 into a code page that
// keeps ASCII as it is, the runs of ASCII, nearly all of a message file,
// are copied past both steps: no byte below 80h is part of another
// character in UTF-8.
//
// The conversion runs ahead of the compile, on a reader's thread when
// there is one, so what it has to say waits in a small queue and is said
// by the compile loop once it reaches the line.
#include "charset.h"

#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>

#include "host.h"
#include "utf8.h"

namespace {

constexpr const char* kUtf32 =
    std::endian::native == std::endian::little ? "UTF-32LE" : "UTF-32BE";
const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);
constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

// Something said about a place in the input.
struct Note {
  unsigned long line, column;
  uint32_t what;   // the character; or the bytes, the first in the low byte
  uint8_t nbytes;  // 0: a character the code page lacks; else bytes that
                   // are no character, this many (the first four kept)
};

// Notes made and not yet said, in a ring of this many. When the compile
// falls further behind, the later notes wait in a list of their own
// (`spill`, under a lock) rather than holding the reads up: every note is
// still said in line order.
constexpr std::size_t kNotes = 256;

struct Conversion {
  iconv_t decode = kNoConversion;  // the input's charset into UTF-32
  iconv_t encode = kNoConversion;  // UTF-32 into the code page
  const char* from = nullptr;
  const char* to = nullptr;
  const char* name = nullptr;
  bool utf8 = false;  // the input is UTF-8: its byte order mark is dropped
  bool fast = false;  // its ASCII bytes are copied as they are

  // The input read and not yet converted.
  unsigned char in[16 * 1024];
  std::size_t in_pos = 0, in_len = 0;
  bool ended = false;       // the end of the input was read
  bool at_start = true;     // nothing converted yet: a mark may come
  bool flushed = false;     // the end has been converted too
  bool want_input = false;  // the rest cannot be converted without more
  std::size_t bad = 0;      // bytes at in_pos that are no character

  // Characters between the steps.
  uint32_t units[1024];
  std::size_t u_pos = 0, u_len = 0;

  // Converted bytes not yet handed to a read.
  char out[16 * 1024];
  std::size_t out_pos = 0, out_len = 0;

  // Where the conversion has got to: characters so far, the line, and the
  // character that starts it.
  unsigned long chars = 0, line = 1, line_start = 0;

  Note notes[kNotes];
  std::atomic<std::size_t> made{0}, said{0};
  std::mutex spill_lock;
  std::deque<Note> spill;               // after every note of the ring
  std::atomic<std::size_t> spilled{0};  // spill.size()
  std::atomic<unsigned long> replaced{0};
  // The input starts with UTF-16's mark, which `from` does not read.
  std::atomic<const char*> utf16{nullptr};
};

Conversion conv;
bool on = false;

unsigned long same_line(unsigned long line) { return line; }
unsigned long (*shown_line)(unsigned long) = same_line;

// Characters through the second step into `to`, the state then reset:
// the bytes, or kFailed when some character has none.
std::size_t encode_alone(const uint32_t* chars, std::size_t n, char* to,
                         std::size_t room) {
  char* ip = reinterpret_cast<char*>(const_cast<uint32_t*>(chars));
  std::size_t il = n * sizeof(uint32_t);
  char* op = to;
  std::size_t ol = room;
  const bool whole = iconv(conv.encode, &ip, &il, &op, &ol) != kFailed;
  const bool reset = iconv(conv.encode, nullptr, nullptr, &op, &ol) != kFailed;
  return whole && reset ? std::size_t(op - to) : kFailed;
}

// True when the code page gives every ASCII character as its own byte
// and keeps no state between characters that a copy would get wrong.
bool keeps_ascii() {
  uint32_t ascii[127];
  char bytes[256];
  for (uint32_t c = 1; c < 128; ++c) ascii[c - 1] = c;
  if (encode_alone(ascii, 127, bytes, sizeof bytes) != 127) return false;
  for (int c = 1; c < 128; ++c) {
    if (bytes[c - 1] != char(c)) return false;
  }
  // A code page with shift states steps back to ASCII with bytes of its
  // own, after a character from elsewhere.
  for (uint32_t other : {0xE9u, 0x3A9u, 0x30A2u}) {
    const uint32_t pair[2] = {other, 'A'};
    const std::size_t n = encode_alone(pair, 2, bytes, sizeof bytes);
    if (n != kFailed && n != 2) return false;
  }
  return true;
}

void say(const Note& n) {
  const Conversion& c = conv;
  if (n.nbytes == 0) {
    std::fprintf(stderr,
                 "tolvark: %s:%lu:%lu: U+%04lX is not a character of %s; "
                 "'?' written in its place\n",
                 c.name, shown_line(n.line), n.column,
                 static_cast<unsigned long>(n.what), c.to);
    return;
  }
  char hex[16] = "";
  const int shown = n.nbytes < 4 ? n.nbytes : 4;
  for (int i = 0, at = 0; i < shown; ++i) {
    at += std::snprintf(hex + at, sizeof hex - std::size_t(at),
                        i == 0 ? "%02X" : " %02X",
                        unsigned(n.what >> (8 * i) & 0xFF));
  }
  std::fprintf(stderr,
               "tolvark: %s:%lu:%lu: %s %s%s %s not %s text; '?' written in "
               "%s place\n",
               c.name, shown_line(n.line), n.column,
               n.nbytes == 1 ? "byte" : "bytes", hex,
               n.nbytes > 4 ? " ..." : "", n.nbytes == 1 ? "is" : "are", c.from,
               n.nbytes == 1 ? "its" : "their");
}

// A note about the character at the place the conversion has got to.
void note(uint32_t what, std::size_t nbytes) {
  Conversion& c = conv;
  const Note n{c.line, c.chars - c.line_start + 1, what,
               uint8_t(nbytes < 255 ? nbytes : 255)};
  c.replaced.fetch_add(1, std::memory_order_relaxed);
  const std::size_t made = c.made.load(std::memory_order_relaxed);
  if (c.spilled.load(std::memory_order_acquire) == 0 &&
      made - c.said.load(std::memory_order_acquire) < kNotes) {
    c.notes[made % kNotes] = n;
    c.made.store(made + 1, std::memory_order_release);
    return;
  }
  const std::lock_guard<std::mutex> hold(c.spill_lock);
  c.spill.push_back(n);
  c.spilled.store(c.spill.size(), std::memory_order_release);
}

bool takes_mark(const unsigned char* bytes, std::size_t n);

// UTF-16 text read as another charset: the compile refuses it.
void note_utf16(const unsigned char* start, std::size_t n) {
  const char* const mark = utf16_mark(start, n);
  if (mark != nullptr && !takes_mark(start, n < 4 ? n : 4)) {
    conv.utf16.store(mark, std::memory_order_release);
  }
}

// The characters from..to have been converted: their line feeds counted.
void count(const uint32_t* from, const uint32_t* to) {
  Conversion& c = conv;
  for (const uint32_t* p = from; p < to; ++p) {
    if (*p == '\n') {
      ++c.line;
      c.line_start = c.chars + std::size_t(p - from) + 1;
    }
  }
  c.chars += std::size_t(to - from);
}

// The characters between the steps through the second one; false when the
// output is full first.
bool drain() {
  Conversion& c = conv;
  while (c.u_pos < c.u_len) {
    char* ip = reinterpret_cast<char*>(c.units + c.u_pos);
    std::size_t il = (c.u_len - c.u_pos) * sizeof(uint32_t);
    char* op = c.out + c.out_len;
    std::size_t ol = sizeof c.out - c.out_len;
    const std::size_t r = iconv(c.encode, &ip, &il, &op, &ol);
    const std::size_t done =
        std::size_t(ip - reinterpret_cast<char*>(c.units)) / sizeof(uint32_t);
    count(c.units + c.u_pos, c.units + done);
    c.u_pos = done;
    c.out_len = std::size_t(op - c.out);
    if (r != kFailed) break;
    if (errno == E2BIG) return false;
    // Not in the code page: a '?' goes through in its place.
    note(c.units[c.u_pos], 0);
    c.units[c.u_pos] = '?';
  }
  c.u_pos = c.u_len = 0;
  return true;
}

// How many bytes at in_pos make the sequence that is no character: in
// UTF-8 the byte and the continuation bytes after it, four at most; one
// elsewhere.
std::size_t bad_length(std::size_t limit) {
  const Conversion& c = conv;
  std::size_t n = 1;
  if (c.utf8) {
    while (n < 4 && c.in_pos + n < limit && (c.in[c.in_pos + n] & 0xC0) == 0x80)
      ++n;
  }
  return n;
}

// The input from in_pos to limit through the first step.
void decode(std::size_t limit) {
  Conversion& c = conv;
  char* ip = reinterpret_cast<char*>(c.in + c.in_pos);
  std::size_t il = limit - c.in_pos;
  char* op = reinterpret_cast<char*>(c.units);
  std::size_t ol = sizeof c.units;
  const std::size_t r = iconv(c.decode, &ip, &il, &op, &ol);
  c.in_pos = std::size_t(reinterpret_cast<unsigned char*>(ip) - c.in);
  c.u_len =
      std::size_t(op - reinterpret_cast<char*>(c.units)) / sizeof(uint32_t);
  if (r != kFailed || errno == E2BIG) return;
  if (errno == EINVAL && limit == c.in_len && !c.ended) {
    c.want_input = true;  // a character goes on in the next read
  } else if (errno == EINVAL) {
    c.bad = limit - c.in_pos;  // a character cut short
  } else {
    c.bad = bad_length(limit);
  }
}

// The end of the input: the steps back in their first state.
void flush() {
  Conversion& c = conv;
  char* op = c.out + c.out_len;
  std::size_t ol = sizeof c.out - c.out_len;
  iconv(c.encode, nullptr, nullptr, &op, &ol);
  c.out_len = std::size_t(op - c.out);
  c.flushed = true;
}

// Converts what there is into out, until it is full or more input is
// needed.
void convert() {
  Conversion& c = conv;
  while (c.out_len < sizeof c.out) {
    if (c.u_pos < c.u_len) {
      if (!drain()) return;
      continue;
    }
    if (c.bad != 0) {
      std::size_t nbytes = c.bad;
      uint32_t what = 0;
      for (std::size_t i = 0; i < 4 && i < nbytes; ++i)
        what |= uint32_t(c.in[c.in_pos + i]) << (8 * i);
      note(what, nbytes);
      c.in_pos += nbytes;
      c.bad = 0;
      c.units[0] = '?';
      c.u_pos = 0;
      c.u_len = 1;
      continue;
    }
    if (c.want_input) return;
    const std::size_t left = c.in_len - c.in_pos;
    if (c.at_start && c.utf8) {
      static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
      if (left < 3 && !c.ended &&
          std::memcmp(c.in + c.in_pos, kMark, left) == 0)
        return;
      if (left >= 3 && std::memcmp(c.in + c.in_pos, kMark, 3) == 0)
        c.in_pos += 3;
    }
    if (c.at_start && left >= 2) note_utf16(c.in + c.in_pos, left);
    c.at_start = false;
    if (c.in_pos == c.in_len) {
      if (c.ended && !c.flushed) flush();
      return;
    }
    if (!c.fast) {
      decode(c.in_len);
      continue;
    }
    const unsigned char* p = c.in + c.in_pos;
    if (*p < 0x80) {
      const std::size_t room = std::min(sizeof c.out - c.out_len, left);
      unsigned long lfs = 0;
      std::size_t after_lf = 0;
      const std::size_t k = ascii_run(p, room, lfs, after_lf);
      std::memcpy(c.out + c.out_len, p, k);
      if (lfs != 0) {
        c.line += lfs;
        c.line_start = c.chars + after_lf;
      }
      c.chars += k;
      c.out_len += k;
      c.in_pos += k;
      continue;
    }
    std::size_t end = c.in_pos + 1;
    while (end < c.in_len && c.in[end] >= 0x80) ++end;
    decode(end);
  }
}

ssize_t cookie_read(void* cookie, char* buf, std::size_t n) {
  return charset_read(*static_cast<int*>(cookie), buf, n);
}

// Everything from the start: a program may run the tool more than once.
void restart(Conversion& c) {
  if (c.encode != kNoConversion) iconv_close(c.encode);
  if (c.decode != kNoConversion) iconv_close(c.decode);
  c.decode = c.encode = kNoConversion;
  c.in_pos = c.in_len = c.u_pos = c.u_len = c.out_pos = c.out_len = 0;
  c.ended = c.flushed = c.want_input = false;
  c.at_start = true;
  c.bad = 0;
  c.chars = c.line_start = 0;
  c.line = 1;
  c.made.store(0);
  c.said.store(0);
  c.spill.clear();
  c.spilled.store(0);
  c.replaced.store(0);
  c.utf16.store(nullptr);
  on = false;
}

// True when every character `to` has (of a few from many scripts) is one
// byte of it: a record's text is counted and cut in bytes, and a DOS
// program prints it a byte to a cell.
bool one_byte_code_page() {
  static const uint32_t kSample[] = {'A',    0xE9,   0x20AC, 0x394,  0x416,
                                     0x5D0,  0x627,  0xE01,  0x3042, 0x4E00,
                                     0xAC00, 0x2500, 0x263A};
  char bytes[16];
  for (const uint32_t ch : kSample) {
    const std::size_t n = encode_alone(&ch, 1, bytes, sizeof bytes);
    if (n != kFailed && n != 1) return false;
  }
  return true;
}

}  // namespace

bool charset_start(const char* from, const char* to, const char* name) {
  Conversion& c = conv;
  restart(c);
  if (from == nullptr && to == nullptr) return true;
  if (to == nullptr) to = "CP437";
  c.decode = from == nullptr ? kNoConversion : iconv_open(kUtf32, from);
  c.encode = from != nullptr && c.decode == kNoConversion
                 ? kNoConversion
                 : iconv_open(to, kUtf32);
  if (c.encode == kNoConversion) {
    const char* unknown =
        from != nullptr && c.decode == kNoConversion ? from : to;
    if (from != nullptr) {
      std::fprintf(stderr,
                   "tolvark: conversion from %s to %s is not possible: iconv "
                   "knows no charset '%s' (iconv --list names those it "
                   "knows)\n",
                   from, to, unknown);
    } else {
      std::fprintf(stderr,
                   "tolvark: iconv knows no charset '%s' (iconv --list names "
                   "those it knows)\n",
                   unknown);
    }
    std::fputs("Try 'tolvark --help' for more information.\n", stderr);
    if (c.decode != kNoConversion) iconv_close(c.decode);
    c.decode = kNoConversion;
    return false;
  }
  if (!one_byte_code_page()) {
    std::fprintf(stderr,
                 "tolvark: %s cannot be the records' code page: some of its "
                 "characters take more than one byte (CP437, CP850 and the "
                 "like take one)\n"
                 "Try 'tolvark --help' for more information.\n",
                 to);
    restart(c);
    return false;
  }
  // -t without -f: the input is taken as it is, already in that code page.
  if (from == nullptr) {
    restart(c);
    return true;
  }
  c.from = from;
  c.to = to;
  c.name = name;
  const uint32_t question = '?';
  char bytes[16];
  if (encode_alone(&question, 1, bytes, sizeof bytes) == kFailed) {
    std::fprintf(stderr,
                 "tolvark: %s has no '?' to write in place of what it "
                 "lacks\n"
                 "Try 'tolvark --help' for more information.\n",
                 to);
    return false;
  }
  c.utf8 = charset_names_utf8(from);
  c.fast = c.utf8 && keeps_ascii();
  on = true;
  return true;
}

void charset_lines(unsigned long (*shown)(unsigned long)) {
  shown_line = shown;
}

bool charset_on() { return on; }

bool charset_takes_mark(const unsigned char* bytes, std::size_t n) {
  return on && takes_mark(bytes, n);
}

const char* charset_utf16_mark() {
  return conv.utf16.load(std::memory_order_acquire);
}

namespace {

bool takes_mark(const unsigned char* bytes, std::size_t n) {
  // Two bytes for UTF-16's mark, four for UTF-32's.
  for (std::size_t k = 2; k <= 4 && k <= n; k += 2) {
    const iconv_t look = iconv_open(kUtf32, conv.from);
    if (look == kNoConversion) return false;
    uint32_t first[4] = {};
    char* ip = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    std::size_t il = k;
    char* op = reinterpret_cast<char*>(first);
    std::size_t ol = sizeof first;
    const bool whole = iconv(look, &ip, &il, &op, &ol) != kFailed;
    iconv_close(look);
    // Read as the mark (U+FEFF), or taken as one and dropped.
    const bool empty = op == reinterpret_cast<char*>(first);
    if (whole && ((empty && il == 0) || (!empty && first[0] == 0xFEFF)))
      return true;
  }
  return false;
}

}  // namespace

long charset_read(int fd, char* buf, std::size_t n) {
  Conversion& c = conv;
  for (;;) {
    if (c.out_pos < c.out_len) {
      const std::size_t k = std::min(n, c.out_len - c.out_pos);
      std::memcpy(buf, c.out + c.out_pos, k);
      c.out_pos += k;
      return long(k);
    }
    c.out_pos = c.out_len = 0;
    convert();
    if (c.out_len > 0) continue;
    if (c.flushed) return 0;
    // More input: what is left of the last read goes to the front.
    std::memmove(c.in, c.in + c.in_pos, c.in_len - c.in_pos);
    c.in_len -= c.in_pos;
    c.in_pos = 0;
    ssize_t got;
    do {
      got = ::read(fd, c.in + c.in_len, sizeof c.in - c.in_len);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return -1;
    c.in_len += std::size_t(got);
    c.ended = got == 0;
    c.want_input = false;
  }
}

std::FILE* charset_stream(std::FILE* in) {
  static int fd;
  // The stream of an earlier run has been read to its end.
  static std::FILE* made = nullptr;
  if (made != nullptr) std::fclose(made);
  fd = fileno(in);
  const cookie_io_functions_t io = {cookie_read, nullptr, nullptr, nullptr};
  made = fopencookie(&fd, "r", io);
  if (made != nullptr) host_stream_own(made);
  return made;
}

void charset_say(unsigned long line) {
  Conversion& c = conv;
  for (;;) {
    std::size_t said = c.said.load(std::memory_order_relaxed);
    const std::size_t made = c.made.load(std::memory_order_acquire);
    for (; said != made; ++said) {
      if (c.notes[said % kNotes].line > line) return;
      say(c.notes[said % kNotes]);
      c.said.store(said + 1, std::memory_order_release);
    }
    if (c.spilled.load(std::memory_order_acquire) == 0) return;
    const std::lock_guard<std::mutex> hold(c.spill_lock);
    // Notes that reached the ring meanwhile come first.
    if (c.made.load(std::memory_order_acquire) != said) continue;
    while (!c.spill.empty() && c.spill.front().line <= line) {
      say(c.spill.front());
      c.spill.pop_front();
    }
    c.spilled.store(c.spill.size(), std::memory_order_release);
    if (!c.spill.empty()) return;
  }
}

bool charset_finish() {
  if (!on) return false;
  charset_say(static_cast<unsigned long>(-1));
  return conv.replaced.load(std::memory_order_relaxed) != 0;
}
