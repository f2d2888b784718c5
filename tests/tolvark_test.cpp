// The tolvark binary, end to end: run in a scratch directory without a
// terminal, as a user's script or CI would, and judged by the bytes of
// cmds.dat, its standard output and standard error, and its exit status.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/record.h"
#include "support/run.h"
#include "support/tempdir.h"
#include "support/terminal_screen.h"
#include "support/tool.h"

namespace {

using std::string_literals::operator""s;
using testing::HasSubstr;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::kBanner;
using testing_support::under;

// What standard output holds after `reads` reads.
std::string progress(unsigned long reads) {
  std::string out = kBanner;
  char line[40];
  for (unsigned long i = 1; i <= reads; ++i) {
    std::snprintf(line, sizeof line, "Processing Line %3lu\r", i);
    out += line;
  }
  return out;
}

using testing_support::record;

RunResult tolvark(const TempDir& dir, std::vector<std::string> args = {},
                  RunOptions options = {}) {
  const std::vector<std::string> command = under(TOLVARK_BINARY);
  args.insert(args.begin(), command.begin(), command.end());
  options.cwd = dir.path();
  return testing_support::run(args, options);
}

std::string which(const char* program) {
  for (const char* d : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    std::string p = std::string(d) + program;
    if (access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

TEST(Tolvark, CompilesTheWorkedExample) {
  TempDir dir;
  dir.write("cmds.txt",
            "Hello_World\r\n"
            "\r\n"
            "Line1\\nLine2\\a\r\n"
            "D:\\\\DOS\\x");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, progress(4));
  // \x makes no escape: kept as written, and said, as a likely typo.
  EXPECT_EQ(r.err,
            "tolvark: cmds.txt:4:8: \\x is no escape: it stays a backslash "
            "and 'x' (the escapes are \\n, \\r, \\a and \\\\)\n");
  const std::string dat = dir.read("cmds.dat");
  ASSERT_EQ(dat.size(), 774u);
  EXPECT_EQ(dat, record("Hello World") + record("Line1\r\nLine2\a") +
                     record("D:\\DOS\\x"));
  EXPECT_EQ(dat.substr(258, 2), "\x0E\x00"s);
}

struct Input {
  const char* name;
  std::string txt;
  unsigned long reads;
  std::vector<std::string> texts;  // one per record
  std::string err = "";            // what standard error must say
};

// 2n characters that translate to n backslashes.
std::string doubled_backslashes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\\\\";
  return s;
}

class Inputs : public testing::TestWithParam<Input> {};

TEST_P(Inputs, GiveTheirRecordsAndProgress) {
  const Input& c = GetParam();
  TempDir dir;
  dir.write("cmds.txt", c.txt);
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, progress(c.reads));
  std::string want;
  for (const std::string& t : c.texts) want += record(t);
  EXPECT_EQ(dir.read("cmds.dat"), want);
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, Inputs,
    testing::Values(
        Input{"Empty", "", 0, {}},
        Input{"ThreeEmptyLines", "\r\n\n\r\n", 3, {}},
        Input{"EmptyLineGivesNoRecord",
              "Hello_World\n\n\\a\n",
              3,
              {"Hello World", "\a"}},
        Input{"EofByteAfterLastLine", "one\r\n\x1A", 2, {"one", "\x1A"}},
        Input{"LastLineWithoutLineEnd", "a\nb", 2, {"a", "b"}},
        // 398 characters, then CR LF: the CR ends the first read, the LF
        // alone is the second, an empty line.
        Input{"CrAndLfInDifferentReads",
              doubled_backslashes(199) + "\r\n",
              2,
              {std::string(199, '\\')}},
        Input{"TrailingBackslashStays", "path\\\r\n", 1, {"path\\"}},
        Input{"NulEndsTheText",
              "ab\0cd\n"s,
              1,
              {"ab"},
              "tolvark: cmds.txt:1:3: a NUL byte ends the message: 2 bytes "
              "after it dropped\n"},
        Input{"BytesPassUnchanged", "\x82\t\xFF\x01\n", 1, {"\x82\t\xFF\x01"}}),
    [](const testing::TestParamInfo<Input>& info) { return info.param.name; });

TEST(Tolvark, CountsEveryRead) {
  // 1000 needs four digits, 40000 is past a 16-bit signed count.
  for (unsigned long lines : {1000ul, 40000ul}) {
    TempDir dir;
    std::string txt;
    for (unsigned long i = 0; i < lines; ++i) txt += i % 2 ? "\n" : "m\n";
    dir.write("cmds.txt", txt);
    RunResult r = tolvark(dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, progress(lines));
    EXPECT_THAT(r.out, testing::EndsWith("Processing Line " +
                                         std::to_string(lines) + "\r"));
    EXPECT_EQ(dir.read("cmds.dat").size(), 258 * (lines / 2));
  }
}

// ---- Files named on the command line ------------------------------------

const std::string kWorkedTxt =
    "Hello_World\r\n\r\nLine1\\nLine2\\a\r\nD:\\\\DOS\\x";
const std::string& kCleanTxt = testing_support::kCleanWorkedTxt;
const std::string kWorkedDat =
    record("Hello World") + record("Line1\r\nLine2\a") + record("D:\\DOS\\x");

enum class Feed { kNone, kFile, kPipe };

// The run is in work/ under the scratch directory; paths in args are
// taken from there, and "%" in them stands for the scratch directory.
struct Named {
  const char* name;
  std::vector<std::string> args;
  std::string input;   // where the messages are, from the scratch directory
  std::string output;  // where the records must be
  Feed feed = Feed::kNone;  // standard input: the input file, as given
};

void PrintTo(const Named& c, std::ostream* os) { *os << c.name; }

class NamedFiles : public testing::TestWithParam<Named> {};

// Everything under dir, by relative name.
std::vector<std::string> tree(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(std::filesystem::relative(e.path(), dir.path()).string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(NamedFiles, AreReadAndWrittenThere) {
  namespace fs = std::filesystem;
  const Named& c = GetParam();
  TempDir dir;
  for (const char* sub : {"work", "in", "out"}) fs::create_directory(dir / sub);
  dir.write(c.input, kCleanTxt);
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    if (const auto at = a.find('%'); at != std::string::npos)
      a.replace(at, 1, dir.path().string());
  }
  RunOptions options;
  if (c.feed == Feed::kFile) options.stdin_file = dir / c.input;
  if (c.feed == Feed::kPipe) options.stdin_pipe = kCleanTxt;
  std::vector<std::string> want_tree = tree(dir);
  want_tree.push_back(c.output);
  std::sort(want_tree.begin(), want_tree.end());

  options.cwd = dir / "work";
  std::vector<std::string> argv = under(TOLVARK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  const RunResult r = testing_support::run(argv, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, progress(4));
  EXPECT_TRUE(dir.read(c.output) == kWorkedDat)
      << c.output << " does not hold the worked example's records";
  EXPECT_EQ(dir.read(c.input), kCleanTxt);
  EXPECT_EQ(tree(dir), want_tree) << "files other than " << c.output;
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, NamedFiles,
    testing::Values(Named{"InputInAnotherDirectory",
                          {"../in/m.txt"},
                          "in/m.txt",
                          "work/cmds.dat"},
                    Named{"OutputInAnotherDirectory",
                          {"-o", "../out/m.dat"},
                          "work/cmds.txt",
                          "out/m.dat"},
                    Named{"OutputJoinedToItsLetter",
                          {"-o../out/m.dat"},
                          "work/cmds.txt",
                          "out/m.dat"},
                    Named{"LongOutputWithEquals",
                          {"--output=../out/m.dat", "../in/m.txt"},
                          "in/m.txt",
                          "out/m.dat"},
                    Named{"LongOutputWithItsFileApart",
                          {"--output", "../out/m.dat", "../in/m.txt"},
                          "in/m.txt",
                          "out/m.dat"},
                    Named{"InputBeforeTheOptions",
                          {"../in/m.txt", "-o", "../out/m.dat"},
                          "in/m.txt",
                          "out/m.dat"},
                    Named{"AbsolutePaths",
                          {"%/in/m.txt", "-o", "%/out/m.dat"},
                          "in/m.txt",
                          "out/m.dat"},
                    Named{"TheDefaultsNamed",
                          {"cmds.txt", "-o", "cmds.dat"},
                          "work/cmds.txt",
                          "work/cmds.dat"},
                    Named{"LastOutputCounts",
                          {"-o", "../out/no.dat", "-o", "../out/m.dat"},
                          "work/cmds.txt",
                          "out/m.dat"},
                    Named{"InputThatLooksLikeAnOption",
                          {"--", "-m.txt"},
                          "work/-m.txt",
                          "work/cmds.dat"},
                    Named{"StandardInputFromAFile",
                          {"-"},
                          "in/m.txt",
                          "work/cmds.dat",
                          Feed::kFile},
                    Named{"StandardInputFromAPipe",
                          {"-", "-o", "../out/m.dat"},
                          "in/m.txt",
                          "out/m.dat",
                          Feed::kPipe}),
    [](const testing::TestParamInfo<Named>& info) { return info.param.name; });

// Named, the input must be there; only the default may be missing (and
// a named input that cannot be read leaves the output alone:
// tolvark_files_test.cpp).
TEST(Tolvark, ReportsAMissingNamedInput) {
  TempDir dir;
  RunResult r = tolvark(dir, {"other.txt"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err,
            "tolvark: cannot open other.txt: No such file or directory\n");
  EXPECT_FALSE(dir.exists("cmds.dat"));
}

// Messages name the files of the run.
TEST(Tolvark, NamesTheFilesItUsesInItsMessages) {
  TempDir dir;
  std::filesystem::create_directory(dir / "in");
  std::filesystem::create_directory(dir / "in" / "m.txt");
  RunResult r = tolvark(dir, {"in/m.txt", "-o", "no/such/dir/m.dat"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err, "tolvark: cannot open in/m.txt: Is a directory\n");
  dir.write("m.txt", "text\n");
  r = tolvark(dir, {"m.txt", "-o", "no/such/dir/m.dat"});
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.err,
            "tolvark: cannot create no/such/dir/m.dat: No such file or "
            "directory\n");
  RunResult piped = tolvark(dir, {"-", "-o", "in/m.txt"});
  EXPECT_EQ(piped.status, 100);
  EXPECT_EQ(piped.err, "tolvark: cannot create in/m.txt: Is a directory\n");
}

// -q: standard output gets nothing, standard error all it gets otherwise.
TEST(Tolvark, QuietPrintsNothingButWhatGoesWrong) {
  for (const char* quiet : {"-q", "--quiet", "--qu"}) {
    SCOPED_TRACE(quiet);
    TempDir dir;
    dir.write("cmds.txt", "short\n" + std::string(300, 'L') + "\n");
    RunOptions options;
    options.terminal = true;
    options.stdout_on_terminal = true;
    RunResult r = tolvark(dir, {quiet}, options);
    EXPECT_EQ(r.status, 102);
    EXPECT_EQ(r.tty, "") << "something reached the terminal";
    EXPECT_EQ(r.err,
              "tolvark: cmds.txt:2: message is 300 bytes long; kept the first "
              "255\n");
    EXPECT_EQ(dir.read("cmds.dat"),
              record("short") + record(std::string(255, 'L')));
    RunResult redirected = tolvark(dir, {quiet});
    EXPECT_EQ(redirected.status, 102);
    EXPECT_EQ(redirected.out, "");
  }
}

TEST(Tolvark, MissingInputEmptiesAnEarlierOutput) {
  TempDir dir;
  dir.write("cmds.dat", std::string(516, 'z'));
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir.read("cmds.dat"), "");
}

// Piece by piece, a line of 1000 characters gives reads of 399, 399 and
// 202 characters; the first two do not fit a record.
TEST(Tolvark, CutsLongMessagesAndSaysSo) {
  TempDir dir;
  dir.write("cmds.txt", "short\n" + std::string(1000, 'L') + "\nafter\n");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 102);
  EXPECT_EQ(r.out, progress(5));
  EXPECT_EQ(r.err,
            "tolvark: cmds.txt:2: message is 399 bytes long; kept the first "
            "255\n"
            "tolvark: cmds.txt:2:400: message is 399 bytes long; kept the "
            "first 255\n"
            "tolvark: cmds.txt:2: line is 1000 bytes long, more than one read "
            "takes (399): it became 3 records, numbers 1 to 3\n");
  EXPECT_EQ(dir.read("cmds.dat"),
            record("short") + record(std::string(255, 'L')) +
                record(std::string(255, 'L')) + record(std::string(202, 'L')) +
                record("after"));
}

// Two cmds.dat files hold the same records; if not, says from which record
// on they differ, and how long each is.
testing::AssertionResult same_records(const std::string& got,
                                      const std::string& want) {
  const auto differ =
      std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  if (differ.first == got.end() && differ.second == want.end()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "records differ from record " << (differ.first - got.begin()) / 258
         << " (" << got.size() << " bytes, " << want.size() << " wanted)";
}

// Runs txt from a file and from a pipe, which must give the same run: a
// large file is read ahead while records are written, a pipe one line at
// a time as it comes. Gives the run.
RunResult expect_pipe_as_file(const std::string& txt) {
  // Files under 64 KiB are read as the loop asks, as pipes are.
  EXPECT_GT(txt.size(), 2 * 64 * 1024u);
  TempDir file_dir, pipe_dir;
  file_dir.write("cmds.txt", txt);
  const RunResult from_file = tolvark(file_dir);

  EXPECT_EQ(mkfifo((pipe_dir / "cmds.txt").c_str(), 0644), 0);
  std::thread feeder([&] {
    std::FILE* f = std::fopen((pipe_dir / "cmds.txt").c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(txt.data(), 1, txt.size(), f);
    std::fclose(f);
  });
  const RunResult from_pipe = tolvark(pipe_dir);
  feeder.join();

  EXPECT_EQ(from_pipe.status, from_file.status);
  EXPECT_EQ(from_pipe.out, from_file.out);
  EXPECT_EQ(from_pipe.err, from_file.err);
  const std::string a = file_dir.read("cmds.dat"),
                    b = pipe_dir.read("cmds.dat");
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(same_records(b, a));
  // Reads of at most 399 bytes, each up to and with a line feed.
  unsigned long reads = 0;
  for (std::size_t at = 0; at < txt.size(); ++reads) {
    const std::size_t lf = txt.find('\n', at);
    at = std::min({lf == std::string::npos ? txt.size() : lf + 1, at + 399});
  }
  EXPECT_EQ(from_file.out, progress(reads));
  return from_file;
}

// The input crosses many batches of reads, with every kind of line among
// them.
TEST(Tolvark, ReadsAPipeAsItReadsAFile) {
  std::string txt;
  for (int i = 0; i < 3000; ++i) {
    switch (i % 9) {
      case 0:
        txt += "\r\n";
        break;
      case 1:
        txt += std::string(size_t(i % 420), 'x') + "\r\n";
        break;
      case 2:
        txt += "a\\nb\\a_c\\\\d\\q" + std::to_string(i) + "\n";
        break;
      case 3:
        txt += "end\\"s + "\rtail\n";
        break;
      case 4:
        txt += "nul\0after\n"s;
        break;
      case 5:
        txt += std::string(size_t(i % 300), '_') + "\n";
        break;
      default:
        txt += "Line_" + std::to_string(i) + "\r\n";
        break;
    }
  }
  EXPECT_EQ(expect_pipe_as_file(txt).status, 102);
}

// A file is read a large piece at a time: lines much longer than a piece,
// pieces that end inside a line at every offset from a read's start, and a
// last line with no line feed, which the pipe then reads the same.
TEST(Tolvark, ReadsLinesLongerThanAPieceOfTheFileAsAPipeDoes) {
  std::string txt;
  for (int i = 0; i < 12; ++i) {
    txt += std::string(size_t(13000 * i + 7 * i), char('A' + i)) + "\n";
  }
  txt += std::string(50000, 'z');
  EXPECT_EQ(expect_pipe_as_file(txt).status, 102);
}

// ---- What is said about odd lines, and --check ---------------------------

struct OddLine {
  const char* name;
  std::string txt;
  int status;                      // of a compile; --check gives 106 or 0
  std::string err;                 // each line after "tolvark: cmds.txt:"
  std::vector<std::string> texts;  // the records, as before these messages
};

void PrintTo(const OddLine& c, std::ostream* os) { *os << c.name; }

// The messages, each "tolvark: cmds.txt:" and the line given.
std::string said(const std::string& err) {
  std::string out;
  std::istringstream lines(err);
  for (std::string l; std::getline(lines, l);)
    out += "tolvark: cmds.txt:" + l + "\n";
  return out;
}

class OddLines : public testing::TestWithParam<OddLine> {};

TEST_P(OddLines, AreSaidByFileAndLineAndCompileAsBefore) {
  const OddLine& c = GetParam();
  TempDir dir;
  dir.write("cmds.txt", c.txt);
  const RunResult r = tolvark(dir, {"-q"});
  EXPECT_EQ(r.err, said(c.err));
  EXPECT_EQ(r.status, c.status) << "warnings must not change the status";
  std::string want;
  for (const std::string& t : c.texts) want += record(t);
  EXPECT_TRUE(same_records(dir.read("cmds.dat"), want));
}

TEST_P(OddLines, UnderCheckAreSaidTheSameAndNothingIsWritten) {
  const OddLine& c = GetParam();
  TempDir dir;
  dir.write("cmds.txt", c.txt);
  const RunResult r = tolvark(dir, {"--check"});
  EXPECT_EQ(r.err, said(c.err));
  EXPECT_EQ(r.status, c.err.empty() ? 0 : 106);
  EXPECT_EQ(r.out, "") << "--check printed progress";
  EXPECT_FALSE(dir.exists("cmds.dat")) << "--check created cmds.dat";
}

// 2n characters: n escapes that each give one backslash, so that a long
// line has no message to cut.
const std::string k400 = doubled_backslashes(200);

INSTANTIATE_TEST_SUITE_P(
    Tolvark, OddLines,
    testing::Values(
        OddLine{"CleanFileSaysNothing",
                kCleanTxt,
                0,
                "",
                {"Hello World", "Line1\r\nLine2\a", "D:\\DOS\\x"}},
        // A backslash before a letter that makes no escape stays as
        // written; it is said at its column, the first in a line with how
        // many more follow. Doubled, or before a non-letter, it is not.
        OddLine{"StrayEscapesAreSaidAtTheirColumn",
                "C:\\ZENTHRA\\neu\r\nNo\\N_\\e\\x\n\\\\N\\0\\_\\\"\n" +
                    doubled_backslashes(199) + "a\\Q\n",
                0,
                "1:3: \\Z is no escape: it stays a backslash and 'Z' (the "
                "escapes are \\n, \\r, \\a and \\\\)\n"
                "2:3: \\N is no escape: it stays a backslash and 'N' (the "
                "escapes are \\n, \\r, \\a and \\\\); 2 more such in the "
                "line\n"
                "4:400: \\Q is no escape: it stays a backslash and 'Q' (the "
                "escapes are \\n, \\r, \\a and \\\\)\n"
                "4: line is 401 bytes long, more than one read takes (399): "
                "it became 2 records, numbers 3 to 4\n",
                {"C:\\ZENTHRA\r\neu", "No\\N \\e\\x", "\\N\\0\\_\\\"",
                 std::string(199, '\\') + "a", "\\Q"}},
        // Lines counted by their line feeds, not by reads: long lines and
        // empty lines between the others.
        OddLine{"LongAndEmptyLinesAmongOthers",
                "one\n\n" + std::string(500, 'A') + "\r\n\r\nx\rdrop\r\n" +
                    std::string(1000, 'B') + "\n\nab\0cd\n"s,
                102,
                "3: message is 399 bytes long; kept the first 255\n"
                "3: line is 500 bytes long, more than one read takes (399): "
                "it became 2 records, numbers 1 to 2\n"
                "5:2: a carriage return without a line feed ends the message: "
                "4 bytes after it dropped\n"
                "6: message is 399 bytes long; kept the first 255\n"
                "6:400: message is 399 bytes long; kept the first 255\n"
                "6: line is 1000 bytes long, more than one read takes (399): "
                "it became 3 records, numbers 4 to 6\n"
                "8:3: a NUL byte ends the message: 2 bytes after it dropped\n",
                {"one", std::string(255, 'A'), std::string(101, 'A'), "x",
                 std::string(255, 'B'), std::string(255, 'B'),
                 std::string(202, 'B'), "ab"}},
        // 199 escapes and a backslash, then the last escape's second
        // backslash alone: two records, nothing cut.
        OddLine{"LongLineWithNothingCutKeepsStatus0",
                "first\n" + k400 + "\nlast\n",
                0,
                "2: line is 400 bytes long, more than one read takes (399): "
                "it became 2 records, numbers 1 to 2\n",
                {"first", std::string(200, '\\'), "\\", "last"}},
        OddLine{"LongLastLineWithoutLineEnd",
                "a\n" + std::string(450, 'y'),
                102,
                "2: message is 399 bytes long; kept the first 255\n"
                "2: line is 450 bytes long, more than one read takes (399): "
                "it became 2 records, numbers 1 to 2\n",
                {"a", std::string(255, 'y'), std::string(51, 'y')}},
        // The second read of the line starts with a NUL: it gives no record.
        OddLine{"LongLineOfOneRecord",
                k400.substr(0, 398) + "x\0zz\n"s,
                0,
                "1:400: a NUL byte ends the message: 2 bytes after it "
                "dropped, no record\n"
                "1: line is 402 bytes long, more than one read takes (399): "
                "it became 1 record, number 0\n",
                {std::string(199, '\\') + "x"}},
        // The line and its line end fill more than a read, the line alone
        // does not.
        OddLine{"LineOf399BytesBeforeItsLineEndSaysNothing",
                k400.substr(0, 398) + "x\r\nnext\n",
                0,
                "",
                {std::string(199, '\\') + "x", "next"}},
        OddLine{"LoneCrAtTheStartGivesNoRecord",
                "\rgone\nkept\n",
                0,
                "1:1: a carriage return without a line feed ends the "
                "message: 4 bytes after it dropped, no record\n",
                {"kept"}},
        OddLine{"CrBeforeCrLfDropsNothingAndSaysNothing",
                "abc\r\r\n",
                0,
                "",
                {"abc"}},
        OddLine{"NulAtTheEndOfTheFileDropsNothingAndSaysNothing",
                "ab\0"s,
                0,
                "",
                {"ab"}}),
    [](const testing::TestParamInfo<OddLine>& info) {
      return info.param.name;
    });

// The same messages, by the same lines, from a file large enough to be
// read ahead on threads, with long lines across its pieces, as from a
// pipe.
TEST(Tolvark, SaysOddLinesOfALargeFileByTheirLines) {
  std::string txt;
  std::string err;
  int records = 0;
  for (int i = 1; i <= 6000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 1000 == 0) {
      txt += "x\0y\n"s;
      err += n + ":2: a NUL byte ends the message: 1 byte after it dropped\n";
      records += 1;
    } else if (i % 700 == 0) {
      txt += k400 + k400 + "\n";
      err += n +
             ": line is 800 bytes long, more than one read takes (399): it "
             "became 3 records, numbers " +
             std::to_string(records) + " to " + std::to_string(records + 2) +
             "\n";
      records += 3;
    } else {
      txt += "Line_" + n + "_of_a_file_that_is_read_ahead_on_threads\n";
      records += 1;
    }
  }
  const RunResult r = expect_pipe_as_file(txt);
  EXPECT_EQ(r.err, said(err));
  EXPECT_EQ(r.status, 0);
}

TEST(Tolvark, CheckLeavesAnEarlierOutputAsItWas) {
  for (const std::string& txt : {kCleanTxt, "a\0b\n"s}) {
    TempDir dir;
    dir.write("cmds.txt", txt);
    dir.write("cmds.dat", std::string(516, 'z'));
    dir.write("other.dat", "old");
    const RunResult r = tolvark(dir, {"--check"});
    EXPECT_EQ(r.status, txt == kCleanTxt ? 0 : 106) << r.err;
    EXPECT_EQ(dir.read("cmds.dat"), std::string(516, 'z'));
    const RunResult named = tolvark(dir, {"--check", "-o", "other.dat"});
    EXPECT_EQ(named.status, r.status);
    EXPECT_EQ(dir.read("other.dat"), "old");
  }
}

// A failure to read is said as in a compile, with its own status.
TEST(Tolvark, CheckOfAMissingInputGivesTheReadStatus) {
  TempDir dir;
  const RunResult r = tolvark(dir, {"--check", "none.txt"});
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err,
            "tolvark: cannot open none.txt: No such file or directory\n");
  EXPECT_FALSE(dir.exists("cmds.dat"));
}

// Options to run a program in dir as the user (and group) uid, who may
// then create files in dir.
RunOptions as_user(const TempDir& dir, int uid) {
  chmod(dir.path().c_str(), 0777);
  RunOptions options;
  options.cwd = dir.path();
  options.uid = options.gid = uid;
  return options;
}

// A copy of the tool in dir, which another user can surely reach; gives
// its path.
std::string copy_of_tool(const TempDir& dir) {
  std::filesystem::copy_file(TOLVARK_BINARY, dir / "tolvark");
  chmod((dir / "tolvark").c_str(), 0755);
  return (dir / "tolvark").string();
}

// Starts the tool in dir, standard output to /dev/null, with every signal
// at its default and none blocked; as user uid with at most nproc
// processes and threads (where uid is not -1). Gives its pid.
pid_t start_tool(const TempDir& dir, const std::string& tool, int uid = -1,
                 long nproc = -1) {
  const std::string cwd = dir.path().string();
  // A sanitizer build's leak check needs a thread of its own.
  std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
  }
  env.push_back(no_leak_check.data());
  env.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Only async-signal-safe calls from here to the exec.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  const int null = ::open("/dev/null", O_RDWR);
  if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 ||
      ::chdir(cwd.c_str()) != 0) {
    ::_exit(126);
  }
  if (uid >= 0) {
    const rlimit limit{rlim_t(nproc), rlim_t(nproc)};
    if (::setgid(gid_t(uid)) != 0 || ::setuid(uid_t(uid)) != 0 ||
        ::setrlimit(RLIMIT_NPROC, &limit) != 0) {
      ::_exit(126);
    }
  }
  char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
  ::execve(argv[0], argv, uid >= 0 ? env.data() : environ);
  ::_exit(127);
}

