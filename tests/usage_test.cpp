// tolvark --help and --version: a text on standard output and status 0,
// and nothing else: no file made, read or changed, the screen left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

struct Ask {
  const char* name;
  std::vector<std::string> args;
  std::string starts;  // what standard output begins with
};

RunOptions in_dir(const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  return options;
}

class Usage : public testing::TestWithParam<Ask> {};

std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  return names;
}

TEST_P(Usage, PrintsAndTouchesNothing) {
  const Ask& c = GetParam();
  std::vector<std::string> argv = c.args;
  argv.insert(argv.begin(), TOLVARK_BINARY);
  for (bool with_input : {false, true}) {
    TempDir dir;
    if (with_input) dir.write("cmds.txt", "kept\n");
    RunOptions options;
    options.cwd = dir.path();
    options.terminal = true;  // the screen, to see that it stays as it was
    RunResult r = testing_support::run(argv, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, testing::StartsWith(c.starts));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.tty, "") << "something was drawn on the terminal";
    EXPECT_EQ(entries(dir), with_input ? std::vector<std::string>{"cmds.txt"}
                                       : std::vector<std::string>{});
    if (with_input) {
      EXPECT_EQ(dir.read("cmds.txt"), "kept\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, Usage,
    testing::Values(Ask{"Help", {"--help"}, "Usage: tolvark\n"},
                    Ask{"Version", {"--version"}, "tolvark 1.0 "},
                    Ask{"HelpAmongOtherArguments",
                        {"x", "--help", "y"},
                        "Usage: tolvark\n"}),
    [](const testing::TestParamInfo<Ask>& info) { return info.param.name; });

TEST(Tolvark, SaysWhenTheHelpCannotBeWritten) {
  TempDir dir;
  RunResult r = testing_support::run(
      {"/bin/sh", "-c", std::string(TOLVARK_BINARY) + " --help >/dev/full"},
      in_dir(dir));
  EXPECT_EQ(r.status, 103);
  EXPECT_EQ(r.err,
            "tolvark: cannot write to standard output: No space left on "
            "device\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{});
}

}  // namespace
