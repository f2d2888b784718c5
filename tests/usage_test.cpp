// tolvark's command line. --help and --version: a text on standard output
// and status 0, and nothing else. A usage error: two lines on standard
// error and status 105. Either way no file is made, read or changed, and
// the screen is left alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using testing::HasSubstr;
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

RunResult tolvark(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TOLVARK_BINARY);
  RunOptions options = in_dir(dir);
  options.terminal = true;  // the screen, to see that it stays as it was
  return testing_support::run(args, options);
}

class Usage : public testing::TestWithParam<Ask> {};

std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(Usage, PrintsAndTouchesNothing) {
  const Ask& c = GetParam();
  for (bool with_input : {false, true}) {
    TempDir dir;
    if (with_input) dir.write("cmds.txt", "kept\n");
    RunResult r = tolvark(dir, c.args);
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
    testing::Values(
        Ask{"Help", {"--help"}, "Usage: tolvark [OPTION]... [INPUT]\n"},
        Ask{"Version", {"--version"}, "tolvark ("},
        Ask{"HelpAmongOtherArguments",
            {"x", "--help", "y"},
            "Usage: tolvark [OPTION]... [INPUT]\n"},
        Ask{"HelpAfterOptions",
            {"-q", "-o", "new.dat", "--help"},
            "Usage: tolvark [OPTION]... [INPUT]\n"},
        Ask{"HelpAbbreviated",
            {"--he"},
            "Usage: tolvark [OPTION]... [INPUT]\n"},
        Ask{"VersionAbbreviated", {"--vers"}, "tolvark ("}),
    [](const testing::TestParamInfo<Ask>& info) { return info.param.name; });

TEST(Tolvark, HelpListsEveryOption) {
  TempDir dir;
  const RunResult r = tolvark(dir, {"--help"});
  for (const char* option :
       {"-o, --output=FILE", "-q, --quiet", "--help", "--version",
        "- is standard input", "105 a usage error"}) {
    EXPECT_THAT(r.out, HasSubstr(option)) << "--help does not mention it";
  }
}

// The GNU format: the version is the last word of the first line.
TEST(Tolvark, VersionEndsItsFirstLineWithTheVersion) {
  TempDir dir;
  const RunResult r = tolvark(dir, {"--version"});
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(first, "tolvark (Zenthra Language File Compiler) 1.0");
  EXPECT_EQ(first.substr(first.rfind(' ') + 1), "1.0");
  EXPECT_THAT(r.out, HasSubstr("\nCopyright (C) "));
}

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

// ---- Usage errors --------------------------------------------------------

struct Misuse {
  const char* name;
  std::vector<std::string> args;
  std::string said;  // the first line on standard error, without "tolvark: "
};

class UsageError : public testing::TestWithParam<Misuse> {};

TEST_P(UsageError, SaysSoAndLeavesEveryFileAsItWas) {
  const Misuse& c = GetParam();
  TempDir dir;
  const std::string old_dat = "records of an earlier run";
  dir.write("cmds.txt", "kept\n");
  dir.write("cmds.dat", old_dat);
  const RunResult r = tolvark(dir, c.args);
  EXPECT_EQ(r.status, 105);
  EXPECT_EQ(r.err, "tolvark: " + c.said +
                       "\nTry 'tolvark --help' for more information.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.tty, "") << "something was drawn on the terminal";
  EXPECT_EQ(dir.read("cmds.dat"), old_dat);
  EXPECT_EQ(dir.read("cmds.txt"), "kept\n");
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cmds.dat", "cmds.txt"}))
      << "a file was created";
}

INSTANTIATE_TEST_SUITE_P(
    Tolvark, UsageError,
    testing::Values(
        Misuse{"UnknownLetter", {"-h"}, "invalid option -- 'h'"},
        Misuse{"UnknownLetterInAGroup", {"-qz"}, "invalid option -- 'z'"},
        Misuse{"LongNameWithOneDash", {"-version"}, "invalid option -- 'v'"},
        Misuse{"UnknownLongOption",
               {"--helpme"},
               "unrecognized option '--helpme'"},
        Misuse{"UnknownLongOptionWithAValue",
               {"--colour=no"},
               "unrecognized option '--colour=no'"},
        Misuse{"OutputWithoutItsFile",
               {"-o"},
               "option requires an argument -- 'o'"},
        Misuse{"LongOutputWithoutItsFile",
               {"cmds.txt", "--output"},
               "option '--output' requires an argument"},
        Misuse{"ValueForQuiet",
               {"--quiet=yes"},
               "option '--quiet' doesn't allow an argument"},
        Misuse{"ValueForHelp",
               {"--help=all"},
               "option '--help' doesn't allow an argument"},
        Misuse{"SecondOperand",
               {"other.txt", "more.txt"},
               "extra operand 'more.txt'"},
        Misuse{"SecondOperandAmongOptions",
               {"cmds.txt", "-q", "-o", "new.dat", "more.txt"},
               "extra operand 'more.txt'"},
        Misuse{"UnknownOptionAfterAnOutput",
               {"-o", "new.dat", "-x"},
               "invalid option -- 'x'"},
        Misuse{"UnknownOptionBeforeHelp",
               {"-x", "--help"},
               "invalid option -- 'x'"}),
    [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

}  // namespace