// Killed at a random moment of a large compile by SIGTERM, SIGINT or
// SIGHUP, the tool leaves whole records only: cmds.dat is a start of the
// clean run's, cut at a record's end; also where no thread can be had
// (`ulimit -u 1`, as a user of its own), where it must never hang. The
// tool runs itself, never under TOLVARK_UNDER, whose checker would take
// the signal.
TEST(Tolvark, KilledByTermIntOrHupLeavesWholeRecordsOnly) {
  std::string txt;
  for (int i = 0; i < 300000; ++i) {
    txt += "Line_" + std::to_string(i) + "_of_a_compile_that_is_killed\n";
  }
  TempDir dir;
  dir.write("cmds.txt", txt);
  const RunResult clean = tolvark(dir);
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string want = dir.read("cmds.dat");
  const bool root = geteuid() == 0;
  std::string tool = TOLVARK_BINARY;
  if (root) {
    chmod(dir.path().c_str(), 0777);
    tool = copy_of_tool(dir);
  }
  std::mt19937 random(std::random_device{}());
  for (const bool threads : {true, false}) {
    if (!threads && !root) continue;  // needs a user of its own
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
      for (int trial = 0; trial < (threads ? 8 : 4); ++trial) {
        const double ms = std::exp(std::uniform_real_distribution<double>(
            std::log(0.5), std::log(40.0))(random));
        SCOPED_TRACE(testing::Message()
                     << sigabbrev_np(signo) << " after " << ms << " ms, trial "
                     << trial << (threads ? "" : ", no thread to be had"));
        std::filesystem::remove(dir / "cmds.dat");
        const pid_t pid =
            threads ? start_tool(dir, tool) : start_tool(dir, tool, 54321, 1);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(
            std::chrono::duration<double, std::milli>(ms));
        ::kill(pid, signo);
        int status = 0;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
          if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the tool hung (killed after 10 s)";
          }
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signo) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
        // Killed before it created the file: nothing written.
        const std::string got =
            dir.exists("cmds.dat") ? dir.read("cmds.dat") : std::string();
        EXPECT_EQ(got.size() % 258, 0u)
            << got.size() << " bytes: " << got.size() % 258
            << " after the last whole record";
        EXPECT_TRUE(same_records(got, want.substr(0, got.size())));
        if (HasFailure()) return;
      }
    }
  }
}

