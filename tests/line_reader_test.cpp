// The tool's line reads against the C library's fgets: the same pieces,
// byte for byte, the same end, for every kind of input.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "host.h"
#include "support/tempdir.h"

namespace {

struct Reads {
  std::vector<std::string> pieces;  // each read, NUL included
  bool failed = false;              // ferror after the last read
  int error = 0;                    // errno after the last read
};

// Reads the file to the end with limit 400, as the tool does.
Reads read_all(const std::string& path, bool by_host) {
  Reads r;
  FILE* f = std::fopen(path.c_str(), "rb");
  EXPECT_NE(f, nullptr) << path;
  if (f == nullptr) return r;
  host_stream_own(f);
  char tmp[401];
  for (;;) {
    // What a piece leaves behind its NUL must not matter.
    std::fill(std::begin(tmp), std::end(tmp), '\x55');
    errno = 0;
    const char* got =
        by_host ? host_gets(tmp, 400, f) : std::fgets(tmp, 400, f);
    if (got == nullptr) break;
    // The piece is what lies before the NUL that ends it: find that NUL
    // from the back of what could have been read.
    std::size_t n = 399;
    while (n > 0 && tmp[n] != '\0') --n;
    r.pieces.emplace_back(tmp, n + 1);
  }
  r.failed = std::ferror(f) != 0;
  r.error = errno;
  std::fclose(f);
  return r;
}

struct Case {
  const char* name;
  std::string bytes;
};

std::string line(std::size_t n, char c, const char* end) {
  return std::string(n, c) + end;
}

// A file larger than the reader's buffer, its lines running over each
// 64 KiB edge at every offset a little at a time.
std::string across_blocks() {
  std::string s;
  for (std::size_t k = 0; s.size() < 300'000; ++k) {
    s += line(k % 420, char('a' + k % 26), k % 3 == 0 ? "\r\n" : "\n");
  }
  return s;
}

const Case kCases[] = {
    {"AnEmptyFile", ""},
    {"OneLine", "Hello_World\r\n"},
    {"ALastLineWithoutALineEnd", "A\r\nD:\\\\DOS\\x"},
    {"EmptyLines", "\r\n\n\r\n"},
    {"A398CharacterLineSplitsBeforeItsLineFeed", line(398, 'x', "\r\n")},
    {"A399CharacterLine", line(399, 'y', "\n")},
    {"A400CharacterLine", line(400, 'z', "\n")},
    {"An800CharacterLineWithoutALineEnd", line(800, 'w', "")},
    {"NulBytesInsideLines", std::string("A\0B\r\n\0\nC\0", 9)},
    {"TheByte1AhIsOrdinary", "x\r\n\x1A"},
    {"LinesAcrossTheReadersBlocks", across_blocks()},
    {"ExactlyOneBlock", line(65535, 'q', "\n")},
};

class LineReads : public ::testing::TestWithParam<Case> {};

TEST_P(LineReads, GiveWhatFgetsGives) {
  testing_support::TempDir dir;
  dir.write("cmds.txt", GetParam().bytes);
  const std::string path = (dir / "cmds.txt").string();
  const Reads want = read_all(path, false);
  const Reads got = read_all(path, true);
  ASSERT_EQ(got.pieces.size(), want.pieces.size());
  for (std::size_t i = 0; i < want.pieces.size(); ++i) {
    ASSERT_EQ(got.pieces[i], want.pieces[i]) << "read " << i + 1 << " differs";
  }
  EXPECT_EQ(got.failed, want.failed);
}

INSTANTIATE_TEST_SUITE_P(Files, LineReads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });

// A directory opens, and every read of it fails: nothing is read and the
// stream says so, with the read's errno.
TEST(LineReadsOfADirectory, FailAsFgetsFails) {
  testing_support::TempDir dir;
  const Reads want = read_all(dir.path().string(), false);
  const Reads got = read_all(dir.path().string(), true);
  EXPECT_TRUE(got.pieces.empty());
  EXPECT_EQ(got.failed, want.failed);
  EXPECT_EQ(got.error, want.error);
}

}  // namespace
