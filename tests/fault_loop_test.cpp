// The tolvark binary under failing system calls, one call at a time.
//
// A clean run first counts the calls of each kind on each file. Then, for
// every N up to that count, the N-th call fails (once, or every call from
// the N-th on) and the run is judged by its outcome: a nonzero status, one
// message on standard error that names the file and the reason, standard
// output no further than a clean run's, and cmds.dat holding nothing but
// whole, right records of the clean run (at most a cut piece of the next).
// Only outcomes are checked, never the pattern of calls beyond their count,
// so that the emulated DOS may hold bytes back and write them in blocks.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr std::size_t kRecord = 258;

// The files of one run, by absolute path, as strace's -P wants them.
struct RunFiles {
  TempDir dir;
  fs::path root = fs::canonical(dir.path());
  fs::path dat = root / "cmds.dat";
  fs::path txt = root / "cmds.txt";
  fs::path out = root / "out";
  fs::path err = root / "err";
};

enum class Call { kWriteDat, kCloseDat, kReadTxt, kWriteOut, kWriteErr };

const char* syscall_of(Call c) {
  switch (c) {
    case Call::kCloseDat:
      return "close";
    case Call::kReadTxt:
      return "read";
    default:
      return "write";
  }
}

fs::path file_of(Call c, const RunFiles& f) {
  switch (c) {
    case Call::kWriteDat:
    case Call::kCloseDat:
      return f.dat;
    case Call::kReadTxt:
      return f.txt;
    case Call::kWriteOut:
      return f.out;
    case Call::kWriteErr:
      return f.err;
  }
  return {};
}

// How the failing file is named in the message.
const char* named_as(Call c) {
  switch (c) {
    case Call::kWriteDat:
    case Call::kCloseDat:
      return "cmds.dat";
    case Call::kReadTxt:
      return "cmds.txt";
    case Call::kWriteOut:
      return "standard output";
    case Call::kWriteErr:
      return "standard error";
  }
  return "";
}

const char* described(Call c) {
  switch (c) {
    case Call::kWriteDat:
      return "write of cmds.dat";
    case Call::kCloseDat:
      return "close of cmds.dat";
    case Call::kReadTxt:
      return "read of cmds.txt";
    case Call::kWriteOut:
      return "write to standard output";
    case Call::kWriteErr:
      return "write to standard error";
  }
  return "";
}

// The words by which the message may give the reason, in DOS's terms or
// the host's.
std::vector<std::string> reasons_for(const std::string& error) {
  if (error == "EIO") {
    return {"write fault", "read fault", "Input/output error"};
  }
  if (error == "ENOSPC") {
    return {"disk full", "No space left on device", "write fault"};
  }
  // EFBIG: a file-size limit. Bytes held back and lost at the close are a
  // write fault of the close.
  return {"disk full", "File too large", "write fault"};
}

// Runs tolvark in f's directory, under strace when strace_args is not
// empty; standard output and error go to f.out and f.err.
RunResult tolvark(const RunFiles& f,
                  const std::vector<std::string>& strace_args,
                  RunOptions options = {}) {
  std::vector<std::string> argv;
  if (!strace_args.empty()) {
    argv = {testing_support::find_program("strace"), "-f", "-qq"};
    argv.insert(argv.end(), strace_args.begin(), strace_args.end());
  }
  argv.push_back(TOLVARK_BINARY);
  options.cwd = f.root;
  options.stdout_capture = f.out;
  options.stderr_capture = f.err;
  options.timeout_seconds = 60;
  // A sanitizer build's leak check cannot run under ptrace.
  options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  return testing_support::run(argv, options);
}

struct Traced {
  RunResult result;
  std::string dat;
  // The return value of every traced call, in order.
  std::vector<long> returns;
};

