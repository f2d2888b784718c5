// Where a run of tolvark puts its records, and what it leaves alone: the
// output on standard output, a named input that cannot be read, UTF-16
// text, a closed standard input, a FIFO as the output. Judged, as a user
// meets them, by the files before and after, the bytes of standard output
// and standard error, and the exit status.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/record.h"
#include "support/run.h"
#include "support/tempdir.h"
#include "support/tool.h"

namespace {

using std::string_literals::operator""s;
using testing_support::record;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using testing_support::kBanner;
const std::string& kTxt = testing_support::kCleanWorkedTxt;
const std::string kDat =
    record("Hello World") + record("Line1\r\nLine2\a") + record("D:\\DOS\\x");
const std::string kOld = "the records of the last good run";

// The tool, through TOLVARK_UNDER when it is set (scripts/memcheck).
std::vector<std::string> command(std::vector<std::string> args) {
  std::vector<std::string> argv = testing_support::under(TOLVARK_BINARY);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult tolvark(const TempDir& dir, std::vector<std::string> args,
                  RunOptions options = {}) {
  options.cwd = dir.path();
  return testing_support::run(command(std::move(args)), options);
}

// Where two byte strings first differ, for a failure message.
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "byte " + std::to_string(i) + " of " + std::to_string(got.size()) +
         " (want " + std::to_string(want.size()) + ") differs";
}

// ---- Records on standard output -----------------------------------------

// Standard output holds the records and nothing else, whether it is a pipe
// or a file, and no file is made for them.
TEST(TolvarkOutput, OnStandardOutputHoldsTheRecordsAlone) {
  for (const char* output : {"-", "/dev/stdout"}) {
    for (bool to_file : {false, true}) {
      SCOPED_TRACE(std::string(output) +
                   (to_file ? " to a file" : " to a pipe"));
      TempDir dir;
      TempDir elsewhere;
      dir.write("cmds.txt", kTxt);
      RunOptions options;
      if (to_file) options.stdout_capture = elsewhere / "got.dat";
      const RunResult r = tolvark(dir, {"-o", output, "cmds.txt"}, options);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(first_difference(r.out, kDat), "");
      EXPECT_FALSE(dir.exists("-")) << "a file named - was made";
      EXPECT_FALSE(dir.exists("cmds.dat"));
    }
  }
}

// ---- A named input that cannot be read ----------------------------------

struct Unreadable {
  const char* name;
  void (*make)(const TempDir& dir);  // what the input's name leads to
  std::vector<std::string> args;
  std::string err;
  bool as_nobody = false;  // run without root's right to read anything
};

void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }

class UnreadableInput : public testing::TestWithParam<Unreadable> {};

// A mistyped name must not cost the last good output: it stays as it was.
TEST_P(UnreadableInput, LeavesTheOutputAsItWas) {
  const Unreadable& c = GetParam();
  TempDir dir;
  dir.write("cmds.dat", kOld);
  c.make(dir);
  RunOptions options;
  if (c.as_nobody) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as nobody";
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "cmds.dat", std::filesystem::perms::all);
    options.uid = options.gid = 65534;
  }
  const RunResult r = tolvark(dir, c.args, options);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.out, kBanner);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(dir.read("cmds.dat"), kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, UnreadableInput,
    testing::Values(
        Unreadable{
            "Missing",
            [](const TempDir&) {},
            {"typo.txt"},
            "tolvark: cannot open typo.txt: No such file or directory\n"},
        Unreadable{"ADirectory",
                   [](const TempDir& dir) {
                     std::filesystem::create_directory(dir / "in");
                   },
                   {"in"},
                   "tolvark: cannot open in: Is a directory\n"},
        Unreadable{"NotReadable",
                   [](const TempDir& dir) {
                     dir.write("m.txt", "secret\n");
                     std::filesystem::permissions(
                         dir / "m.txt", std::filesystem::perms::owner_write);
                   },
                   {"m.txt"},
                   "tolvark: cannot open m.txt: Permission denied\n",
                   true},
        Unreadable{"AnEmptyName",
                   [](const TempDir&) {},
                   {""},
                   "tolvark: cannot open '': No such file or directory\n"}),
    [](const testing::TestParamInfo<Unreadable>& info) {
      return info.param.name;
    });

// `- <&-`: no input at all is not an empty one, as cat finds.
TEST(TolvarkInput, ClosedStandardInputFailsAndLeavesTheOutput) {
  TempDir dir;
  dir.write("x.dat", kOld);
  std::string sh;
  for (const std::string& w : command({"-q", "-o", "x.dat", "-"}))
    sh += " " + w;
  RunOptions options;
  options.cwd = dir.path();
  const RunResult r =
      testing_support::run({"/bin/sh", "-c", "exec" + sh + " <&-"}, options);
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err,
            "tolvark: cannot open standard input: Bad file descriptor\n");
  EXPECT_EQ(dir.read("x.dat"), kOld);
}

// ---- One wording --------------------------------------------------------

