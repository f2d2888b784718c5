// tolvark -f and -t: the input converted into the records' code page as
// iconv(1) converts it, '?' in place of what does not convert, said with
// line and column; and, without -f, the warning about UTF-8 text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using std::string_literals::operator""s;
using testing::HasSubstr;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr std::size_t kRecord = 258;

RunResult in_dir(const TempDir& dir, const std::vector<std::string>& argv) {
  RunOptions options;
  options.cwd = dir.path();
  return testing_support::run(argv, options);
}

// tolvark -q ARGS in dir.
RunResult tolvark(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {TOLVARK_BINARY, "-q"});
  return in_dir(dir, args);
}

// A shell command line in dir, with $T the tool.
RunResult sh(const TempDir& dir, const std::string& script) {
  return in_dir(dir, {"/bin/sh", "-c", "T=" TOLVARK_BINARY "; " + script});
}

// The records compiled from `bytes` as they are, with no conversion.
std::string compiled(const std::string& bytes) {
  TempDir dir;
  dir.write("in.txt", bytes);
  const RunResult r = tolvark(dir, {"-o", "out.dat", "in.txt"});
  return dir.read("out.dat");
}

// "" when the two files of records are the same, else the first record
// that differs.
std::string record_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  for (std::size_t k = 0; k * kRecord < got.size() || k * kRecord < want.size();
       ++k) {
    const std::string a =
        got.substr(std::min(got.size(), k * kRecord), kRecord);
    const std::string b =
        want.substr(std::min(want.size(), k * kRecord), kRecord);
    if (a != b) {
      return "record " + std::to_string(k) + " is " +
             testing::PrintToString(a.substr(2, a.find('\0', 2) - 2)) +
             ", not " +
             testing::PrintToString(b.substr(2, b.find('\0', 2) - 2));
    }
  }
  return "";
}

// The characters of a code page as UTF-8, by iconv(1): every byte but NUL,
// CR and LF, each a string of its own.
std::vector<std::string> repertoire(const std::string& code_page) {
  TempDir dir;
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    if (b != '\n' && b != '\r') bytes += char(b);
  }
  dir.write("cp.bin", bytes);
  const RunResult r =
      sh(dir, "iconv -f " + code_page + " -t UTF-8 cp.bin > utf8.txt");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string utf8 = dir.read("utf8.txt");
  std::vector<std::string> chars;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = uint8_t(utf8[i]);
    const std::size_t n = lead < 0x80   ? 1
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                                        : 4;
    chars.push_back(utf8.substr(i, n));
    i += n;
  }
  EXPECT_EQ(chars.size(), bytes.size()) << "iconv left out a character";
  return chars;
}

// Characters that none of the code pages below has.
const char* const kOutside[] = {"\xE4\xB8\xAD", "\xF0\x9F\x98\x80",
                                "\xE2\x98\x83", "\xC4\x80"};

// A UTF-8 message file of `lines` lines drawn from `chars` and the words and
// escapes of the message language: empty lines, CR LF and LF, lines longer
// than one read, and texts longer than a record. With `with_qmarks`, one
// character in fifty is from kOutside, and *with_qmarks is the same file
// with a '?' for each of them.
std::string message_file(const std::vector<std::string>& chars,
                         std::size_t lines, unsigned seed,
                         std::string* with_qmarks = nullptr) {
  std::mt19937 rng(seed);
  static const char* const kWords[] = {"Press_any_key", "\\n", "\\a",    "\\\\",
                                       "\\_",           "_",   "C:\\DOS"};
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    const std::size_t n = i % 97 == 0 ? 300 : i % 13 == 0 ? 0 : rng() % 40;
    for (std::size_t k = 0; k < n; ++k) {
      if (with_qmarks != nullptr && rng() % 50 == 0) {
        text += kOutside[rng() % std::size(kOutside)];
        *with_qmarks += '?';
        continue;
      }
      const std::string c = rng() % 4 == 0 ? kWords[rng() % std::size(kWords)]
                                           : chars[rng() % chars.size()];
      text += c;
      if (with_qmarks != nullptr) *with_qmarks += c;
    }
    text += i % 3 == 0 ? "\r\n" : "\n";
    if (with_qmarks != nullptr) *with_qmarks += i % 3 == 0 ? "\r\n" : "\n";
  }
  return text;
}