// Where no thread can be had (`ulimit -u`), the reads are made as the loop
// asks and the emulated DOS writes on the program's own thread; with one
// thread to spare, the reader that started is let go before it has read
// anything. Either way the run is the one that threads make. The tool runs
// as a user of its own, who has no other process, and never under
// TOLVARK_UNDER: a checker's own threads would count against the limit.
TEST(Tolvark, CompilesALargeInputWhereNoThreadCanBeHad) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as a user of its own";
  std::string txt;
  for (int i = 0; i < 20000; ++i) txt += "Line_" + std::to_string(i) + "\\n\n";
  TempDir threaded;
  threaded.write("cmds.txt", txt);
  const RunResult want = tolvark(threaded);
  ASSERT_EQ(want.status, 0) << want.err;
  const std::string want_dat = threaded.read("cmds.dat");
  for (const long limit : {1L, 2L}) {
    SCOPED_TRACE(testing::Message() << "ulimit -u " << limit);
    TempDir dir;
    dir.write("cmds.txt", txt);
    RunOptions options = as_user(dir, 54321);
    options.threads_limit = limit;
    options.timeout_seconds = 30;  // a reader left waiting hangs the run
    // A sanitizer build's leak check needs a thread of its own.
    options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
    const RunResult r = testing_support::run({copy_of_tool(dir)}, options);
    EXPECT_EQ(r.status, want.status) << r.err;
    EXPECT_TRUE(r.out == want.out)
        << "standard output differs: " << r.out.size() << " bytes, "
        << want.out.size() << " wanted";
    EXPECT_EQ(r.err, want.err);
    EXPECT_TRUE(same_records(dir.read("cmds.dat"), want_dat));
  }
}

