// tolvark-dump: the way back from cmds.dat to cmds.txt. A line written for
// a record must translate to exactly that record's text, and a record that
// no line can give must be named with its number and the reason.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "message.h"
#include "msgline.h"
#include "support/record.h"
#include "support/run.h"
#include "support/tempdir.h"

namespace {

using std::string_literals::operator""s;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::record;

// What the tool makes of one line: the text, or "" for an empty line.
std::string compile_line(const std::string& line) {
  if (line.size() >= kReadMost) return "<more than one read>";
  ReadBuffer tmp = {};
  line.copy(tmp, line.size());
  _cdd rec;
  if (xlatline(tmp, rec) == 0) return "";
  return {reinterpret_cast<const char*>(rec.cdd),
          strnlen(reinterpret_cast<const char*>(rec.cdd), sizeof rec.cdd)};
}

// Checks that the line written for `text` is one read and gives it back.
void expect_round_trip(const std::string& text) {
  const MsgLine m = msgline(text);
  ASSERT_EQ(m.why, "") << "for the text " << testing::PrintToString(text);
  EXPECT_LE(m.line.size(), kMaxLine);
  EXPECT_EQ(m.line.find_first_of("\r\n\0"s), std::string::npos);
  EXPECT_EQ(compile_line(m.line), text)
      << "the line " << testing::PrintToString(m.line);
  EXPECT_EQ(msgtext(m.line), text)
      << "msgtext of the line " << testing::PrintToString(m.line);
}

// A text of n bytes that some line gives: every byte the tool can put in a
// text, weighted towards those that the escapes are about.
std::string random_text(std::mt19937& rng, std::size_t n) {
  static const char* const kPieces[] = {"\\_", "\r\n", "\r", "\a", " ",
                                        "\\",  "\\\\", "r",  "a",  "n"};
  std::string text;
  while (text.size() < n) {
    if (rng() % 2) {
      text += kPieces[rng() % std::size(kPieces)];
    } else {
      const char b = char(1 + rng() % 255);
      if (b != '\n' && b != '_') text += b;
    }
  }
  text.resize(n);
  return text;
}

struct Written {
  const char* name;
  std::string text;
  std::string line;
};

class WrittenLines : public testing::TestWithParam<Written> {};

TEST_P(WrittenLines, ReadWellAndCompileBack) {
  const Written& c = GetParam();
  EXPECT_EQ(msgline(c.text).line, c.line);
  expect_round_trip(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    MsgLine, WrittenLines,
    testing::Values(
        Written{"BlankAsUnderscore", "Hello World", "Hello_World"},
        Written{"CrLfAsN", "Line1\r\nLine2", "Line1\\nLine2"},
        Written{"LoneCrAsR", "a\rb", "a\\rb"},
        Written{"CrCrLf", "\r\r\n", "\\r\\n"},
        Written{"BellAsA", "\a!", "\\a!"},
        // Before a letter it is doubled all the same: the tool says a
        // backslash before a letter that makes no escape.
        Written{"BackslashIsDoubledBeforeLetters", "C:\\DOS\\x",
                "C:\\\\DOS\\\\x"},
        Written{"BackslashStandsBeforePlainBytes", "1\\2\\.\\:", "1\\2\\.\\:"},
        Written{"BackslashDoubledBeforeEscapeLetters", "\\n\\r\\a",
                "\\\\n\\\\r\\\\a"},
        Written{"BackslashDoubledBeforeBackslash", "\\\\", "\\\\\\"},
        Written{"BackslashDoubledBeforeEscapes", "\\\r\\\a\\ ",
                "\\\\\\r\\\\\\a\\\\_"},
        Written{"BackslashUnderscore", "my\\_file", "my\\_file"},
        Written{"BackslashBackslashUnderscore", "\\\\_", "\\\\\\_"},
        Written{"TrailingBackslash", "path\\", "path\\"},
        Written{"CapitalsAreNoEscapesButDoubled", "\\N\\R\\A",
                "\\\\N\\\\R\\\\A"},
        Written{"HighAndControlBytesStand", "\x82\t\xFF\x1A\x01",
                "\x82\t\xFF\x1A\x01"}),
    [](const testing::TestParamInfo<Written>& info) {
      return info.param.name;
    });

// Escapes make a line longer than its text. Where the readable line would
// be more than one read, bells stand as they are, and blanks too, which
// spares the doubling of a backslash before them.
TEST(MsgLine, FallsBackToLiteralBlanksAndBellsForLongTexts) {
  std::string cr_escapes;
  for (int i = 0; i < 144; ++i) cr_escapes += "\\r";
  const std::string bells = std::string(144, '\r') + std::string(111, '\a');
  EXPECT_EQ(msgline(bells).line, cr_escapes + std::string(111, '\a'));
  expect_round_trip(bells);

  std::string pairs;  // backslash, blank: \\_ readable, "\ " short
  for (int i = 0; i < 91; ++i) pairs += "\\ ";
  const std::string blanks = std::string(72, '\r') + pairs;
  EXPECT_EQ(msgline(blanks).line, cr_escapes.substr(0, 144) + pairs);
  expect_round_trip(blanks);

  // Short texts keep the readable way.
  EXPECT_EQ(msgline("\a \\ ").line, "\\a_\\\\_");
}

// msgtext reads any line as the compile does, whatever bytes it holds;
// past a record's 255 bytes it goes on where the record is cut.
TEST(MsgText, TranslatesEveryLineAsTheCompileDoes) {
  std::mt19937 rng(7);
  static const char* const kPieces[] = {"\\", "_", "\r", "\a", "\n",
                                        "\r\n", "\0", "\\_", "\\\\"};
  for (int i = 0; i < 2000; ++i) {
    std::string line;
    const std::size_t n = 1 + rng() % 398;
    while (line.size() < n) {
      if (rng() % 2) {
        line += kPieces[rng() % std::size(kPieces)];
      } else {
        line += char(1 + rng() % 255);
      }
    }
    line.resize(n);
    const std::string want = compile_line(line);
    const std::string got = msgtext(line);
    EXPECT_EQ(got.substr(0, kMaxText), want)
        << "for the line " << testing::PrintToString(line);
    if (testing::Test::HasFailure()) break;
  }
}

TEST(MsgLine, RefusesTextsNoLineGives) {
  struct Case {
    std::string text;
    const char* why;
  };
  for (const Case& c : {
           Case{"a\nb",
                "byte 1 of the text is a line feed without a carriage return "
                "before it, which no escape gives"},
           Case{"x_",
                "byte 1 of the text is an underscore without a backslash "
                "before it, which no escape gives"},
           Case{"\r_",
                "byte 1 of the text is an underscore without a backslash "
                "before it, which no escape gives"},
           Case{std::string(200, '\r'),
                "its line would be 400 characters long, more than one read "
                "takes (399)"},
       }) {
    EXPECT_EQ(msgline(c.text).why, c.why) << testing::PrintToString(c.text);
  }
}

// Texts of every byte the tool can put in a text, weighted towards the
// bytes that the escapes are about, long and short.
TEST(MsgLine, RandomTextsCompileBack) {
  std::mt19937 rng(20261222);
  int written = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = random_text(rng, 1 + rng() % 255);
    if (!msgline(text).why.empty()) continue;  // too long for one read
    ++written;
    expect_round_trip(text);
    if (HasFailure()) break;
  }
  EXPECT_GT(written, 10000);
}

// ---- The command --------------------------------------------------------

RunOptions in_dir(const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  return options;
}

RunResult dump(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TOLVARK_DUMP_BINARY);
  return testing_support::run(args, in_dir(dir));
}