// ---- The same records as iconv, then tolvark -------------------------------

class ConvertedInput : public testing::TestWithParam<const char*> {};

// Large enough to be read ahead on threads; through a pipe it is read as
// the lines come. Either way the records are those of iconv's output.
TEST_P(ConvertedInput, CompilesToWhatIconvsOutputCompilesTo) {
  const std::string cp = GetParam();
  TempDir dir;
  const std::string text = message_file(repertoire(cp), 12000, 7);
  ASSERT_GT(text.size(), 256u * 1024);
  dir.write("in.txt", text);
  const RunResult via_iconv =
      sh(dir, "iconv -f UTF-8 -t " + cp + " in.txt | $T -q -o want.dat -");
  ASSERT_EQ(sh(dir, "iconv -f UTF-8 -t " + cp + " in.txt >/dev/null").status, 0)
      << "iconv does not convert the generated text";
  const std::string want = dir.read("want.dat");
  ASSERT_GT(want.size(), 5000 * kRecord);

  const RunResult file =
      tolvark(dir, {"-f", "UTF-8", "-t", cp, "-o", "file.dat", "in.txt"});
  EXPECT_EQ(file.status, via_iconv.status) << file.err;
  EXPECT_EQ(record_difference(dir.read("file.dat"), want), "");
  const RunResult pipe =
      sh(dir, "cat in.txt | $T -q --from-code=UTF-8 --to-code=" + cp +
                  " -o pipe.dat -");
  EXPECT_EQ(pipe.status, via_iconv.status) << pipe.err;
  EXPECT_EQ(record_difference(dir.read("pipe.dat"), want), "");
  // What is said about the lines is said alike, by the same lines.
  EXPECT_EQ(pipe.err, via_iconv.err);
  EXPECT_THAT(via_iconv.err, HasSubstr("more than one read takes"));
}

// With characters from outside the code page, the records are those of
// iconv's output for the same text with a '?' for each, and each is said.
TEST_P(ConvertedInput, PutsAQuestionMarkWhereIconvWouldStop) {
  const std::string cp = GetParam();
  TempDir dir;
  std::string replaced;
  const std::string text = message_file(repertoire(cp), 12000, 11, &replaced);
  dir.write("in.txt", text);
  dir.write("replaced.txt", replaced);
  ASSERT_NE(sh(dir, "iconv -f UTF-8 -t " + cp + " in.txt >/dev/null").status, 0)
      << "iconv converts all of the text";
  const RunResult via_iconv = sh(
      dir, "iconv -f UTF-8 -t " + cp + " replaced.txt | $T -q -o want.dat -");
  ASSERT_EQ(via_iconv.status == 0 || via_iconv.status == 102, true)
      << via_iconv.err;
  const std::size_t outside =
      std::size_t(std::count(replaced.begin(), replaced.end(), '?') -
                  std::count(text.begin(), text.end(), '?'));
  ASSERT_GT(outside, 1000u);
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "through a pipe" : "from the file");
    const RunResult r =
        pipe ? sh(dir, "cat in.txt | $T -q -f UTF-8 -t " + cp + " -o got.dat -")
             : tolvark(dir,
                       {"-f", "UTF-8", "-t", cp, "-o", "got.dat", "in.txt"});
    EXPECT_EQ(r.status, via_iconv.status == 0 ? 107 : 102);
    EXPECT_EQ(record_difference(dir.read("got.dat"), dir.read("want.dat")), "");
    std::size_t said = 0;
    for (std::size_t at = 0; (at = r.err.find("is not a character of " + cp,
                                              at)) != std::string::npos;
         ++at) {
      ++said;
    }
    EXPECT_EQ(said, outside);
  }
}

INSTANTIATE_TEST_SUITE_P(Charset, ConvertedInput,
                         testing::Values("CP437", "CP850", "CP858", "CP866"));

TEST(Charset, DefaultCodePageIsCp437) {
  TempDir dir;
  dir.write("in.txt",
            "Gr\xC3\xBC\xC3\x9F"
            "e\n");
  const RunResult r = tolvark(dir, {"-f", "UTF-8", "-o", "out.dat", "in.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(record_difference(dir.read("out.dat"), compiled("Gr\x81\xE1"
                                                            "e\n")),
            "");
}

