// message.h - the message record of cmds.dat and the line translation.
#ifndef TOLVARK_MESSAGE_H
#define TOLVARK_MESSAGE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A 16-bit field of cmds.dat: low byte first, whatever the host's order.
class Le16 {
 public:
  constexpr Le16& operator=(int16_t v) {
    b_[0] = uint8_t(v);
    b_[1] = uint8_t(uint16_t(v) >> 8);
    return *this;
  }
  constexpr operator int16_t() const {
    return int16_t(uint16_t(b_[0] | b_[1] << 8));
  }

 private:
  uint8_t b_[2];
};

// One compiled message, exactly as cmds.dat holds it: the record is
// written from memory as it stands, so its layout is the file's.
struct _cdd {
  Le16 len;          // bytes of text before the first NUL, plus 1
  uint8_t cdd[256];  // the text, one NUL, and zeros to the end
};
static_assert(sizeof(_cdd) == 258 && offsetof(_cdd, cdd) == 2);

// Where the first of 16 lanes that a comparison set lies (lanes are 00h or
// FFh, in memory order), or 16 when none is: the lanes are read as two
// 64-bit halves, whose first byte is the low end on a little-endian host
// and the high end on a big-endian one.
inline std::size_t first_lane(const void* lanes) {
  uint64_t half[2];
  std::memcpy(half, lanes, sizeof half);
  const auto before = [](uint64_t h) {
    if constexpr (std::endian::native == std::endian::big) {
      return std::size_t(std::countl_zero(h)) / 8;
    } else {
      return std::size_t(std::countr_zero(h)) / 8;
    }
  };
  if (half[0] != 0) return before(half[0]);
  if (half[1] != 0) return 8 + before(half[1]);
  return 16;
}

// The tool's one working record.
extern _cdd cdd;

// The most text a record holds; its last byte stays a NUL.
inline constexpr std::size_t kMaxText = sizeof(_cdd::cdd) - 1;

// Sets all 258 bytes of the record to zero.
void cddclear(_cdd& rec);

// The buffer one read of cmds.txt goes into: a read holds at most
// kReadMost bytes with its NUL, and the translation looks at whole 16-byte
// blocks, up to 15 bytes past that NUL. Every byte of the buffer must have
// been set (once, at its start, is enough).
inline constexpr std::size_t kReadMost = 400;
inline constexpr std::size_t kReadRoom = kReadMost + 16;
using ReadBuffer = char[kReadRoom];

// Where the translation stopped in a read: at the first CR, LF or NUL,
// which the cut overwrites in the buffer, so it is kept here.
struct LineCut {
  std::size_t at = 0;  // its place in the read
  uint8_t byte = 0;    // what it was: CR, LF, or NUL (maybe the read's own)
  // A backslash before a letter that makes no escape (\N, \e): kept as
  // written, and nearly always a typo. The first one's place in the read
  // plus 1 (0: none), and how many there are.
  uint16_t stray = 0;
  uint16_t strays = 0;
  uint8_t letter = 0;  // the first one's letter
};

// Translates one read of cmds.txt (NUL-terminated, as the stream library
// leaves it) into rec. The line end is cut off in tmp itself. Returns the
// length of the translated text in full; 0 means an empty line, for which
// rec is left untouched. Of a text longer than kMaxText the record keeps
// the first kMaxText bytes.
std::size_t xlatline(ReadBuffer& tmp, _cdd& rec, LineCut& cut);

inline std::size_t xlatline(ReadBuffer& tmp, _cdd& rec) {
  LineCut cut;
  return xlatline(tmp, rec, cut);
}

#endif  // TOLVARK_MESSAGE_H