RunResult tolvark(const TempDir& dir) {
  return testing_support::run({TOLVARK_BINARY}, in_dir(dir));
}

// cmds.dat -> tolvark-dump --text -> tolvark gives cmds.dat again.
void expect_dump_compiles_back(const std::string& dat) {
  TempDir dir;
  dir.write("cmds.dat", dat);
  RunResult d = dump(dir, {"--text"});
  ASSERT_EQ(d.status, 0) << d.err;
  ASSERT_EQ(d.err, "");
  dir.write("cmds.txt", d.out);
  RunResult t = tolvark(dir);
  ASSERT_EQ(t.status, 0) << t.err;
  const std::string again = dir.read("cmds.dat");
  ASSERT_EQ(again.size(), dat.size());
  for (std::size_t k = 0; k < dat.size(); k += 258) {
    ASSERT_EQ(again.substr(k, 258), dat.substr(k, 258))
        << "record " << k / 258 << " differs";
  }
}

TEST(TolvarkDump, ShippedExamplesCompileBack) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (entry.path().extension() != ".txt") continue;
    SCOPED_TRACE(entry.path().string());
    TempDir dir;
    std::filesystem::copy_file(entry.path(), dir / "cmds.txt");
    ASSERT_EQ(tolvark(dir).status, 0);
    const std::string dat = dir.read("cmds.dat");
    ASSERT_GT(dat.size(), 0u);
    expect_dump_compiles_back(dat);
    ++examples;
  }
  EXPECT_GT(examples, 0);
}