// A name that leads nowhere is said in the same words whether it was to
// be read or written: the system's, as other tools say them.
TEST(TolvarkFiles, SayTheSameReasonAsInputAndAsOutput) {
  TempDir dir;
  dir.write("cmds.txt", kTxt);
  std::filesystem::create_directory(dir / "sub");
  struct Name {
    std::string name, reason, shown;
  };
  for (const Name& c :
       {Name{"sub", "Is a directory", "sub"},
        Name{"none/m.dat", "No such file or directory", "none/m.dat"},
        Name{"cmds.txt/m.dat", "Not a directory", "cmds.txt/m.dat"},
        Name{"", "No such file or directory", "''"}}) {
    SCOPED_TRACE(c.shown);
    const RunResult in = tolvark(dir, {"-q", "-o", "out.dat", c.name});
    EXPECT_EQ(in.err,
              "tolvark: cannot open " + c.shown + ": " + c.reason + "\n");
    const RunResult out = tolvark(dir, {"-q", "-o", c.name, "cmds.txt"});
    EXPECT_EQ(out.status, 100);
    EXPECT_EQ(out.err,
              "tolvark: cannot create " + c.shown + ": " + c.reason + "\n");
  }
  EXPECT_FALSE(dir.exists("out.dat"));
}

// ---- UTF-16 input -------------------------------------------------------

const std::string kUtf16Little = "\xFF\xFEh\0i\0\r\0\n\0o\0k\0\r\0\n\0"s;
const std::string kUtf16Big = "\xFE\xFF\0h\0i\0\r\0\n\0o\0k\0\r\0\n"s;

struct Utf16 {
  const char* name;
  std::string txt;
  std::vector<std::string> args;  // "-" reads the text through a pipe
  int status;
  std::string err;
  std::string dat;  // cmds.dat afterwards (kOld before)
};

void PrintTo(const Utf16& c, std::ostream* os) { *os << c.name; }

class Utf16Input : public testing::TestWithParam<Utf16> {};

TEST_P(Utf16Input, IsAnErrorUnlessFromCodeNamesIt) {
  const Utf16& c = GetParam();
  TempDir dir;
  dir.write("m.txt", c.txt);
  dir.write("cmds.dat", kOld);
  RunOptions options;
  std::vector<std::string> args = c.args;
  if (args.back() == "-") options.stdin_pipe = c.txt;
  const RunResult r = tolvark(dir, args, options);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(first_difference(dir.read("cmds.dat"), c.dat), "");
}

const std::string kSaidLittle =
    ": the input is UTF-16 text (it starts with FF FE, the byte order mark "
    "of UTF-16); -f UTF-16 converts it\n";

INSTANTIATE_TEST_SUITE_P(
    Tolvark, Utf16Input,
    testing::Values(
        Utf16{"WithoutFromCode",
              kUtf16Little,
              {"-q", "m.txt"},
              101,
              "tolvark: m.txt" + kSaidLittle,
              kOld},
        Utf16{"BigEndian",
              kUtf16Big,
              {"-q", "m.txt"},
              101,
              "tolvark: m.txt: the input is UTF-16 text (it starts with FE "
              "FF, the byte order mark of UTF-16); -f UTF-16 converts it\n",
              kOld},
        Utf16{"FromAnotherCharset",
              kUtf16Little,
              {"-q", "-f", "UTF-8", "m.txt"},
              101,
              "tolvark: m.txt" + kSaidLittle,
              kOld},
        Utf16{"FromAOneByteCharset",
              kUtf16Little,
              {"-q", "-f", "CP1252", "m.txt"},
              101,
              "tolvark: m.txt" + kSaidLittle,
              kOld},
        // A pipe cannot be looked at before it is read: the output is
        // emptied, and no record of the first read written.
        Utf16{"ThroughAPipe",
              kUtf16Little,
              {"-q", "-"},
              101,
              "tolvark: standard input" + kSaidLittle,
              ""},
        Utf16{"ThroughAPipeFromAnotherCharset",
              kUtf16Big,
              {"-q", "-f", "UTF-8", "-"},
              101,
              "tolvark: standard input: the input is UTF-16 text (it starts "
              "with FE FF, the byte order mark of UTF-16); -f UTF-16 converts "
              "it\n",
              ""},
        Utf16{"ThroughAPipeFromUtf16",
              kUtf16Little,
              {"-q", "-f", "UTF-16", "-"},
              0,
              "",
              record("hi") + record("ok")},
        Utf16{"FromUtf16",
              kUtf16Little,
              {"-q", "-f", "UTF-16", "m.txt"},
              0,
              "",
              record("hi") + record("ok")},
        Utf16{"FromUtf16BigEndian",
              kUtf16Big,
              {"-q", "-f", "UTF-16", "m.txt"},
              0,
              "",
              record("hi") + record("ok")}),
    [](const testing::TestParamInfo<Utf16>& info) { return info.param.name; });

// ---- A FIFO as the output -----------------------------------------------

// As the shell's > does, the run waits for the FIFO's reader to come.
TEST(TolvarkOutput, IntoAFifoWaitsForItsReader) {
  TempDir dir;
  dir.write("cmds.txt", kTxt);
  ASSERT_EQ(mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
  RunResult r;
  std::thread run([&] {
    RunOptions options;
    options.timeout_seconds = 20;
    r = tolvark(dir, {"-q", "-o", "pipe.dat"}, options);
  });
  // The reader comes late, and without waiting for a writer itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int reader = open((dir / "pipe.dat").c_str(), O_RDONLY | O_NONBLOCK);
  run.join();
  ASSERT_GE(reader, 0);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
  close(reader);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(first_difference(got, kDat), "");
}

}  // namespace