// Runs tolvark where file permissions apply: root may read and write
// anything, so as root the run is made as nobody.
RunResult tolvark_unprivileged(const TempDir& dir) {
  if (geteuid() != 0) return tolvark(dir);
  const RunOptions options = as_user(dir, 65534);
  return testing_support::run(under(copy_of_tool(dir)), options);
}

// The input is only ever read: a read-only cmds.txt compiles as any other.
TEST(Tolvark, CompilesReadOnlyInput) {
  TempDir dir;
  dir.write("cmds.txt", "ro\n");
  chmod((dir / "cmds.txt").c_str(), 0444);
  RunResult r = tolvark_unprivileged(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, progress(1));
  EXPECT_EQ(dir.read("cmds.dat"), record("ro"));
}

// Unlike a missing input, one that is there but may not be read is no
// empty input.
TEST(Tolvark, ReportsInputItMayNotRead) {
  TempDir dir;
  dir.write("cmds.txt", "secret\n");
  chmod((dir / "cmds.txt").c_str(), 0200);
  RunResult r = tolvark_unprivileged(dir);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "tolvark: cannot open cmds.txt: Permission denied\n");
  EXPECT_EQ(dir.read("cmds.dat"), "");
}

TEST(Tolvark, ReportsOutputThatCannotBeCreated) {
  TempDir dir;
  dir.write("cmds.txt", "a\nb\n");
  std::filesystem::create_directory(dir / "cmds.dat");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 100);
  EXPECT_EQ(r.out, progress(2));  // standard output as on any run
  EXPECT_EQ(r.err, "tolvark: cannot create cmds.dat: Is a directory\n");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "cmds.dat"));
}