// Records of every byte and escape, texts of 1 to 255 bytes, some whose
// line only fits one read when its blanks stand as they are.
TEST(TolvarkDump, GeneratedFileCompilesBack) {
  std::mt19937 rng(258);
  std::string dat;
  int records = 0;
  while (records < 400) {
    const std::string text =
        random_text(rng, records < 100 ? 255 : 1 + rng() % 255);
    if (!msgline(text).why.empty()) continue;
    dat += record(text);
    ++records;
  }
  for (int b = 1; b < 256; ++b)
    if (b != '\n' && b != '_') dat += record(std::string(1, char(b)));
  // A line of exactly one read: the LF behind it is a read of its own.
  dat += record(std::string(144, '\r') + std::string(111, '\a'));
  expect_dump_compiles_back(dat);
}

TEST(TolvarkDump, ListsRecordsForAPerson) {
  TempDir dir;
  dir.write("cmds.dat", record("Hello World") + record("Line1\r\nLine2\a") +
                            record("C:\\new\\DOS") + record("\x1b[2J\x82"));
  RunResult r = dump(dir, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "   0  len  12  Hello_World\n"
            "   1  len  14  Line1\\nLine2\\a\n"
            "   2  len  11  C:\\\\new\\\\DOS\n"
            "   3  len   6  <1B>[2J<82>\n");
}

struct BadFile {
  const char* name;
  std::string dat;
  std::string why;  // what standard error says, the record numbered
};

std::string with_len(std::string rec, int len) {
  rec[0] = char(len & 0xFF);
  rec[1] = char((len >> 8) & 0xFF);
  return rec;
}

std::string with_byte(std::string rec, std::size_t at, char b) {
  rec[at] = b;
  return rec;
}

class BadRecords : public testing::TestWithParam<BadFile> {};