// ---- What does not convert ------------------------------------------------

// Line by line: what is in it, what the record holds, what is said.
const char kFixture[] =
    "Preis:_5\xE2\x82\xAC\n"      // 1: the euro sign, not in CP437
    "\n"                          // 2
    "\xE6\x97\xA5\xE6\x9C\xAC\n"  // 3: two characters of Japanese
    "\xF0\x9F\x98\x80_smile\r\n"  // 4: outside the Basic Multilingual Plane
    "ab\xC3\n"                    // 5: a character cut short by the line end
    "x\xE2\x82y\n"                // 6: ... and by an ASCII letter
    "\xFF\xFEz\n"                 // 7: bytes that no UTF-8 holds
    "\xED\xA0\x80|\xC0\xAF\n"     // 8: a surrogate; a letter in two bytes
    "\xC3\xA9t\xC3\xA9\n";        // 9: all of it in CP437

const char kFixtureRecords[] =
    "Preis:_5?\n\n??\n?_smile\r\nab?\nx?y\n??z\n?|?\n\x82t\x82\n";

const char kFixtureSaid[] =
    "tolvark: NAME:1:9: U+20AC is not a character of CP437; '?' written in "
    "its place\n"
    "tolvark: NAME:3:1: U+65E5 is not a character of CP437; '?' written in "
    "its place\n"
    "tolvark: NAME:3:2: U+672C is not a character of CP437; '?' written in "
    "its place\n"
    "tolvark: NAME:4:1: U+1F600 is not a character of CP437; '?' written in "
    "its place\n"
    "tolvark: NAME:5:3: byte C3 is not UTF-8 text; '?' written in its place\n"
    "tolvark: NAME:6:2: bytes E2 82 are not UTF-8 text; '?' written in their "
    "place\n"
    "tolvark: NAME:7:1: byte FF is not UTF-8 text; '?' written in its place\n"
    "tolvark: NAME:7:2: byte FE is not UTF-8 text; '?' written in its place\n"
    "tolvark: NAME:8:1: bytes ED A0 80 are not UTF-8 text; '?' written in "
    "their place\n"
    "tolvark: NAME:8:3: bytes C0 AF are not UTF-8 text; '?' written in their "
    "place\n";

std::string named(std::string said, const std::string& name) {
  for (std::size_t at; (at = said.find("NAME")) != std::string::npos;)
    said.replace(at, 4, name);
  return said;
}

TEST(Charset, WritesAQuestionMarkInPlaceAndSaysWhere) {
  TempDir dir;
  dir.write("in.txt", kFixture);
  const RunResult r = tolvark(dir, {"-f", "UTF-8", "-o", "out.dat", "in.txt"});
  EXPECT_EQ(r.status, 107);
  EXPECT_EQ(r.err, named(kFixtureSaid, "in.txt"));
  EXPECT_EQ(record_difference(dir.read("out.dat"), compiled(kFixtureRecords)),
            "");
  // Standard input is read as the lines come, and said alike.
  const RunResult pipe = sh(dir, "cat in.txt | $T -q -f UTF-8 -o pipe.dat -");
  EXPECT_EQ(pipe.status, 107);
  EXPECT_EQ(pipe.err, named(kFixtureSaid, "standard input"));
  EXPECT_EQ(dir.read("pipe.dat"), dir.read("out.dat"));
}

TEST(Charset, CheckSaysTheSameAndWritesNothing) {
  TempDir dir;
  dir.write("in.txt", kFixture);
  dir.write("cmds.dat", "earlier");
  const RunResult r = tolvark(dir, {"--check", "-f", "UTF-8", "in.txt"});
  EXPECT_EQ(r.status, 106);
  EXPECT_EQ(r.err, named(kFixtureSaid, "in.txt"));
  EXPECT_EQ(dir.read("cmds.dat"), "earlier");
}