TEST(Tolvark, ReportsAFullDisk) {
  TempDir dir;
  dir.write("cmds.txt", "a\nb\nc\n");
  std::filesystem::create_symlink("/dev/full", dir / "cmds.dat");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, progress(3));
  EXPECT_EQ(r.err,
            "tolvark: cannot write cmds.dat: disk full (0 of 258 bytes of a "
            "record written)\n");
}

// The disk fills up in the middle of the second record.
TEST(Tolvark, ReportsAShortRecordWrite) {
  TempDir dir;
  dir.write("cmds.txt", "one\ntwo\nthree\n");
  RunOptions options;
  options.file_size_limit = 258 + 100;
  RunResult r = tolvark(dir, {}, options);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, progress(3));
  EXPECT_EQ(r.err,
            "tolvark: cannot write cmds.dat: disk full (100 of 258 bytes of a "
            "record written)\n");
  // Nothing is written after the broken record.
  EXPECT_EQ(dir.read("cmds.dat"), record("one") + record("two").substr(0, 100));
}

TEST(Tolvark, ReportsInputThatCannotBeRead) {
  TempDir dir;
  std::filesystem::create_directory(dir / "cmds.txt");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "tolvark: cannot open cmds.txt: Is a directory\n");
  EXPECT_EQ(dir.read("cmds.dat"), "");
}

