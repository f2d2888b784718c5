// tolvark-view's command line, and the runs that end before a page:
// without a terminal, what it says and the status it ends with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"
#include "viewer_cases.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using namespace viewer_cases;

RunResult view(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> argv = {VIEWER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.cwd = dir.path();
  return testing_support::run(argv, options);
}

class ViewerRefusal : public testing::TestWithParam<std::size_t> {};

TEST_P(ViewerRefusal, SaysWhyAndEndsWithItsStatus) {
  const Refusal& t = refusals()[GetParam()];
  TempDir dir;
  if (t.file != File::kMissing) dir.write(t.args[0], file_bytes(t.file));
  const RunResult r = view(t.args, dir);
  EXPECT_EQ(r.status, t.status);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tolvark-view: " + t.said);
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Files, ViewerRefusal,
                         testing::Range<std::size_t>(0, refusals().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(refusals()[info.param].name);
                         });

TEST(ViewerCommandLine, HelpSaysTheUsageTheKeysAndTheStatuses) {
  TempDir dir;
  const RunResult r = view({"--help"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Usage: tolvark-view [FILE]");
  EXPECT_NE(r.out.find("Exit status: 0 the viewer was left; 1 a wrong"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(ViewerCommandLine, VersionIsTheProjects) {
  TempDir dir;
  const RunResult r = view({"--version"}, dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "tolvark-view " TOLVARK_VERSION "\n");
}

// What is no file of records is refused by what it is, as the system
// would name it: a directory, a device (which reads endless zeros, or
// nothing, and would show as a file of 0 records).
TEST(ViewerCommandLine, RefusesWhatIsNoFileOfRecords) {
  TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  struct Refused {
    const char* name;
    int status;
    std::string said;
  };
  for (const Refused& c :
       {Refused{"sub", 2, "cannot open sub: is a directory"},
        Refused{"/dev/zero", 3,
                "/dev/zero is not a message file: it is a device"},
        Refused{"/dev/null", 3,
                "/dev/null is not a message file: it is a device"}}) {
    const RunResult r = view({c.name}, dir);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.err, "tolvark-view: " + c.said + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// After --, a name that begins with a dash is a file's.
TEST(ViewerCommandLine, TakesAFileNamedLikeAnOptionAfterTwoDashes) {
  TempDir dir;
  dir.write("-odd", "x");
  const RunResult r = view({"--", "-odd"}, dir);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "tolvark-view: -odd is not a message file: its 1 bytes are not "
            "whole records of 258");
}

// Without a terminal the keys come from standard input; at its end the
// keyboard gives Esc, and the viewer leaves.
TEST(ViewerCommandLine, TakesKeysFromAPipeAndEndsWithTheirEnd) {
  TempDir dir;
  dir.write("cmds.dat", file_bytes(File::kMessages));
  RunOptions options;
  options.cwd = dir.path();
  options.stdin_pipe = "\x1b[B\x1b[B\x1b[F/Save\r";
  options.timeout_seconds = 20;
  const RunResult r = testing_support::run({VIEWER_BINARY}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

}  // namespace