// The conversion's messages and those about the lines, in line order: the
// conversion counts characters in lines, not reads.
TEST(Charset, SaysItsMessagesAmongTheOthersInLineOrder) {
  TempDir dir;
  dir.write("in.txt", "one\n" + std::string(450, 'a') + "\xE2\x82\xAC\n" +
                          "a\0b\xE2\x82\xAC\n"s + std::string(300, 'c') +
                          "\n\xE2\x82\xAC");
  const RunResult r = tolvark(dir, {"-f", "UTF-8", "in.txt"});
  EXPECT_EQ(r.status, 102);  // the cut comes before the '?'
  EXPECT_EQ(r.err,
            "tolvark: in.txt:2:451: U+20AC is not a character of CP437; '?' "
            "written in its place\n"
            "tolvark: in.txt:2: message is 399 bytes long; kept the first "
            "255\n"
            "tolvark: in.txt:2: line is 451 bytes long, more than one read "
            "takes (399): it became 2 records, numbers 1 to 2\n"
            "tolvark: in.txt:3:4: U+20AC is not a character of CP437; '?' "
            "written in its place\n"
            "tolvark: in.txt:3:2: a NUL byte ends the message: 2 bytes after "
            "it dropped\n"
            "tolvark: in.txt:4: message is 300 bytes long; kept the first "
            "255\n"
            "tolvark: in.txt:5:1: U+20AC is not a character of CP437; '?' "
            "written in its place\n");
}

// A small file converts far ahead of its compile: its 600 messages, many
// more than wait at once, come out in the order of the lines all the same.
TEST(Charset, SaysManyMessagesOfASmallFileInLineOrder) {
  TempDir dir;
  std::string text, want;
  for (int line = 1; line <= 600; ++line) {
    text += "m\xFF\n";
    want += "tolvark: in.txt:" + std::to_string(line) +
            ":2: byte FF is not UTF-8 text; '?' written in its place\n";
  }
  dir.write("in.txt", text);
  const RunResult r = tolvark(dir, {"-q", "-f", "UTF-8", "in.txt"});
  EXPECT_EQ(r.status, 107);
  std::size_t at = 0;
  while (at < r.err.size() && at < want.size() && r.err[at] == want[at]) ++at;
  EXPECT_EQ(r.err, want) << "first difference at byte " << at << ": "
                         << r.err.substr(r.err.rfind('\n', at) + 1, 60);
}

// Read ahead on threads, the messages still name the lines; far more of
// them than wait at once are all said, each once, in the order of the
// lines.
TEST(Charset, SaysEveryReplacementOfALargeFileByItsLine) {
  TempDir dir;
  std::string text, want;
  std::set<unsigned long> euro_lines;
  for (unsigned long line = 1; line <= 200000; ++line) {
    const bool euro = line == 1 || line == 99999 || line == 200000 ||
                      (line >= 150000 && line < 151000);
    text += euro ? "m\xE2\x82\xAC\n" : "m\n";
    want += euro ? "m?\n" : "m\n";
    if (euro) euro_lines.insert(line);
  }
  dir.write("in.txt", text);
  const RunResult r = tolvark(dir, {"-f", "UTF-8", "in.txt"});
  EXPECT_EQ(r.status, 107);
  EXPECT_EQ(record_difference(dir.read("cmds.dat"), compiled(want)), "");
  std::vector<unsigned long> said;
  for (std::size_t at = 0;
       (at = r.err.find("in.txt:", at)) != std::string::npos;) {
    at += 7;
    said.push_back(std::stoul(r.err.substr(at)));
    EXPECT_EQ(r.err.substr(r.err.find(':', at), 3), ":2:");
  }
  const std::vector<unsigned long> want_said(euro_lines.begin(),
                                             euro_lines.end());
  ASSERT_EQ(said.size(), want_said.size());
  for (std::size_t i = 0; i < said.size(); ++i) {
    ASSERT_EQ(said[i], want_said[i]) << "message " << i << " out of order";
  }
}

struct Marked {
  const char* name;
  std::string bytes;
  std::string records;  // the text compiled without conversion
  std::string said;
};

class ByteOrderMark : public testing::TestWithParam<Marked> {};