// Faults that only a failing system call shows, injected with strace.
class InjectedFault : public testing::Test {
 protected:
  void SetUp() override {
    strace_ = which("strace");
    if (strace_.empty()) GTEST_SKIP() << "strace is not installed";
    dir_.write("cmds.txt", "one\ntwo\nthree\n");
  }

  RunResult run_with(const std::string& inject, const std::string& file) {
    return testing_support::run(
        // -f: the emulated DOS writes large files from a thread of its own.
        {strace_, "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + inject,
         "-P", std::filesystem::absolute(dir_ / file).string(), TOLVARK_BINARY},
        RunOptions{.cwd = dir_.path(),
                   // A sanitizer build's leak check cannot run under ptrace.
                   .env = {"ASAN_OPTIONS=detect_leaks=0"}});
  }

  std::string strace_;
  TempDir dir_;
};

TEST_F(InjectedFault, AFailedRecordWriteFailsTheRunAndWritesNoMore) {
  RunResult r = run_with("write:error=EIO:when=1", "cmds.dat");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, progress(3));
  EXPECT_EQ(r.err,
            "tolvark: cannot write cmds.dat: write fault (MS-DOS error 29)\n");
  EXPECT_EQ(dir_.read("cmds.dat"), "");
}

// Every write that starts within a file's first 4 KiB goes straight to
// the file, the rest is held back and written in blocks, each at its own
// offset (pwrite): the close reports the loss, and cmds.dat keeps what
// landed before it.
TEST_F(InjectedFault, FailedHeldBackWriteFailsTheClose) {
  constexpr int kLeadIn = 4096, kRecord = 258;
  constexpr int kThrough = (kLeadIn + kRecord - 1) / kRecord;
  std::string txt, want;
  for (int i = 0; i < kThrough + 4; ++i) {
    txt += "line_" + std::to_string(i) + "\n";
    if (i < kThrough) want += record("line " + std::to_string(i));
  }
  dir_.write("cmds.txt", txt);
  RunResult r = run_with("pwrite64:error=EIO:when=1", "cmds.dat");
  EXPECT_EQ(r.status, 0x1D);
  EXPECT_EQ(r.out, progress(kThrough + 4));
  EXPECT_EQ(r.err,
            "tolvark: cannot close cmds.dat: write fault (MS-DOS error 29)\n");
  EXPECT_EQ(dir_.read("cmds.dat"), want);
}

// Enough records for blocks to go out while the tool still reads: after a
// lost block cmds.dat stops, a prefix of the right records' bytes, and the
// run fails however late the loss is noticed.
TEST_F(InjectedFault, LostBlockLeavesAPrefixAndFailsTheRun) {
  std::string txt, want;
  for (int i = 0; i < 20000; ++i) {
    const std::string text = "message_" + std::to_string(i);
    txt += text + "\n";
    want += record("message " + std::to_string(i));
  }
  dir_.write("cmds.txt", txt);
  // From the third held block's write on.
  RunResult r = run_with("pwrite64:error=EIO:when=3+", "cmds.dat");
  EXPECT_EQ(r.status, 0x1D);
  EXPECT_THAT(r.err,
              testing::EndsWith("tolvark: cannot close cmds.dat: write fault "
                                "(MS-DOS error 29)\n"));
  const std::string dat = dir_.read("cmds.dat");
  EXPECT_LT(dat.size(), want.size());
  EXPECT_TRUE(dat == want.substr(0, dat.size()))
      << "cmds.dat (" << dat.size() << " bytes) is not a prefix of the "
      << want.size() << " bytes expected";
}

TEST_F(InjectedFault, AFailedReadFailsTheRunAndSaysSo) {
  RunResult r = run_with("read:error=EIO:when=1", "cmds.txt");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, "tolvark: cannot read cmds.txt: Input/output error\n");
}

