// Feeds arbitrary reads to the line translation and checks that every
// record it fills keeps the record's invariants and is, byte for byte,
// what the rules give when followed one step at a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "message.h"

namespace {

// The rules as written, one step at a time: cut the line end, clear the
// record, translate into it, count the text for len.
size_t reference(const char* read, _cdd& rec) {
  char tmp[401];
  std::memcpy(tmp, read, sizeof tmp);
  const size_t end = std::strcspn(tmp, "\r\n");
  tmp[end] = '\0';
  if (end == 0) return 0;
  std::memset(&rec, 0, sizeof rec);
  size_t p = 0;
  const auto put = [&](uint8_t b) {
    if (p < kMaxText) rec.cdd[p] = b;
    ++p;
  };
  for (size_t x = 0; x < end; ++x) {
    const uint8_t c = uint8_t(tmp[x]);
    if (c == '\\' && x + 1 < end) {
      const uint8_t ch = uint8_t(tmp[++x]);
      if (ch == 'r') {
        put(0x0D);
      } else if (ch == 'a') {
        put(0x07);
      } else if (ch == 'n') {
        put(0x0D);
        put(0x0A);
      } else if (ch == '\\') {
        put('\\');
      } else {
        put('\\');
        put(ch);
      }
    } else {
      put(c == '_' ? ' ' : c);
    }
  }
  size_t n = 0;
  while (n < sizeof rec.cdd && rec.cdd[n] != 0) ++n;
  rec.len = int16_t(n + 1);
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One read holds at most 399 bytes and a NUL; what lies behind them in
  // the buffer is left from earlier reads.
  ReadBuffer tmp;
  std::memset(tmp, 'x', sizeof tmp);
  const size_t n = size < 399 ? size : 399;
  std::memcpy(tmp, data, n);
  tmp[n] = '\0';
  _cdd rec, want;
  std::memset(&rec, 0xA5, sizeof rec);
  std::memset(&want, 0xA5, sizeof want);
  const size_t expected = reference(tmp, want);
  const size_t full = xlatline(tmp, rec);
  if (full != expected || std::memcmp(&rec, &want, sizeof rec) != 0) {
    std::abort();  // not what the rules give
  }
  if (full == 0) {
    for (const uint8_t b : rec.cdd) {
      if (b != 0xA5) std::abort();  // an empty line leaves the record alone
    }
    return 0;
  }
  size_t text = 0;
  while (text < sizeof rec.cdd && rec.cdd[text] != 0) ++text;
  if (text < 1 || text > kMaxText) std::abort();
  if (text != (full < kMaxText ? full : kMaxText)) std::abort();
  if (rec.len != int16_t(text + 1)) std::abort();
  for (size_t i = text; i < sizeof rec.cdd; ++i) {
    if (rec.cdd[i] != 0) std::abort();
  }
  for (size_t i = 0; i < text; ++i) {
    if (rec.cdd[i] == '_' && (i == 0 || rec.cdd[i - 1] != '\\')) std::abort();
  }
  return 0;
}