// A clean run that traces `call`: its count and what each returned.
Traced trace_calls(const std::string& input, Call call) {
  const char* syscall = syscall_of(call);
  RunFiles f;
  f.dir.write("cmds.txt", input);
  const fs::path log = f.root / "trace";
  Traced t;
  t.result =
      tolvark(f, {"-o", log.string(), "-e", std::string("trace=") + syscall,
                  "-P", file_of(call, f).string()});
  t.dat = f.dir.read("cmds.dat");
  std::istringstream lines(f.dir.read("trace"));
  for (std::string line; std::getline(lines, line);) {
    const std::size_t name = line.find(std::string(syscall) + "(");
    const std::size_t ret = line.rfind(" = ");
    if (name == std::string::npos || ret == std::string::npos ||
        line.find("resumed>") != std::string::npos) {
      continue;
    }
    t.returns.push_back(std::stol(line.substr(ret + 3)));
  }
  return t;
}

// Where what a file holds first departs from a clean run's; records are
// counted for cmds.dat.
std::string describe(const char* what, const std::string& got,
                     const std::string& clean, bool records) {
  std::ostringstream s;
  s << what << " holds " << got.size() << " bytes (a clean run's "
    << clean.size() << ")";
  for (std::size_t i = 0; i < got.size() && i < clean.size(); ++i) {
    if (got[i] != clean[i]) {
      s << "; the first difference is at byte " << i;
      if (records) s << ", in record " << i / kRecord << " at " << i % kRecord;
      break;
    }
  }
  return s.str();
}

std::string describe_dat(const std::string& got, const std::string& clean) {
  return describe("cmds.dat", got, clean, true);
}

std::string describe_out(const std::string& got, const std::string& clean) {
  return describe("standard output", got, clean, false);
}

bool is_prefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() &&
         whole.compare(0, part.size(), part) == 0;
}

// One message that names the file and gives one of the reasons.
void expect_one_message(const std::string& err, const std::string& name,
                        const std::vector<std::string>& reasons) {
  ASSERT_FALSE(err.empty()) << "nothing on standard error";
  EXPECT_EQ(err.find('\n'), err.size() - 1)
      << "more than one line on standard error:\n"
      << err;
  EXPECT_EQ(err.rfind("tolvark: ", 0), 0u) << err;
  EXPECT_NE(err.find(name), std::string::npos)
      << "the message does not name " << name << ": " << err;
  bool gives_reason = false;
  for (const std::string& r : reasons) {
    gives_reason = gives_reason || err.find(r) != std::string::npos;
  }
  EXPECT_TRUE(gives_reason) << "the message gives no reason: " << err;
}

struct FaultCase {
  Call call;
  const char* error;  // errno name for strace
  bool from_nth_on;   // every call from the N-th on, or the N-th once
};

std::string case_name(const FaultCase& c);

// Shown when a case fails outside ctest.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << case_name(c); }

std::string case_name(const FaultCase& c) {
  std::string n = c.from_nth_on ? "EveryCallFromTheNthOn" : "TheNthCallOnce";
  switch (c.call) {
    case Call::kWriteDat:
      n += "WritingCmdsDat";
      break;
    case Call::kCloseDat:
      n += "ClosingCmdsDat";
      break;
    case Call::kReadTxt:
      n += "ReadingCmdsTxt";
      break;
    case Call::kWriteOut:
      n += "WritingStandardOutput";
      break;
    case Call::kWriteErr:
      n += "WritingStandardError";
      break;
  }
  return n + "FailsWith" + c.error;
}

// Three short messages: few calls of each kind, so the loops stay short.
const std::string kInput = "one\ntwo\nthree\n";
// A cmds.txt of a few blocks with a message in each, so that a read that
// fails comes before, between or after records (the tool reads it 64 KiB
// at a time).
const std::string kLongInput = "one\n" + std::string(70000, '\n') + "two\n" +
                               std::string(70000, '\n') + "three\n";
// A standard output of a few blocks (one record, many empty lines): a write
// that fails in the middle must not leave a hole in what it holds.
const std::string kLongOutputInput = "one\n" + std::string(600, '\n');
// Two messages too long for a record, each reported on standard error.
const std::string kCutInput =
    "one\n" + std::string(300, 'x') + "\n" + std::string(300, 'y') + "\n";