TEST_F(InjectedFault, FailedCloseGivesTheDosCode) {
  RunResult r = run_with("close:error=EIO", "cmds.dat");
  EXPECT_EQ(r.status, 0x1D);
  EXPECT_EQ(r.out, progress(3));
  EXPECT_EQ(r.err,
            "tolvark: cannot close cmds.dat: write fault (MS-DOS error 29)\n");
}

// Standard output on the terminal: the terminal is cleared and homed
// before the banner appears, and the run ends on a fresh line, so that the
// shell's prompt does not cover the last progress line. With no progress
// line the banner's own line ends leave it there.
TEST(Tolvark, ClearsTheTerminalAndEndsOnAFreshLine) {
  const std::string banner = "TOLVARK: Zenthra Language File Compiler, v1.00";
  struct {
    std::string txt;
    std::string last;  // the last row with text
    int last_row;
    int cursor_row;  // where the shell's prompt comes next
  } const cases[] = {{"a\n", "Processing Line   1", 3, 4},
                     {"",
                      "Copyright (C) The Zenthra developers. All rights "
                      "reserved.",
                      1, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("cmds.txt of " + std::to_string(c.txt.size()) + " bytes");
    TempDir dir;
    dir.write("cmds.txt", c.txt);
    RunOptions options;
    options.terminal = true;
    options.stdout_on_terminal = true;
    RunResult r = tolvark(dir, {}, options);
    EXPECT_EQ(r.status, 0);
    // What a terminal shows after it all: the screen cleared in grey on
    // black, the banner at the top, and the cursor at the start of a row
    // under the last text, in the terminal's own colours.
    testing_support::TerminalScreen t(25, 80);
    t.feed(r.tty);
    EXPECT_EQ(t.unexpected(), "");
    auto row_text = [&](int row) {
      std::string s;
      for (int col = 0; col < 80; ++col) s += t.at(row, col).glyph;
      return s.substr(0, s.find_last_not_of(' ') + 1);
    };
    EXPECT_EQ(row_text(0), banner) << testing::PrintToString(r.tty);
    EXPECT_EQ(row_text(c.last_row), c.last) << testing::PrintToString(r.tty);
    for (int row = c.last_row + 1; row < 25; ++row) {
      EXPECT_EQ(row_text(row), "") << "row " << row;
      EXPECT_EQ(t.at(row, 79).look.bg, 0) << "row " << row << " not cleared";
    }
    EXPECT_EQ(t.row(), c.cursor_row) << testing::PrintToString(r.tty);
    EXPECT_EQ(t.col(), 0);
    EXPECT_EQ(t.pen(), testing_support::Look{});
  }
}

// Standard output elsewhere: the terminal is left as it was, and standard
// output gets exactly the banner and the progress lines.
TEST(Tolvark, LeavesTheTerminalAloneWhenStandardOutputIsNotOnIt) {
  for (const std::string txt : {"a\n", ""}) {
    TempDir dir;
    dir.write("cmds.txt", txt);
    RunOptions options;
    options.terminal = true;
    RunResult r = tolvark(dir, {}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.tty, "") << "the terminal was drawn on";
    EXPECT_EQ(r.out, progress(txt.empty() ? 0 : 1));
  }
}

TEST(Tolvark, DrawsNothingWithoutATerminal) {
  TempDir dir;
  dir.write("cmds.txt", "a\n");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err, "");
}

// Where cmds.dat differs from what it should hold: the first differing
// record and byte, or the sizes; empty when it holds just that.
std::string dat_difference(const std::string& got, const std::string& want) {
  const std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      return "record " + std::to_string(i / 258) + ", byte " +
             std::to_string(i % 258) + " differs";
    }
  }
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes instead of " +
           std::to_string(want.size());
  }
  return "";
}

TEST(Tolvark, CompilesTheShippedExample) {
  TempDir dir;
  std::filesystem::copy_file(std::filesystem::path(EXAMPLES_DIR) / "cmds.txt",
                             dir / "cmds.txt");
  RunResult r = tolvark(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, progress(12));
  // Blanks for underscores, the escapes translated, no record for the two
  // empty lines.
  const char* const texts[] = {
      "Welcome to Zenthra!",
      "Zenthra is starting, please wait...",
      "\aDisk not ready: insert a disk in drive A: and press a key.",
      "File saved as C:\\ZENTHRA\\DATA\\REPORT.TXT",
      "Line 1 of the help text\r\nLine 2 of the help text",
      "Overwrite the existing file? (Y/N) ",
      "Progress: \r",
      "\a\aOut of memory! Close other programs and try again.",
      "Copying files... 50% done, press ESC to stop.",
      "Goodbye.",
  };
  std::string want;
  for (const char* t : texts) want += record(t);
  const std::string dat = dir.read("cmds.dat");
  EXPECT_EQ(dat_difference(dat, want), "");
}

// n messages, one a line, and the records they give.
std::string numbered_lines(int n) {
  std::string txt;
  for (int i = 1; i <= n; ++i) txt += "message_" + std::to_string(i) + "\n";
  return txt;
}

std::string numbered_records(int n) {
  std::string dat;
  for (int i = 1; i <= n; ++i) dat += record("message " + std::to_string(i));
  return dat;
}

// Ways people run a Unix tool that once lost records, or the run, without
// a word: a closed standard stream, a reader of standard output that goes
// away, a file-size limit, a full device as standard output. None of them
// kills the run; a failure is said on standard error and shows in the
// status, and cmds.dat holds whole, right records.
struct Surroundings {
  const char* name;
  std::string txt;
  RunOptions options;
  int status;
  std::string err;
  std::string dat;  // what cmds.dat holds afterwards
  unsigned long reads;
};

void PrintTo(const Surroundings& c, std::ostream* os) { *os << c.name; }

class Surrounded : public testing::TestWithParam<Surroundings> {};

TEST_P(Surrounded, LosesNothingSilently) {
  const Surroundings& c = GetParam();
  TempDir dir;
  dir.write("cmds.txt", c.txt);
  RunResult r = tolvark(dir, {}, c.options);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(dat_difference(dir.read("cmds.dat"), c.dat), "");
  // Whatever reached standard output is the start of what it should be.
  EXPECT_EQ(r.out, progress(c.reads).substr(0, r.out.size()));
  EXPECT_EQ(dir.read("cmds.txt"), c.txt);
}

