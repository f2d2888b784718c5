// utf8.h - what the input's bytes are: a run of ASCII, and whether the
// whole of it is UTF-8 text that goes beyond ASCII.
#ifndef TOLVARK_UTF8_H
#define TOLVARK_UTF8_H

#include <cstddef>
#include <cstdint>

// The bytes below 80h at the start of p[0..n): their count. The line feeds
// among them are added to `lfs`; `after_lf` is set to the place after the
// last of them, and left as it was when there is none.
std::size_t ascii_run(const unsigned char* p, std::size_t n, unsigned long& lfs,
                      std::size_t& after_lf);

// Watches an input's bytes, in order, for text that is valid UTF-8 and
// holds characters beyond ASCII: a message file written by a UTF-8 editor
// and compiled without conversion.
class Utf8Watch {
 public:
  // Everything from the start, for a new input.
  void reset() { *this = Utf8Watch(); }

  // The next n bytes of the input.
  void feed(const char* p, std::size_t n);

  // At the end of the input: true when all of it was UTF-8, with at least
  // one character beyond ASCII.
  bool utf8_text() const { return beyond_ && !broken_ && need_ == 0; }

  // The first character beyond ASCII: its line and column (in bytes), and
  // what it is.
  unsigned long line() const { return line_; }
  unsigned long column() const { return column_; }
  uint32_t first() const { return first_; }

 private:
  bool beyond_ = false;  // a character beyond ASCII was seen
  bool broken_ = false;  // some bytes are not UTF-8: nothing more to see
  // The character being read: continuation bytes still to come, the range
  // the next one must be in, and the bits so far.
  uint8_t need_ = 0;
  uint8_t low_ = 0x80, high_ = 0xBF;
  uint32_t code_ = 0;
  // Until the first character beyond ASCII: the lines so far, and the
  // bytes of the last one.
  unsigned long lines_ = 0;
  unsigned long line_bytes_ = 0;
  unsigned long line_ = 0, column_ = 0;
  uint32_t first_ = 0;
};

// The input's bytes as the reads take them, when they are not converted.
extern Utf8Watch input_utf8;

// After the last read: a warning, once, when the input was UTF-8 text
// beyond ASCII that was compiled byte for byte. True when it was said.
bool say_utf8_input(const char* name);

#endif  // TOLVARK_UTF8_H
