// The message record and the escape language of cmds.txt.
#include "message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The record's bytes as the file holds them.
std::string bytes_of(const _cdd& rec) {
  return {reinterpret_cast<const char*>(&rec), sizeof rec};
}

// The text field up to its first NUL.
std::string text_of(const _cdd& rec) {
  return {reinterpret_cast<const char*>(rec.cdd),
          strnlen(reinterpret_cast<const char*>(rec.cdd), sizeof rec.cdd)};
}

// Every record the tool writes keeps these, whatever the line held.
void expect_invariants(const _cdd& rec) {
  const std::string text = text_of(rec);
  ASSERT_GE(text.size(), 1u);
  ASSERT_LE(text.size(), 255u);
  EXPECT_EQ(rec.len, int16_t(text.size() + 1));
  for (std::size_t i = text.size(); i < sizeof rec.cdd; ++i) {
    ASSERT_EQ(rec.cdd[i], 0) << "zero fill broken at " << i;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_') {
      EXPECT_TRUE(i > 0 && text[i - 1] == '\\') << "bare underscore at " << i;
    }
  }
}

// Translates one read given as its bytes (the buffer is NUL-terminated
// behind them, as the stream library leaves it).
std::size_t translate(const std::string& read, _cdd& rec) {
  ReadBuffer tmp = {};
  std::memcpy(tmp, read.data(), read.size());
  return xlatline(tmp, rec);
}

struct Case {
  const char* name;
  std::string read;
  std::string text;  // empty: an empty line, no record
};

class Translate : public testing::TestWithParam<Case> {};

TEST_P(Translate, GivesTextAndLength) {
  const Case& c = GetParam();
  _cdd rec;
  std::memset(&rec, 0xAA, sizeof rec);  // an empty line leaves this alone
  const std::size_t n = translate(c.read, rec);
  if (c.text.empty()) {
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(bytes_of(rec), std::string(sizeof rec, '\xAA'));
    return;
  }
  EXPECT_EQ(n, c.text.size());
  EXPECT_EQ(text_of(rec), c.text);
  expect_invariants(rec);
}

using std::string_literals::operator""s;

INSTANTIATE_TEST_SUITE_P(
    Lines, Translate,
    testing::Values(
        Case{"Underscore", "Hello_World\r\n", "Hello World"},
        Case{"OneUnderscore", "_", " "}, Case{"BlanksAreText", "   \n", "   "},
        Case{"Return", "\\r", "\r"}, Case{"Bell", "\\a", "\a"},
        Case{"NewLine", "\\n", "\r\n"}, Case{"Backslash", "\\\\", "\\"},
        Case{"CapitalNIsNoEscape", "\\N", "\\N"},
        Case{"TabLetterIsNoEscape", "\\t", "\\t"},
        Case{"DigitIsNoEscape", "\\0", "\\0"},
        Case{"EscapedUnderscore", "\\_", "\\_"},
        Case{"BackslashTakenAsCh", "\\\\n", "\\n"},
        Case{"PairsLeftToRight", "\\\\\\n", "\\\r\n"},
        Case{"Mixed", "Line1\\nLine2\\a\r\n", "Line1\r\nLine2\a"},
        Case{"CrEndsTextBeforeLf", "A\rB\n", "A"},
        Case{"NulEndsText", "A\0B\n"s, "A"},
        Case{"Eof1AIsText", "\x1A", "\x1A"},
        Case{"HighBytesAndTab", "\x82\x09\x41", "\x82\x09\x41"},
        Case{"BellPassesThrough", "x\ay", "x\ay"},
        Case{"TrailingBackslashStays", "abc\\\r\n", "abc\\"},
        Case{"LoneBackslash", "\\\n", "\\"}, Case{"EmptyCrLf", "\r\n", ""},
        Case{"EmptyCrFirst", "\rA\n", ""}, Case{"EmptyLf", "\n", ""},
        Case{"EmptyNulFirst", "\0A\n"s, ""}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Translate, CutsTheLineEndInTheBuffer) {
  ReadBuffer tmp = "ab\r\ncd";
  _cdd rec;
  translate("", rec);
  xlatline(tmp, rec);
  EXPECT_STREQ(tmp, "ab");
  EXPECT_EQ(tmp[3], '\n') << "bytes behind the cut are left alone";
}

TEST(Translate, ClearsWhatALongerMessageLeft) {
  _cdd rec;
  translate(std::string(200, 'x'), rec);
  translate("y", rec);
  EXPECT_EQ(bytes_of(rec), "\x02\x00y"s + std::string(255, '\0'));
}

TEST(Record, OneCharacterGivesALengthOf2AndThatByte) {
  _cdd rec;
  translate("x", rec);
  EXPECT_EQ(bytes_of(rec), "\x02\x00x"s + std::string(255, '\0'));
}

TEST(Record, FullTextEndsInTheLastByte) {
  _cdd rec;
  ASSERT_EQ(translate(std::string(255, 'm'), rec), 255u);
  const std::string b = bytes_of(rec);
  EXPECT_EQ(b.substr(0, 2), "\x00\x01"s);  // len 256, low byte first
  EXPECT_EQ(b.substr(2, 255), std::string(255, 'm'));
  EXPECT_EQ(b[257], '\0');
}

// A text past 255 bytes keeps its first 255 and every invariant; the
// result tells the caller how long it would have been.
TEST(Record, LongTextKeepsItsFirst255Bytes) {
  struct {
    std::string read;
    std::size_t full;
    std::string kept;
  } cases[] = {
      {std::string(399, 'a'), 399, std::string(255, 'a')},
      {std::string(256, '_'), 256, std::string(255, ' ')},
      // The CR LF of an escape straddles the edge: only the CR fits.
      {std::string(254, 'a') + "\\nzz", 258, std::string(254, 'a') + "\r"},
      // Escapes shrink the line: 300 input bytes fit in 150.
      {[] {
         std::string s;
         for (int i = 0; i < 150; ++i) s += "\\\\";
         return s;
       }(),
       150, std::string(150, '\\')},
  };
  for (const auto& c : cases) {
    _cdd rec;
    EXPECT_EQ(translate(c.read, rec), c.full);
    EXPECT_EQ(text_of(rec), c.kept);
    expect_invariants(rec);
  }
}

TEST(Record, ClearZeroesEveryByte) {
  _cdd rec;
  std::memset(&rec, 0xFF, sizeof rec);
  cddclear(rec);
  EXPECT_EQ(bytes_of(rec), std::string(258, '\0'));
}

}  // namespace
