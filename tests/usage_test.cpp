// The command lines of tolvark and tolvark-dump. --help and --version: a
// text on standard output and status 0, and nothing else. A usage error:
// two lines on standard error, in the same words for both tools, and
// status 105 (tolvark) or 2 (tolvark-dump). Either way no file is made,
// read or changed, and the screen is left alone.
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

// Runs the two built programs on sample command lines and checks their status, both output streams
// and the files around them, plus the terminal for tolvark. Rows of Ask and Misuse feed the
// parameterized tests, which run a row through tolvark() or dump(). Both put the program's path
// before the arguments and take the working directory from in_dir(). The tests of a standard
// output that cannot be written go through a shell instead. Each run has a TempDir that must live
// until its last check.
struct Ask {
  // Ends the test's name, so it must be unique in its list and hold no spaces or dashes, which
  // GoogleTest refuses.
  const char* name;
  std::vector<std::string> args;
  std::string starts;  // what standard output begins with
};

// The command lines name files without a path, such as new.dat. With this working directory a file
// made by mistake lands where entries() finds it.
RunOptions in_dir(const TempDir& dir) {
  RunOptions options;
  options.cwd = dir.path();
  return options;
}

RunResult tolvark(const TempDir& dir, std::vector<std::string> args) {
  // args is this function's own copy, so the row stays as it was. {"--help"} becomes
  // {TOLVARK_BINARY, "--help"}.
  args.insert(args.begin(), TOLVARK_BINARY);
  RunOptions options = in_dir(dir);
  options.terminal = true;  // the screen, to see that it stays as it was
  return testing_support::run(args, options);
}

// Empty: it only ties the Ask rows to the tests written with TEST_P(Usage, ...).
class Usage : public testing::TestWithParam<Ask> {};

// Looks at the top level only: a new subdirectory shows up by its name, its contents do not.
std::vector<std::string> entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  // directory_iterator gives the names in no set order, and the tests compare whole vectors.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(Usage, PrintsAndTouchesNothing) {
  const Ask& c = GetParam();
  // Once in an empty directory and once beside an input file, since the answer must not depend on
  // there being something to compile.
  for (bool with_input : {false, true}) {
    // Made inside the loop, so that the second pass starts without anything the first may have
    // left.
    TempDir dir;
    if (with_input) dir.write("cmds.txt", "kept\n");
    RunResult r = tolvark(dir, c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, testing::StartsWith(c.starts));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.tty, "") << "something was drawn on the terminal";
    // Both branches spell out the vector type because a bare {} cannot stand in a conditional
    // expression. The HelpAfterOptions row would fail here if -o had already created new.dat.
    EXPECT_EQ(entries(dir), with_input ? std::vector<std::string>{"cmds.txt"}
                                       : std::vector<std::string>{});
    if (with_input) {
      EXPECT_EQ(dir.read("cmds.txt"), "kept\n");
    }
  }
}

// A request for help wins over operands that would be an error without it: "x --help y" has two,
// yet ends with status 0. A long name may be cut short while it fits one option, as in --he. The
// lambda names the tests, for example Tolvark/Usage.PrintsAndTouchesNothing/Help.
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
  // Besides the options, the help must explain the dash operand and some of the exit statuses.
  for (const char* option :
       {"-o, --output=FILE", "-q, --quiet", "-f, --from-code=NAME",
        "-t, --to-code=NAME", "--check", "--help", "--version",
        "- is standard input", "105 a usage error", "107 a", "U+20AC"}) {
    // The order and layout of the help are free, but the text and spacing within an entry are not:
    // "-q, --quiet" must appear just so.
    EXPECT_THAT(r.out, HasSubstr(option)) << "--help does not mention it";
  }
}

// The GNU format: the version is the last word of the first line.
TEST(Tolvark, VersionEndsItsFirstLineWithTheVersion) {
  TempDir dir;
  const RunResult r = tolvark(dir, {"--version"});
  // Without a newline find gives npos, and substr then takes the whole text.
  const std::string first = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(first, "tolvark (Zenthra Language File Compiler) 1.0");
  EXPECT_EQ(first.substr(first.rfind(' ') + 1), "1.0");
  // The newline in front makes the notice start a line of its own, below the version.
  EXPECT_THAT(r.out, HasSubstr("\nCopyright (C) "));
}