TEST_P(ByteOrderMark, IsDroppedAtTheStartOnly) {
  const Marked& c = GetParam();
  TempDir dir;
  dir.write("in.txt", c.bytes);
  const RunResult r = tolvark(dir, {"-f", "UTF-8", "in.txt"});
  EXPECT_EQ(r.err, c.said);
  EXPECT_EQ(r.status, c.said.empty() ? 0 : 107);
  EXPECT_EQ(record_difference(dir.read("cmds.dat"), compiled(c.records)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Charset, ByteOrderMark,
    testing::Values(
        Marked{"AtTheStart", "\xEF\xBB\xBFHello\n\xC3\xBC\n", "Hello\n\x81\n",
               ""},
        Marked{"Alone", "\xEF\xBB\xBF", "", ""},
        Marked{"InTheMiddle",
               "a\xEF\xBB\xBF"
               "b\n",
               "a?b\n",
               "tolvark: in.txt:1:2: U+FEFF is not a character of CP437; '?' "
               "written in its place\n"},
        Marked{"TwiceAtTheStart", "\xEF\xBB\xBF\xEF\xBB\xBFx\n", "?x\n",
               "tolvark: in.txt:1:1: U+FEFF is not a character of CP437; '?' "
               "written in its place\n"}),
    [](const testing::TestParamInfo<Marked>& info) { return info.param.name; });

TEST(Charset, ConvertsFromOtherCharsetsToo) {
  TempDir dir;
  // "Grüße €" in UTF-16 with its byte order mark, into CP858.
  dir.write("in.txt", "\xFF\xFEG\0r\0\xFC\0\xDF\0e\0 \0\xAC\x20\n\0"s);
  const RunResult r = tolvark(dir, {"-f", "UTF-16", "-t", "CP858", "in.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(record_difference(dir.read("cmds.dat"), compiled("Gr\x81\xE1"
                                                             "e \xD5\n")),
            "");
}

// ---- Without -f: the bytes as they are ------------------------------------

struct Unconverted {
  const char* name;
  std::string bytes;
  std::string said;  // "" for nothing
};

class UnconvertedInput : public testing::TestWithParam<Unconverted> {};

TEST_P(UnconvertedInput, CompilesByteForByteAndWarnsOfUtf8) {
  const Unconverted& c = GetParam();
  for (const bool pipe : {false, true}) {
    TempDir dir;
    dir.write("in.txt", c.bytes);
    const RunResult r = pipe ? sh(dir, "cat in.txt | $T -q -o out.dat -")
                             : tolvark(dir, {"-o", "out.dat", "in.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, named(c.said, pipe ? "standard input" : "in.txt"));
    EXPECT_EQ(dir.read("out.dat"), compiled(c.bytes));
    const RunResult check = tolvark(dir, {"--check", "in.txt"});
    EXPECT_EQ(check.status, c.said.empty() ? 0 : 106);
  }
}

std::string utf8_warning(const char* where, const char* code) {
  return "tolvark: NAME:"s + where + ": the input is UTF-8 text (here " + code +
         ", its first character beyond ASCII), compiled byte for byte: a DOS "
         "program shows other characters; -f UTF-8 converts it to the code "
         "page\n";
}

std::string large(const std::string& line, std::size_t lines,
                  const std::string& then) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += line;
  return text + then;
}

INSTANTIATE_TEST_SUITE_P(
    Charset, UnconvertedInput,
    testing::Values(
        Unconverted{"Ascii", "Hello\n\\a\n", ""},
        Unconverted{"Utf8",
                    "one\n\nGr\xC3\xBC\xC3\x9F"
                    "e\n",
                    utf8_warning("3:3", "U+00FC")},
        Unconverted{"Utf8WithAByteOrderMark", "\xEF\xBB\xBFHi\n",
                    utf8_warning("1:1", "U+FEFF")},
        Unconverted{"CodePageBytes",
                    "Gr\x81\xE1"
                    "e\n",
                    ""},
        Unconverted{"Utf8ThenAStrayByte", "\xC3\xBC\n\xFC\n", ""},
        Unconverted{"Utf8CutShortAtTheEnd", "\xC3\xBC\n\xE2\x82", ""},
        Unconverted{"LargeUtf8",
                    large("Press_any_key\r\n", 150000,
                          "ab\xE2\x82\xAC\n" + large("x\n", 20000, "")),
                    utf8_warning("150001:3", "U+20AC")},
        Unconverted{"LargeWithAStrayByteAtTheEnd",
                    large("\xC3\xBC\n", 150000, "\xFC\n"), ""}),
    [](const testing::TestParamInfo<Unconverted>& info) {
      return info.param.name;
    });

}  // namespace