const std::string kLongLine = std::string(300, 'L');

INSTANTIATE_TEST_SUITE_P(
    Tolvark, Surrounded,
    testing::Values(
        // The warning about the long line once went into cmds.dat.
        Surroundings{
            "StandardErrorClosed",
            "first\n" + kLongLine + "\nlast\n",
            {.stderr_closed = true},
            102,
            "",
            record("first") + record(std::string(255, 'L')) + record("last"),
            3},
        // Progress lines once went into cmds.dat from record 199 on.
        Surroundings{"StandardOutputClosed",
                     numbered_lines(300),
                     {.stdout_closed = true},
                     103,
                     "tolvark: cannot write standard output: Bad file "
                     "descriptor\n",
                     numbered_records(300),
                     300},
        // More output than a pipe holds, so the tool writes after the
        // reader has gone.
        Surroundings{"ReaderOfStandardOutputGoesAway",
                     numbered_lines(5000),
                     {.stdout_read_limit = 10},
                     103,
                     "tolvark: cannot write standard output: Broken pipe\n",
                     numbered_records(5000),
                     5000},
        Surroundings{"StandardOutputOnAFullDevice",
                     numbered_lines(300),
                     {.stdout_file = "/dev/full"},
                     103,
                     "tolvark: cannot write standard output: No space left "
                     "on device\n",
                     numbered_records(300),
                     300},
        // ulimit -f 40: 158 records and 196 bytes of the next fit, as on a
        // full disk.
        Surroundings{"FileSizeLimit",
                     numbered_lines(400),
                     {.file_size_limit = 40 * 1024},
                     101,
                     "tolvark: cannot write cmds.dat: disk full (196 of 258 "
                     "bytes of a record written)\n",
                     numbered_records(400).substr(0, 40 * 1024),
                     400}),
    [](const testing::TestParamInfo<Surroundings>& info) {
      return info.param.name;
    });

// cmds.dat and cmds.txt that are one file: creating cmds.dat would empty
// the input, so the run refuses before anything is cut.
struct SameFile {
  const char* name;
  void (*link)(const TempDir& dir);  // makes the two names one file
  // The command line, and the names the refusal gives: the output, then
  // the input.
  std::vector<std::string> args = {};
  std::string output = "cmds.dat";
  std::string input = "cmds.txt";
  bool from_stdin = false;  // cmds.txt is standard input
  bool to_stdout = false;   // standard output appends to cmds.txt
};

void PrintTo(const SameFile& c, std::ostream* os) { *os << c.name; }

class OneFile : public testing::TestWithParam<SameFile> {};

TEST_P(OneFile, LeavesTheInputAsItIs) {
  namespace fs = std::filesystem;
  const std::string txt = "one\ntwo\n";
  TempDir dir;
  dir.write("cmds.txt", txt);
  const SameFile& c = GetParam();
  c.link(dir);
  const bool dat_link = fs::is_symlink(dir / c.output);
  const bool txt_link = fs::is_symlink(dir / "cmds.txt");
  RunOptions options;
  if (c.from_stdin) options.stdin_file = dir / "cmds.txt";
  if (c.to_stdout) options.stdout_append = dir / "cmds.txt";
  RunResult r = tolvark(dir, c.args, options);
  EXPECT_EQ(r.status, 100);
  if (!c.to_stdout) {
    EXPECT_EQ(r.out, progress(2));  // standard output as on any run
  }
  EXPECT_EQ(r.err, "tolvark: cannot create " + c.output + ": it is " + c.input +
                       " under another name\n");
  EXPECT_EQ(dir.read("cmds.txt"), txt);
  if (!c.to_stdout) {
    EXPECT_EQ(dir.read(c.output), txt);
  }
  EXPECT_EQ(fs::is_symlink(dir / c.output), dat_link);
  EXPECT_EQ(fs::is_symlink(dir / "cmds.txt"), txt_link);
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, OneFile,
    testing::Values(SameFile{"OutputLinksToTheInput",
                             [](const TempDir& dir) {
                               std::filesystem::create_symlink(
                                   "cmds.txt", dir / "cmds.dat");
                             }},
                    SameFile{"OutputLinksToTheInputThroughAnotherLink",
                             [](const TempDir& dir) {
                               std::filesystem::create_symlink("cmds.txt",
                                                               dir / "other");
                               std::filesystem::create_symlink(
                                   "other", dir / "cmds.dat");
                             }},
                    SameFile{"InputLinksToTheOutput",
                             [](const TempDir& dir) {
                               std::filesystem::rename(dir / "cmds.txt",
                                                       dir / "cmds.dat");
                               std::filesystem::create_symlink(
                                   "cmds.dat", dir / "cmds.txt");
                             }},
                    SameFile{"HardLink",
                             [](const TempDir& dir) {
                               std::filesystem::create_hard_link(
                                   dir / "cmds.txt", dir / "cmds.dat");
                             }},
                    SameFile{"NamedOutputLinksToTheNamedInput",
                             [](const TempDir& dir) {
                               std::filesystem::create_directory(dir / "sub");
                               std::filesystem::create_symlink(
                                   "../cmds.txt", dir / "sub" / "m.dat");
                             },
                             {"./cmds.txt", "-o", "sub/m.dat"},
                             "sub/m.dat",
                             "./cmds.txt"},
                    SameFile{"OutputNamedAsTheInput",
                             [](const TempDir&) {},
                             {"cmds.txt", "--output=cmds.txt"},
                             "cmds.txt",
                             "cmds.txt"},
                    SameFile{"StandardOutputAppendsToTheInput",
                             [](const TempDir&) {},
                             {"-o", "-", "cmds.txt"},
                             "standard output",
                             "cmds.txt",
                             false,
                             true},
                    SameFile{"OutputIsWhatStandardInputReads",
                             [](const TempDir& dir) {
                               std::filesystem::create_hard_link(
                                   dir / "cmds.txt", dir / "m.dat");
                             },
                             {"-", "-o", "m.dat"},
                             "m.dat",
                             "standard input",
                             true}),
    [](const testing::TestParamInfo<SameFile>& info) {
      return info.param.name;
    });

}  // namespace