TEST(Tolvark, SaysWhenTheHelpCannotBeWritten) {
  TempDir dir;
  // Every write to /dev/full fails as on a full disk. The shell redirects standard output alone,
  // so the complaint on standard error still reaches r.err.
  RunResult r = testing_support::run(
      {"/bin/sh", "-c", std::string(TOLVARK_BINARY) + " --help >/dev/full"},
      in_dir(dir));
  // Output that fails has its own status, apart from the 105 of a usage error.
  EXPECT_EQ(r.status, 103);
  EXPECT_EQ(r.err,
            "tolvark: cannot write standard output: No space left on "
            "device\n");
  EXPECT_EQ(entries(dir), std::vector<std::string>{});
}

// ---- Usage errors --------------------------------------------------------

struct Misuse {
  const char* name;
  std::vector<std::string> args;
  std::string said;  // the first line on standard error, without "tolvark: "
};

// Separate from Usage because a fixture takes one parameter type, here Misuse.
class UsageError : public testing::TestWithParam<Misuse> {};

TEST_P(UsageError, SaysSoAndLeavesEveryFileAsItWas) {
  const Misuse& c = GetParam();
  TempDir dir;
  // Any recognizable text will do: it shows whether an existing output file was truncated or
  // rewritten before the command line was refused.
  const std::string old_dat = "records of an earlier run";
  dir.write("cmds.txt", "kept\n");
  dir.write("cmds.dat", old_dat);
  const RunResult r = tolvark(dir, c.args);
  EXPECT_EQ(r.status, 105);
  // The whole stream is compared, so a second complaint or a stray warning fails the test too.
  EXPECT_EQ(r.err, "tolvark: " + c.said +
                       "\nTry 'tolvark --help' for more information.\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.tty, "") << "something was drawn on the terminal";
  EXPECT_EQ(dir.read("cmds.dat"), old_dat);
  EXPECT_EQ(dir.read("cmds.txt"), "kept\n");
  // In sorted order, as entries() returns them. The extra parentheses keep the macro from
  // splitting its arguments at the comma inside the braces.
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"cmds.dat", "cmds.txt"}))
      << "a file was created";
}

// The first error from the left is the one reported: "-x --help" complains of x and prints no
// help. After a single dash each letter is an option, so -version fails at v and -qz passes q and
// fails at z. Operands are counted across options, so more.txt is the second one even after -o
// new.dat. With -f alone the target is CP437, as the NO-SUCH row shows; without -f the message
// names only the charset and no conversion.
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
               "invalid option -- 'x'"},
        Misuse{"FromCodeWithoutItsName",
               {"cmds.txt", "-f"},
               "option requires an argument -- 'f'"},
        Misuse{"LongToCodeWithoutItsName",
               {"--to-code"},
               "option '--to-code' requires an argument"},
        Misuse{"UnknownInputCharset",
               {"-f", "NO-SUCH", "cmds.txt"},
               "conversion from NO-SUCH to CP437 is not possible: iconv "
               "knows no charset 'NO-SUCH' (iconv --list names those it "
               "knows)"},
        Misuse{"UnknownCodePage",
               {"--from-code=UTF-8", "--to-code=CP9999"},
               "conversion from UTF-8 to CP9999 is not possible: iconv knows "
               "no charset 'CP9999' (iconv --list names those it knows)"},
        Misuse{"UnknownCodePageWithoutFromCode",
               {"-t", "NOPE", "cmds.txt"},
               "iconv knows no charset 'NOPE' (iconv --list names those it "
               "knows)"},
        Misuse{"CodePageOfTwoBytes",
               {"-f", "UTF-8", "-t", "UTF-16"},
               "UTF-16 cannot be the records' code page: some of its "
               "characters take more than one byte (CP437, CP850 and the "
               "like take one)"},
        Misuse{"CodePageOfSeveralBytesWithoutFromCode",
               {"--to-code=UTF-8"},
               "UTF-8 cannot be the records' code page: some of its "
               "characters take more than one byte (CP437, CP850 and the "
               "like take one)"}),
    [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

// ---- tolvark-dump --------------------------------------------------------

RunResult dump(const TempDir& dir, std::vector<std::string> args) {
  // Unlike tolvark(), this asks for no terminal, so the dump tests make no check of r.tty.
  args.insert(args.begin(), TOLVARK_DUMP_BINARY);
  return testing_support::run(args, in_dir(dir));
}

// A fixture of its own, though the rows have the same type: every test of a fixture runs with all
// the rows instantiated for it, and the two tools take different options.
class DumpUsageError : public testing::TestWithParam<Misuse> {};

TEST_P(DumpUsageError, SaysSoInTheWordsOfTolvark) {
  const Misuse& c = GetParam();
  TempDir dir;
  // 258 bytes, the size of one record. The count is given because a string made from a literal
  // would end at its first zero byte.
  dir.write("cmds.dat", std::string(258, '\0'));
  const RunResult r = dump(dir, c.args);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tolvark-dump: " + c.said +
                       "\nTry 'tolvark-dump --help' for more information.\n");
  // Nothing may be printed from cmds.dat, even where the row names it before the error.
  EXPECT_EQ(r.out, "");
}