class AFailingCall : public testing::TestWithParam<FaultCase> {
 protected:
  void SetUp() override {
    if (testing_support::find_program("strace").empty())
      GTEST_SKIP() << "strace is not installed";
  }
};

TEST_P(AFailingCall, EndsNonzeroSaysWhatFailedAndKeepsWholeRecords) {
  const FaultCase& c = GetParam();
  // An input that makes several calls of the kind; standard error is
  // written to only when something is to be said.
  const std::string& input = c.call == Call::kWriteErr   ? kCutInput
                             : c.call == Call::kWriteOut ? kLongOutputInput
                             : c.call == Call::kReadTxt  ? kLongInput
                                                         : kInput;
  const Traced clean = trace_calls(input, c.call);
  ASSERT_EQ(clean.result.status, c.call == Call::kWriteErr ? 102 : 0)
      << clean.result.err;
  ASSERT_FALSE(clean.returns.empty())
      << "a clean run makes no " << described(c.call);

  for (std::size_t n = 1; n <= clean.returns.size(); ++n) {
    SCOPED_TRACE(testing::Message()
                 << (c.from_nth_on ? "every " : "only the ")
                 << described(c.call)
                 << (c.from_nth_on ? " from call " : " number ") << n << " of "
                 << clean.returns.size() << " fails with " << c.error);
    RunFiles f;
    f.dir.write("cmds.txt", input);
    const std::string inject =
        std::string("inject=") + syscall_of(c.call) + ":error=" + c.error +
        ":when=" + std::to_string(n) + (c.from_nth_on ? "+" : "");
    const RunResult r = tolvark(f, {"-o", "/dev/null", "-e", inject, "-P",
                                    file_of(c.call, f).string()});
    const std::string dat = f.dir.read("cmds.dat");

    EXPECT_NE(r.status, 0) << "the run reports success";
    EXPECT_LT(r.status, 128)
        << "the run was killed by signal " << r.status - 128;
    EXPECT_TRUE(is_prefix(r.out, clean.result.out))
        << describe_out(r.out, clean.result.out);
    if (c.call == Call::kWriteErr) {
      // Nothing can be said; whatever is said is a clean run's.
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(clean.result.err.find(line + "\n"), std::string::npos)
            << "standard error says " << line;
      }
      EXPECT_LT(r.err.size(), clean.result.err.size());
    } else {
      expect_one_message(r.err, named_as(c.call), reasons_for(c.error));
    }
    if (c.call == Call::kReadTxt) {
      // Every message whose line came in whole before the failed read has
      // its record, and no other.
      long got = 0;
      for (std::size_t i = 0; i + 1 < n; ++i) got += clean.returns[i];
      const std::string read_before = input.substr(0, std::size_t(got));
      const std::size_t whole = read_before.rfind('\n') + 1;
      const std::string lines = read_before.substr(0, whole);
      std::size_t messages = 0;
      for (std::size_t at = 0; at < lines.size();
           at = lines.find('\n', at) + 1) {
        messages += lines[at] != '\n';
      }
      EXPECT_TRUE(dat == clean.dat.substr(0, messages * kRecord))
          << messages << " records expected after " << got
          << " bytes of cmds.txt: " << describe_dat(dat, clean.dat);
    } else if (c.call == Call::kWriteDat) {
      EXPECT_TRUE(is_prefix(dat, clean.dat)) << describe_dat(dat, clean.dat);
    } else {
      // The records are all written before the fault.
      EXPECT_TRUE(dat == clean.dat) << describe_dat(dat, clean.dat);
    }
    if (testing::Test::HasFailure()) break;  // one N is enough to show it
  }
}

