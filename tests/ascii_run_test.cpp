// The tool's scan for a run of ASCII against a byte-by-byte reading of the
// same bytes: where the run ends, the line feeds in it, and the place
// after the last of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utf8.h"

namespace {

struct Run {
  std::size_t length = 0;
  unsigned long lfs = 0;
  std::size_t after_lf = 0;
};

Run by_bytes(const std::string& s) {
  Run r;
  r.after_lf = 7;  // left alone when there is no line feed
  for (; r.length < s.size() && uint8_t(s[r.length]) < 0x80; ++r.length) {
    if (s[r.length] == '\n') {
      ++r.lfs;
      r.after_lf = r.length + 1;
    }
  }
  return r;
}

Run scanned(const std::string& s) {
  Run r;
  r.lfs = 5;  // added to, not set
  r.after_lf = 7;
  r.length = ascii_run(reinterpret_cast<const unsigned char*>(s.data()),
                       s.size(), r.lfs, r.after_lf);
  r.lfs -= 5;
  return r;
}

void expect_same(const std::string& s, const std::string& what) {
  const Run want = by_bytes(s);
  const Run got = scanned(s);
  EXPECT_EQ(got.length, want.length) << what;
  EXPECT_EQ(got.lfs, want.lfs) << what;
  EXPECT_EQ(got.after_lf, want.after_lf) << what;
}

// Text of n bytes with a line feed every `every` bytes (none for 0).
std::string text(std::size_t n, std::size_t every) {
  std::string s(n, 'a');
  for (std::size_t i = 0; every != 0 && i < n; ++i) {
    if (i % every == every - 1) s[i] = '\n';
  }
  return s;
}

TEST(AsciiRun, FindsTheSameRunAsAReadingByteByByte) {
  // Lengths around the 16-byte steps, and far past the point where a
  // count of line feeds in each byte would pass 255.
  const std::vector<std::size_t> lengths = {0,  1,   15,   16,   17,   31,
                                            32, 255, 4080, 4096, 4097, 9000};
  for (const std::size_t n : lengths) {
    for (const std::size_t every : {0, 1, 2, 16, 17, 30, 400}) {
      expect_same(text(n, every), "length " + std::to_string(n) +
                                      ", a line feed every " +
                                      std::to_string(every));
    }
  }
}

TEST(AsciiRun, EndsAtTheFirstByteBeyondAscii) {
  for (const std::size_t at : {0, 1, 15, 16, 17, 33, 4095, 4111, 8999}) {
    std::string s = text(9000, 3);
    s[at] = char(0xC3);
    if (at + 1 < s.size()) s[at + 1] = char(0xBC);
    expect_same(s, "the byte beyond ASCII at " + std::to_string(at));
  }
}

}  // namespace