// --t fits both --text and --to-code, so it is refused and both are listed; with a value, the
// message quotes the whole argument, --t=UTF-8. The short -t means --to-code alone. The conversion
// here starts from CP437 by default, so -t NO-SUCH reports "from CP437 to NO-SUCH".
INSTANTIATE_TEST_SUITE_P(
    TolvarkDump, DumpUsageError,
    testing::Values(
        Misuse{"UnknownLetter", {"-x"}, "invalid option -- 'x'"},
        Misuse{
            "UnknownLongOption", {"--bogus"}, "unrecognized option '--bogus'"},
        Misuse{"AmbiguousLongOption",
               {"--t"},
               "option '--t' is ambiguous; possibilities: '--text' "
               "'--to-code'"},
        Misuse{"AmbiguousLongOptionWithAValue",
               {"--t=UTF-8", "cmds.dat"},
               "option '--t=UTF-8' is ambiguous; possibilities: '--text' "
               "'--to-code'"},
        Misuse{"ToCodeWithoutItsName",
               {"cmds.dat", "-t"},
               "option requires an argument -- 't'"},
        Misuse{"LongFromCodeWithoutItsName",
               {"--from-code"},
               "option '--from-code' requires an argument"},
        Misuse{"ValueForText",
               {"--text=yes"},
               "option '--text' doesn't allow an argument"},
        Misuse{"SecondOperand",
               {"cmds.dat", "--text", "more.dat"},
               "extra operand 'more.dat'"},
        Misuse{"UnknownCharset",
               {"-t", "NO-SUCH"},
               "conversion from CP437 to NO-SUCH is not possible: iconv "
               "knows no such charset (iconv --list names those it knows)"}),
    [](const testing::TestParamInfo<Misuse>& info) { return info.param.name; });

TEST(TolvarkDump, HelpListsEveryOptionAndVersionEndsWithIt) {
  TempDir dir;
  const RunResult help = dump(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out,
              testing::StartsWith("Usage: tolvark-dump [OPTION]... [FILE]\n"));
  // One entry holds a line break because the help text wraps at that point; wrapping it elsewhere
  // means changing this entry too.
  for (const char* option :
       {"--text", "-t, --to-code=NAME", "-f, --from-code=NAME", "--help",
        "--version", "- is\nstandard input", "2 trouble"}) {
    EXPECT_THAT(help.out, HasSubstr(option)) << "--help does not mention it";
  }
  const RunResult version = dump(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  const std::string first = version.out.substr(0, version.out.find('\n'));
  // If the line had no space, rfind would give npos, and adding 1 wraps to 0, so the whole line
  // would be compared.
  EXPECT_EQ(first.substr(first.rfind(' ') + 1), "1.0");
  EXPECT_THAT(first, testing::StartsWith("tolvark-dump ("));
}

// Both tools, both texts: a standard output that takes nothing is said, in
// one wording, and fails the run.
TEST(Tools, SayWhenHelpOrVersionCannotBeWritten) {
  struct Tool {
    const char* binary;
    const char* name;
    int status;
  };
  // The wording is shared but the status is not: tolvark has 103 for failed output, while
  // tolvark-dump uses the same 2 as for its usage errors.
  for (const Tool& t : {Tool{TOLVARK_BINARY, "tolvark", 103},
                        Tool{TOLVARK_DUMP_BINARY, "tolvark-dump", 2}}) {
    for (const char* what : {"--help", "--version"}) {
      TempDir dir;
      const RunResult r = testing_support::run(
          {"/bin/sh", "-c", std::string(t.binary) + " " + what + " >/dev/full"},
          in_dir(dir));
      // Four runs share these checks, so the message says which tool and option failed.
      EXPECT_EQ(r.status, t.status) << t.name << " " << what;
      EXPECT_EQ(r.err, std::string(t.name) +
                           ": cannot write standard output: No space left on "
                           "device\n")
          << t.name << " " << what;
    }
  }
}

}  // namespace