std::vector<FaultCase> fault_cases() {
  std::vector<FaultCase> cases;
  for (Call call : {Call::kWriteDat, Call::kCloseDat, Call::kReadTxt,
                    Call::kWriteOut, Call::kWriteErr}) {
    // A read has no disk to fill.
    for (const char* error : {"EIO", "ENOSPC"}) {
      if (call == Call::kReadTxt && std::strcmp(error, "ENOSPC") == 0) continue;
      for (bool from_nth_on : {false, true}) {
        cases.push_back({call, error, from_nth_on});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FaultLoop, AFailingCall,
                         testing::ValuesIn(fault_cases()),
                         [](const testing::TestParamInfo<FaultCase>& info) {
                           return case_name(info.param);
                         });

// A genuine short write: a file-size limit inside the N-th write lets part
// of it land, and every later write fails, as on a disk that fills up.
// (strace can only pretend a short write: the call is skipped and the
// bytes claimed written are lost, which no program could notice.)
TEST(FaultLoopShortWrite, OfTheNthRecordWriteKeepsTheRecordsBeforeIt) {
  if (testing_support::find_program("strace").empty())
    GTEST_SKIP() << "strace is not installed";
  const Traced clean = trace_calls(kInput, Call::kWriteDat);
  ASSERT_EQ(clean.result.status, 0);
  long before = 0;
  for (std::size_t n = 1; n <= clean.returns.size(); ++n) {
    const long size = clean.returns[n - 1];
    // The fill may come at the write's first byte, in its middle or just
    // before its end. Standard output, a few hundred bytes, goes to a pipe
    // here, which no size limit stops.
    for (long limit : {before, before + size / 2, before + size - 1}) {
      SCOPED_TRACE(testing::Message()
                   << "write " << n << " of cmds.dat: the file may grow to "
                   << limit << " bytes");
      RunFiles f;
      f.dir.write("cmds.txt", kInput);
      RunOptions options;
      options.cwd = f.root;
      options.file_size_limit = limit;
      options.timeout_seconds = 60;
      const RunResult r = testing_support::run({TOLVARK_BINARY}, options);
      const std::string dat = f.dir.read("cmds.dat");
      EXPECT_NE(r.status, 0);
      EXPECT_LT(r.status, 128) << "killed by signal " << r.status - 128;
      expect_one_message(r.err, "cmds.dat", reasons_for("EFBIG"));
      EXPECT_TRUE(is_prefix(dat, clean.dat)) << describe_dat(dat, clean.dat);
      EXPECT_LE(long(dat.size()), limit) << describe_dat(dat, clean.dat);
      EXPECT_TRUE(r.out == clean.result.out)
          << describe_out(r.out, clean.result.out);
      if (testing::Test::HasFailure()) return;
    }
    before += size;
  }
}

// The same for standard output, with an input of many empty lines: a long
// standard output and one record, so that the limit cuts standard output
// only.
TEST(FaultLoopShortWrite, OfStandardOutputStillCompilesAndSaysSo) {
  if (testing_support::find_program("strace").empty())
    GTEST_SKIP() << "strace is not installed";
  const std::string input = "one\n" + std::string(300, '\n');
  const Traced clean = trace_calls(input, Call::kWriteOut);
  ASSERT_EQ(clean.result.status, 0);
  long before = 0;
  for (std::size_t n = 1; n <= clean.returns.size(); ++n) {
    const long size = clean.returns[n - 1];
    for (long limit : {before, before + size / 2, before + size - 1}) {
      if (limit < long(clean.dat.size())) continue;  // would cut cmds.dat
      SCOPED_TRACE(testing::Message()
                   << "write " << n << " to standard output: the file may "
                   << "grow to " << limit << " bytes");
      RunFiles f;
      f.dir.write("cmds.txt", input);
      // Standard error goes to a pipe: the limit would stop it too.
      RunOptions options;
      options.cwd = f.root;
      options.stdout_capture = f.out;
      options.file_size_limit = limit;
      options.timeout_seconds = 60;
      const RunResult r = testing_support::run({TOLVARK_BINARY}, options);
      EXPECT_NE(r.status, 0);
      EXPECT_LT(r.status, 128) << "killed by signal " << r.status - 128;
      expect_one_message(r.err, "standard output", reasons_for("EFBIG"));
      EXPECT_TRUE(is_prefix(r.out, clean.result.out))
          << describe_out(r.out, clean.result.out);
      const std::string dat = f.dir.read("cmds.dat");
      EXPECT_TRUE(dat == clean.dat) << describe_dat(dat, clean.dat);
      if (testing::Test::HasFailure()) return;
    }
    before += size;
  }
}

// Killed at a random write, the run leaves exactly what had reached the
// file before it: whole records, each right.
TEST(FaultLoopKill, AtARandomWriteLeavesTheRecordsBeforeItWhole) {
  if (testing_support::find_program("strace").empty())
    GTEST_SKIP() << "strace is not installed";
  std::string input;
  for (int i = 0; i < 40; ++i) input += "message_" + std::to_string(i) + "\n";
  const Traced clean = trace_calls(input, Call::kWriteDat);
  ASSERT_EQ(clean.result.status, 0);
  ASSERT_FALSE(clean.returns.empty());
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(1, clean.returns.size());
  for (int round = 0; round < 4; ++round) {
    const std::size_t n = pick(random);
    SCOPED_TRACE(testing::Message()
                 << "killed at write " << n << " of " << clean.returns.size()
                 << " of cmds.dat (seed " << seed << ")");
    RunFiles f;
    f.dir.write("cmds.txt", input);
    const RunResult r =
        tolvark(f, {"-o", "/dev/null", "-e",
                    "inject=write:signal=KILL:when=" + std::to_string(n), "-P",
                    f.dat.string()});
    const std::string dat = f.dir.read("cmds.dat");
    EXPECT_EQ(r.status, 128 + SIGKILL);
    long landed = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) landed += clean.returns[i];
    EXPECT_EQ(long(dat.size()), landed) << describe_dat(dat, clean.dat);
    EXPECT_TRUE(is_prefix(dat, clean.dat)) << describe_dat(dat, clean.dat);
  }
}

// With few descriptors to spare, either file may be the one that cannot
// be opened; either way the run says which and ends nonzero.
TEST(FaultLoopDescriptors, TooFewGiveAMessageAndEnoughCompile) {
  RunFiles clean_files;
  clean_files.dir.write("cmds.txt", kInput);
  const RunResult clean = tolvark(clean_files, {});
  ASSERT_EQ(clean.status, 0);
  const std::string clean_dat = clean_files.dir.read("cmds.dat");
  bool some_failed = false;
  for (long limit = 0; limit <= 8; ++limit) {
    SCOPED_TRACE(testing::Message() << "at most " << limit << " descriptors");
    RunFiles f;
    f.dir.write("cmds.txt", kInput);
    RunOptions options;
    options.open_files_limit = limit;
    const RunResult r = tolvark(f, {}, options);
    // Too few for the dynamic loader (or a sanitizer's start-up): the tool
    // never ran.
    if (r.err.find("error while loading shared libraries") !=
            std::string::npos ||
        r.err.find("Sanitizer") != std::string::npos) {
      continue;
    }
    EXPECT_LT(r.status, 128) << "killed by signal " << r.status - 128;
    const std::string dat = f.dir.exists("cmds.dat") ? f.dir.read("cmds.dat")
                                                     : std::string("absent");
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(dat == clean_dat) << describe_dat(dat, clean_dat);
      EXPECT_TRUE(r.out == clean.out) << describe_out(r.out, clean.out);
      continue;
    }
    some_failed = true;
    const std::string name =
        r.err.find("cmds.txt") != std::string::npos ? "cmds.txt" : "cmds.dat";
    expect_one_message(r.err, name,
                       {"too many open files", "Too many open files"});
    EXPECT_TRUE(dat == "absent" || is_prefix(dat, clean_dat))
        << describe_dat(dat, clean_dat);
    EXPECT_TRUE(is_prefix(r.out, clean.out)) << describe_out(r.out, clean.out);
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_TRUE(some_failed) << "no limit was low enough to fail a run";
}

// A file system that really fills up: part of a record lands, then
// nothing more.
class AFullFileSystem : public testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    mount_ = fs::canonical(dir_.path()) / "small";
    fs::create_directory(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }

  TempDir dir_;
  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(AFullFileSystem, KeepsTheRecordsThatFitAndSaysTheDiskIsFull) {
  // 400 records are about 100 KiB, more than the 64 KiB there are.
  std::string input;
  for (int i = 0; i < 400; ++i) input += "record_" + std::to_string(i) + "\n";
  RunFiles roomy;
  roomy.dir.write("cmds.txt", input);
  const RunResult clean = tolvark(roomy, {});
  ASSERT_EQ(clean.status, 0);
  const std::string clean_dat = roomy.dir.read("cmds.dat");

  {
    testing_support::ScopedCwd here(mount_);
    std::FILE* txt = std::fopen("cmds.txt", "wb");
    ASSERT_NE(txt, nullptr);
    std::fwrite(input.data(), 1, input.size(), txt);
    ASSERT_EQ(std::fclose(txt), 0);
  }
  RunOptions options;
  options.cwd = mount_;
  options.timeout_seconds = 60;
  const RunResult r = testing_support::run({TOLVARK_BINARY}, options);
  EXPECT_NE(r.status, 0);
  EXPECT_LT(r.status, 128) << "killed by signal " << r.status - 128;
  expect_one_message(r.err, "cmds.dat", reasons_for("ENOSPC"));
  EXPECT_TRUE(r.out == clean.out) << describe_out(r.out, clean.out);
  std::string dat;
  {
    testing_support::ScopedCwd here(mount_);
    std::FILE* in = std::fopen("cmds.dat", "rb");
    ASSERT_NE(in, nullptr);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
      dat.append(buf, n);
    }
    std::fclose(in);
  }
  EXPECT_GT(dat.size(), 0u);
  EXPECT_LT(dat.size(), clean_dat.size());
  EXPECT_TRUE(is_prefix(dat, clean_dat)) << describe_dat(dat, clean_dat);
}

}  // namespace