TEST_P(BadRecords, AreNamedWithTheirNumberAndReason) {
  const BadFile& c = GetParam();
  const std::string good = record("good");
  TempDir dir;
  dir.write("cmds.dat", good + c.dat + (c.dat.size() % 258 ? "" : good));
  RunResult r = dump(dir, {"--text"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tolvark-dump: cmds.dat: record 1: " + c.why + "\n");
  // The other records are still written.
  EXPECT_EQ(r.out, c.dat.size() % 258 ? "good\n" : "good\ngood\n");
  // The listing names it the same way and shows it as well as it can.
  RunResult l = dump(dir, {"cmds.dat"});
  EXPECT_EQ(l.status, 1);
  EXPECT_EQ(l.err, r.err);
}

INSTANTIATE_TEST_SUITE_P(
    TolvarkDump, BadRecords,
    testing::Values(
        BadFile{"LengthFieldTooLarge", with_len(record("abc"), 9),
                "the length field says 9, but the text is 3 bytes long (it "
                "should say 4)"},
        BadFile{"LengthFieldZero", with_len(record("abc"), 0),
                "the length field says 0, but the text is 3 bytes long (it "
                "should say 4)"},
        BadFile{"BytesAfterTheText", with_byte(record("abc"), 257, 'z'),
                "byte 257 of the record, after the text, is 7Ah, not 00h"},
        BadFile{"EmptyText", with_len(std::string(258, '\0'), 1),
                "the text is empty"},
        BadFile{"NoNulInTheText",
                with_len(std::string(2, '\0') + std::string(256, 'x'), 257),
                "the text fills all 256 bytes, with no NUL after it"},
        BadFile{"BareUnderscore", record("a_b"),
                "byte 1 of the text is an underscore without a backslash "
                "before it, which no escape gives"},
        BadFile{"LoneLineFeed", record("a\nb"),
                "byte 1 of the text is a line feed without a carriage "
                "return before it, which no escape gives"},
        BadFile{"LineLongerThanOneRead", record(std::string(255, '\r')),
                "its line would be 510 characters long, more than one read "
                "takes (399)"},
        BadFile{"TwoFaultsAtOnce", with_len(record("a_"), 7),
                "the length field says 7, but the text is 2 bytes long (it "
                "should say 3); byte 1 of the text is an underscore without "
                "a backslash before it, which no escape gives"},
        BadFile{"FileSizeNotAMultipleOfTheRecord", std::string(100, 'p'),
                "the file ends 100 bytes into it; a record is 258 bytes"}),
    [](const testing::TestParamInfo<BadFile>& info) {
      return info.param.name;
    });

TEST(TolvarkDump, ReportsAFileItCannotRead) {
  TempDir dir;
  RunResult r = dump(dir, {"missing.dat"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "tolvark-dump: cannot read missing.dat: No such file or "
            "directory\n");
}

TEST(TolvarkDump, RefusesUnknownOptions) {
  TempDir dir;
  RunResult r = dump(dir, {"-x"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "tolvark-dump: invalid option -- 'x'\n"
            "Try 'tolvark-dump --help' for more information.\n");
}

TEST(TolvarkDump, ReportsOutputThatCannotBeWritten) {
  TempDir dir;
  dir.write("cmds.dat", record("x"));
  RunResult r = testing_support::run(
      {"/bin/sh", "-c", std::string(TOLVARK_DUMP_BINARY) + " >/dev/full"},
      in_dir(dir));
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, testing::HasSubstr("cannot write standard output"));
}

// ---- Memory --------------------------------------------------------------

// What the command is given below: less than the inputs it reads, many
// times what a buffer of records takes.
constexpr long kMemoryMiB = 48;

// Runs `tolvark-dump ARGS` through sh, so that ARGS may redirect, with
// kMemoryMiB of address space as `ulimit -v` sets it. AddressSanitizer
// reserves terabytes of address space, so under it the limit is on what it
// maps instead, with a quarantine of freed blocks small enough to fit.
RunResult dump_in_little_memory(const TempDir& dir, const std::string& args,
                                RunOptions options) {
  options.cwd = dir.path();
  std::string script = "exec \"$0\" " + args;
  if (testing_support::kAddressSanitizer) {
    const char* inherited = std::getenv("ASAN_OPTIONS");
    options.env.push_back("ASAN_OPTIONS="s + (inherited ? inherited : "") +
                          ":mmap_limit_mb=" + std::to_string(kMemoryMiB) +
                          ":quarantine_size_mb=8");
  } else {
    script = "ulimit -v " + std::to_string(kMemoryMiB * 1024) + " && " + script;
  }
  return testing_support::run({"/bin/sh", "-c", script, TOLVARK_DUMP_BINARY},
                              options);
}

// The end of a long standard error, where a crash says what it was.
std::string last_words(const std::string& err) {
  return err.size() > 600 ? "..." + err.substr(err.size() - 600) : err;
}

std::string first_line(const std::string& s) {
  return s.substr(0, s.find('\n') + 1);
}

std::string last_line(const std::string& s) {
  const std::size_t end =
      s.size() < 2 ? std::string::npos : s.rfind('\n', s.size() - 2);
  return end == std::string::npos ? s : s.substr(end + 1);
}

// "" when the two are the same, or else the first line where they differ.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const std::size_t at = std::size_t(
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
      got.begin());
  const std::size_t start = at == 0 ? 0 : got.rfind('\n', at - 1) + 1;
  const auto line = [start](const std::string& s) {
    return testing::PrintToString(s.substr(start, s.find('\n', start) - start));
  };
  const auto lines = std::count(got.begin(), got.begin() + long(start), '\n');
  return "line " + std::to_string(lines + 1) + " is " + line(got) + ", not " +
         line(want) + " (" + std::to_string(got.size()) + " bytes, not " +
         std::to_string(want.size()) + ")";
}

struct EndlessRun {
  const char* name;
  const char* args;        // for sh: the input and any redirections
  long stdout_read_limit;  // -1: read to the end
  int timeout_seconds;
  int status;
  const char* err_ends;  // the last line of standard error, if any
};

void PrintTo(const EndlessRun& c, std::ostream* os) { *os << c.name; }

class DevZero : public testing::TestWithParam<EndlessRun> {};

// Every record of /dev/zero is empty, and named so; the listing shows it
// all the same, the message file leaves it out.
TEST_P(DevZero, DumpsInLittleMemoryUntil) {
  const EndlessRun& c = GetParam();
  TempDir dir;
  RunOptions options;
  options.stdout_read_limit = c.stdout_read_limit;
  options.timeout_seconds = c.timeout_seconds;
  RunResult r = dump_in_little_memory(dir, c.args, options);
  EXPECT_EQ(r.status, c.status) << last_words(r.err);
  EXPECT_EQ(last_line(r.err), c.err_ends);
  if (c.stdout_read_limit < 0) return;
  EXPECT_EQ(first_line(r.out), "   0  len   0  \n");
  EXPECT_EQ(first_line(r.err),
            "tolvark-dump: /dev/zero: record 0: the text is empty\n");
  // It went on well past what would fit in its memory at once.
  const long records = std::count(r.out.begin(), r.out.end(), '\n');
  EXPECT_GT(records * 258, kMemoryMiB << 20) << records << " records shown";
}

INSTANTIATE_TEST_SUITE_P(
    TolvarkDump, DevZero,
    testing::Values(
        EndlessRun{"TheReaderGoesAway", "/dev/zero", 4 << 20, 60, 2,
                   "tolvark-dump: cannot write standard output: Broken "
                   "pipe\n"},
        EndlessRun{"ItIsStopped", "--text /dev/zero 2>/dev/null", -1, 2,
                   128 + SIGKILL, ""}),
    [](const testing::TestParamInfo<EndlessRun>& info) {
      return info.param.name;
    });

TEST(TolvarkDump, DumpsAFileLargerThanItsMemoryInFull) {
  std::string dat, want_out, want_err;
  for (std::size_t k = 0; dat.size() < (kMemoryMiB + 16) << 20; ++k) {
    if (k == 257 || k == 200000) {
      dat += std::string(258, '\0');
      want_err += "tolvark-dump: cmds.dat: record " + std::to_string(k) +
                  ": the text is empty\n";
    } else {
      dat += record(std::to_string(k));
      want_out += std::to_string(k) + "\n";
    }
  }
  const std::size_t records = dat.size() / 258;
  dat += "tail!";
  want_err += "tolvark-dump: cmds.dat: record " + std::to_string(records) +
              ": the file ends 5 bytes into it; a record is 258 bytes\n";
  TempDir dir;
  dir.write("cmds.dat", dat);
  RunResult r = dump_in_little_memory(dir, "--text", {});
  EXPECT_EQ(r.status, 1) << last_words(r.err);
  EXPECT_EQ(first_difference(r.out, want_out), "");
  EXPECT_EQ(r.err, want_err);
}

// A read from a pipe gives what has been written so far, which may stop
// inside a record: here the first record and a bit of the next, then the
// rest as the pipe takes it. Named as the file is, the pipe gets the same
// messages too.
TEST(TolvarkDump, ReadsFromAPipeWhatItReadsFromTheFile) {
  std::mt19937 rng(4);
  std::string dat;
  for (int k = 0; k < 1000; ++k) {
    const std::string text = random_text(rng, 1 + rng() % 120);
    dat += k % 300 == 7 ? with_len(record(text), 0) : record(text);
  }
  dat += std::string(100, 'p');
  TempDir dir;
  dir.write("cmds.dat", dat);
  std::filesystem::create_directory(dir / "pipe");
  ASSERT_EQ(mkfifo((dir / "pipe/cmds.dat").c_str(), 0600), 0);
  for (const std::string args : {"", "--text"}) {
    SCOPED_TRACE(args);
    const RunResult file = dump(
        dir, args.empty() ? std::vector<std::string>{} : std::vector{args});
    ASSERT_EQ(file.status, 1) << file.err;
    RunOptions options = in_dir(dir);
    options.timeout_seconds = 60;
    const RunResult pipe = testing_support::run(
        {"/bin/sh", "-c",
         "{ head -c 300 cmds.dat; sleep 0.1; tail -c +301 cmds.dat; } "
         ">pipe/cmds.dat & cd pipe && exec \"$0\" " +
             args,
         TOLVARK_DUMP_BINARY},
        options);
    EXPECT_EQ(pipe.status, file.status);
    EXPECT_EQ(first_difference(pipe.out, file.out), "");
    EXPECT_EQ(first_difference(pipe.err, file.err), "");
  }
}

// ---- Charsets ------------------------------------------------------------

TEST(TolvarkDump, ShowsTextsInTheCharsetOfTo) {
  TempDir dir;
  dir.write("cmds.dat", record("Gr\x81\xE1"
                               "e") +
                            record("5\xD5\x01\x7F"));
  struct Shown {
    std::vector<std::string> args;
    std::string out;
  };
  for (const Shown& c : {
           Shown{{},
                 "   0  len   6  Gr<81><E1>e\n"
                 "   1  len   5  5<D5><01><7F>\n"},
           Shown{{"-t", "UTF-8"},
                 "   0  len   6  Gr\xC3\xBC\xC3\x9F"
                 "e\n"
                 "   1  len   5  5\xE2\x95\x92<01><7F>\n"},
           Shown{{"--to-code=UTF-8", "--from-code=CP858", "-"},
                 "   0  len   6  Gr\xC3\xBC\xC3\x9F"
                 "e\n"
                 "   1  len   5  5\xE2\x82\xAC<01><7F>\n"},
           // What the charset lacks stays a byte in the listing.
           Shown{{"-t", "ISO-8859-1", "cmds.dat"},
                 "   0  len   6  Gr\xFC\xDF"
                 "e\n"
                 "   1  len   5  5<D5><01><7F>\n"},
       }) {
    RunOptions options = in_dir(dir);
    options.stdin_file = dir / "cmds.dat";
    std::vector<std::string> argv = c.args;
    argv.insert(argv.begin(), TOLVARK_DUMP_BINARY);
    const RunResult r = testing_support::run(argv, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
  }
}

// cmds.dat -> tolvark-dump --text -t UTF-8 -> tolvark -f UTF-8 gives
// cmds.dat again, for every byte of the code page.
TEST(TolvarkDump, WritesAUtf8MessageFileThatCompilesBack) {
  std::mt19937 rng(437);
  std::string dat;
  for (int records = 0; records < 300;) {
    const std::string text = random_text(rng, 1 + rng() % 200);
    if (!msgline(text).why.empty()) continue;
    dat += record(text);
    ++records;
  }
  std::string high;
  for (int b = 0x80; b < 0x100; ++b) high += char(b);
  dat += record(high.substr(0, 64)) + record(high.substr(64));
  for (const char* cp : {"CP437", "CP850", "CP858"}) {
    SCOPED_TRACE(cp);
    TempDir dir;
    dir.write("cmds.dat", dat);
    const RunResult d = dump(dir, {"--text", "-t", "UTF-8", "-f", cp});
    ASSERT_EQ(d.status, 0) << d.err;
    ASSERT_EQ(d.err, "");
    dir.write("utf8.txt", d.out);
    ASSERT_EQ(testing_support::run({"/bin/sh", "-c",
                                    "iconv -f UTF-8 -t UTF-16 utf8.txt "
                                    ">/dev/null"},
                                   in_dir(dir))
                  .status,
              0)
        << "the message file is not UTF-8";
    const RunResult t =
        testing_support::run({TOLVARK_BINARY, "-q", "-f", "UTF-8", "-t", cp,
                              "-o", "again.dat", "utf8.txt"},
                             in_dir(dir));
    ASSERT_EQ(t.status, 0) << t.err;
    const std::string again = dir.read("again.dat");
    ASSERT_EQ(again.size(), dat.size());
    for (std::size_t k = 0; k < dat.size(); k += 258) {
      ASSERT_EQ(again.substr(k, 258), dat.substr(k, 258))
          << "record " << k / 258 << " differs";
    }
  }
}

TEST(TolvarkDump, LeavesOutOfAMessageFileWhatTheCharsetLacks) {
  TempDir dir;
  dir.write("cmds.dat", record("ok") + record("5\xD5") + record("end"));
  const RunResult r = dump(dir, {"--text", "-t", "ISO-8859-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ok\nend\n");
  EXPECT_EQ(r.err,
            "tolvark-dump: cmds.dat: record 1: its text holds the byte D5h, "
            "which does not convert from CP437 to ISO-8859-1\n");
}

}  // namespace
