// Feeds arbitrary reads to the line translation and checks that every
// record it fills keeps the record's invariants.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One read holds at most 399 bytes and a NUL.
  char tmp[401] = {};
  const size_t n = size < 399 ? size : 399;
  std::memcpy(tmp, data, n);
  _cdd rec;
  std::memset(&rec, 0xA5, sizeof rec);
  const size_t full = xlatline(tmp, rec);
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