// ---- Limits on memory -----------------------------------------------------

// Under `ulimit -v` or `ulimit -d`, from the least the tool can start in
// upward, every run ends with a documented status and, when that is not
// 0, a message; never by a signal. The limits below that least are the
// dynamic loader's, which fails before any of the tool runs.
namespace {

// The highest status of the documented ones: 104, the emulated PC got no
// memory. 1 to 99 are MS-DOS codes, 100 to 103 the tool's.
constexpr int kMostStatus = 104;
const std::string kNoMemoryMessage =
    "zul: cannot get the emulated PC's 1 MiB of memory: ";

struct MemoryLimit {
  const char* option;  // ulimit's
  const char* name;    // in the test's name
};

// A few thousand messages, more than 64 KiB of input, so that the tool
// reads ahead on threads of its own; escapes make the records differ.
std::string sweep_input() {
  std::string input;
  for (int i = 0; i < 3000; ++i) {
    input += "Message_" + std::to_string(i) + (i % 3 == 0 ? "\\n" : "") +
             "_of_the_sweep\\aend\n";
  }
  return input;
}

// tolvark with `args`, in f's directory, under a limit of `kib` KiB.
RunResult tolvark_limited(const RunFiles& f, const MemoryLimit& limit, long kib,
                          const std::vector<std::string>& args) {
  std::vector<std::string> argv = {testing_support::find_program("sh"), "-c",
                                   std::string("ulimit -") + limit.option +
                                       " " + std::to_string(kib) +
                                       " && exec \"$0\" \"$@\"",
                                   TOLVARK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = f.root;
  options.timeout_seconds = 60;
  return testing_support::run(argv, options);
}

// The least limit, to 4 KiB, under which `tolvark --version` starts and
// ends well, or -1 when even the highest tried is too little.
long least_to_start(const MemoryLimit& limit) {
  RunFiles f;
  const auto starts = [&](long kib) {
    return tolvark_limited(f, limit, kib, {"--version"}).status == 0;
  };
  long low = 0, high = 256 * 1024;
  if (!starts(high)) return -1;
  while (high - low > 4) {
    const long mid = (low + high) / 2;
    (starts(mid) ? high : low) = mid;
  }
  return high;
}

// How far above the least the sweep goes, in KiB: in small steps across
// the emulated PC's 1 MiB and the threads' stacks, then a few far above.
std::vector<long> sweep_steps() {
  std::vector<long> steps;
  for (long kib = 0; kib <= 3 * 1024; kib += 16) steps.push_back(kib);
  for (long kib : {4 * 1024, 8 * 1024, 32 * 1024, 128 * 1024}) {
    steps.push_back(kib);
  }
  return steps;
}

class AMemoryLimit : public testing::TestWithParam<MemoryLimit> {
 protected:
  void SetUp() override {
    // AddressSanitizer reserves terabytes of address space for its shadow
    // and aborts when its own allocator runs short: under a limit it is
    // AddressSanitizer that would be tested, not the tool.
    if (testing_support::kAddressSanitizer) {
      GTEST_SKIP() << "AddressSanitizer needs more memory than any limit here";
    }
  }
};

TEST_P(AMemoryLimit, EndsEveryRunWithAStatusAndAMessageNeverBySignal) {
  const MemoryLimit& limit = GetParam();
  const std::string input = sweep_input();
  RunFiles clean_files;
  clean_files.dir.write("cmds.txt", input);
  const RunResult clean = tolvark(clean_files, {});
  ASSERT_EQ(clean.status, 0) << clean.err;
  const std::string clean_dat = clean_files.dir.read("cmds.dat");
  ASSERT_EQ(clean_dat.size(), 3000 * kRecord);

  const long least = least_to_start(limit);
  ASSERT_GT(least, 0) << "tolvark --version does not start under ulimit -"
                      << limit.option << " " << 256 * 1024;
  bool some_had_no_memory = false;
  bool some_compiled = false;
  for (long step : sweep_steps()) {
    const long kib = least + step;
    SCOPED_TRACE(testing::Message()
                 << "ulimit -" << limit.option << " " << kib << " (" << step
                 << " KiB above the least tolvark starts in)");
    RunFiles f;
    f.dir.write("cmds.txt", input);
    const RunResult r = tolvark_limited(f, limit, kib, {});
    const std::string dat =
        f.dir.exists("cmds.dat") ? f.dir.read("cmds.dat") : std::string();

    ASSERT_LT(r.status, 128) << "killed by signal " << r.status - 128 << " ("
                             << strsignal(r.status - 128) << ")\n"
                             << r.err;
    EXPECT_LE(r.status, kMostStatus) << "an undocumented status\n" << r.err;
    if (r.status == 0) {
      some_compiled = true;
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(dat == clean_dat) << describe_dat(dat, clean_dat);
      EXPECT_TRUE(r.out == clean.out) << describe_out(r.out, clean.out);
    } else {
      EXPECT_NE(r.err, "") << "status " << r.status << " with no message";
      std::istringstream lines(r.err);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("zul: ", 0) == 0 ||
                    line.rfind("tolvark: ", 0) == 0)
            << "standard error says " << line;
      }
      EXPECT_EQ(dat.size() % kRecord, 0u) << describe_dat(dat, clean_dat);
      EXPECT_TRUE(is_prefix(dat, clean_dat)) << describe_dat(dat, clean_dat);
      EXPECT_TRUE(is_prefix(r.out, clean.out))
          << describe_out(r.out, clean.out);
    }
    if (r.status == kMostStatus) {
      some_had_no_memory = true;
      EXPECT_EQ(r.err.rfind(kNoMemoryMessage, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1)
          << "more than one line on standard error:\n"
          << r.err;
      EXPECT_FALSE(f.dir.exists("cmds.dat")) << "cmds.dat was created";
    }
    if (testing::Test::HasFailure()) return;  // one limit is enough to show
  }
  EXPECT_TRUE(some_had_no_memory)
      << "no limit was low enough to leave the emulated PC without memory";
  EXPECT_TRUE(some_compiled) << "no limit was high enough to compile";
}

INSTANTIATE_TEST_SUITE_P(MemoryLimitSweep, AMemoryLimit,
                         testing::Values(MemoryLimit{"v", "OnTheAddressSpace"},
                                         MemoryLimit{"d", "OnTheDataSegment"}),
                         [](const testing::TestParamInfo<MemoryLimit>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
