// The DOS programs in DOSBox, against the same programs on the emulated PC.
//
// `dos_tests --dosbox` (the first CTest test, a fixture of the others)
// lays out every case in one folder and runs them all in one DOSBox
// session; the tests then compare what each case left with a run of the
// Linux build on the same input. DOSBox hands out no exit status: RUN.BAT
// writes each one into a file, and a missing file is a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/dosbox.h"
#include "support/run.h"
#include "support/tempdir.h"
#include "support/tool.h"

namespace {

namespace fs = std::filesystem;
using std::string_literals::operator""s;
using testing_support::dos_status;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

const fs::path kRunDir = DOS_RUN_DIR;
const fs::path kDosDir = DOS_PROGRAMS_DIR;

// ---- The cases ---------------------------------------------------------

enum class Setup {
  kPlain,
  kMissingInput,    // no cmds.txt; an earlier cmds.dat is there
  kReadOnlyInput,   // cmds.txt may be read, not written
  kOutputIsDir,     // cmds.dat is a directory
  kInputIsDir,      // cmds.txt is a directory
  kReadOnlyOutput,  // an earlier cmds.dat that may not be written
  kEarlierOutput,   // an earlier cmds.dat beside cmds.txt
};

struct ToolCase {
  const char* name;
  std::string txt;
  Setup setup = Setup::kPlain;
  // The command line; file names in it upper case, as DOS has them, and
  // the same on Linux.
  std::vector<std::string> args = {};
  const char* input = nullptr;   // the input's name when not cmds.txt
  const char* output = nullptr;  // the output's name when not cmds.dat
  bool from_stdin = false;       // the input comes through standard input
  int status = -1;               // the status it must have, besides Linux's
};

// n reads, one message in every `every` of them.
std::string lines(unsigned long n, unsigned long every) {
  std::string txt;
  for (unsigned long i = 0; i < n; ++i) txt += i % every ? "\n" : "m\n";
  return txt;
}

std::string doubled_backslashes(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += "\\\\";
  return s;
}

// The console tests see the screen, not the warnings: the worked example
// with nothing to say.
using testing_support::kCleanWorkedTxt;

const std::vector<ToolCase>& tool_cases() {
  static const std::vector<ToolCase> cases = {
      {"WorkedExample", "Hello_World\r\n\r\nLine1\\nLine2\\a\r\nD:\\\\DOS\\x"},
      {"Empty", ""},
      {"ThreeEmptyLines", "\r\n\n\r\n"},
      {"EofByteAfterLastLine", "one\r\n\x1A"},
      {"EofBytesInsideLines",
       "a\x1A"
       "b\r\n\x1A\x1A\n"},
      {"LastLineWithoutLineEnd", "a\nb"},
      {"CrAndLfInDifferentReads", doubled_backslashes(199) + "\r\n"},
      {"TrailingBackslash", "path\\\r\n"},
      {"NulEndsTheText", "ab\0cd\n"s},
      {"BytesPassUnchanged", "\x82\t\xFF\x01\x07\n"},
      {"LongLinesInPieces", "short\n" + std::string(1000, 'L') + "\nafter\n"},
      {"ThousandReads", lines(1000, 2)},
      // Few records: under DOSBox every record write is a host write.
      {"ReadsPast32767", lines(40000, 1000)},
      {"MissingInput", "", Setup::kMissingInput},
      {"ReadOnlyInput", "ro\r\n", Setup::kReadOnlyInput},
      {"OutputThatCannotBeCreated", "a\nb\n", Setup::kOutputIsDir},
      {"InputThatCannotBeRead", "", Setup::kInputIsDir},
      {"ReadOnlyOutputIsLeftAlone", "a\n", Setup::kReadOnlyOutput},
      // The command line, read from the command tail.
      {"SecondOperand",
       "x\n",
       Setup::kEarlierOutput,
       {"/?", "OTHER.TXT"},
       nullptr,
       nullptr,
       false,
       105},
      {"UnknownOption",
       "x\n",
       Setup::kEarlierOutput,
       {"-x"},
       nullptr,
       nullptr,
       false,
       105},
      {"OutputWithoutItsFile",
       "x\n",
       Setup::kEarlierOutput,
       {"-o"},
       nullptr,
       nullptr,
       false,
       105},
      {"Quiet", "x\n", Setup::kPlain, {"-q"}, nullptr, nullptr, false, 0},
      // The reads that the messages about lines look at: a line longer
      // than a read, a lone CR, NULs, and a last line without a line end.
      {"OddLines",
       "one\n\n" + std::string(500, 'A') + "\r\nx\rdrop\r\nab\0cd\n\0zz\nend"s},
      {"CheckWritesNothing",
       "a\0b\n"s,
       Setup::kEarlierOutput,
       {"--check"},
       nullptr,
       nullptr,
       false,
       106},
      {"CheckOfACleanInput",
       "a\n",
       Setup::kEarlierOutput,
       {"--check"},
       nullptr,
       nullptr,
       false,
       0},
      {"NamedInputAndOutput",
       "x\ny\n",
       Setup::kPlain,
       {"MSGS.TXT", "-o", "RECS.DAT"},
       "MSGS.TXT",
       "RECS.DAT",
       false,
       0},
      {"LongOutputOption",
       "x\n",
       Setup::kPlain,
       {"--output=RECS.DAT", "--quiet"},
       nullptr,
       "RECS.DAT",
       false,
       0},
      {"StandardInput",
       "Hello_World\r\n\r\nLine1\\nLine2\\a\r\n",
       Setup::kPlain,
       {"-"},
       "MSGS.TXT",
       nullptr,
       true,
       0},
  };
  return cases;
}

std::string case_dir(std::size_t i) {
  char name[24];
  std::snprintf(name, sizeof name, "T%02zu", i);
  return name;
}

// Lays out one case in dir; cmds_txt is the input's name there.
void lay_out(const ToolCase& c, const fs::path& dir,
             const std::string& cmds_txt, const std::string& cmds_dat) {
  fs::create_directories(dir);
  if (c.setup == Setup::kInputIsDir) {
    fs::create_directory(dir / cmds_txt);
  } else if (c.setup != Setup::kMissingInput) {
    write_file(dir / cmds_txt, c.txt);
  }
  if (c.setup == Setup::kMissingInput || c.setup == Setup::kEarlierOutput)
    write_file(dir / cmds_dat, std::string(516, 'z'));
  if (c.setup == Setup::kReadOnlyInput) chmod((dir / cmds_txt).c_str(), 0444);
  if (c.setup == Setup::kOutputIsDir) fs::create_directory(dir / cmds_dat);
  if (c.setup == Setup::kReadOnlyOutput) {
    write_file(dir / cmds_dat, "old");
    chmod((dir / cmds_dat).c_str(), 0444);
  }
}

// ---- The DOSBox run ----------------------------------------------------

// The runs of TOLVARK.COM with -f or -t: a folder each.
const std::pair<const char*, const char*> kNoConversion[] = {
    {"FROM", "-f UTF-8"}, {"TO", "--to-code=CP850"}};

int run_dosbox() {
  fs::remove_all(kRunDir);
  const fs::path c = kRunDir / "c";
  fs::create_directories(c);
  for (const char* program : {"TOLVARK.COM", "DIRTY.COM", "GATETEST.COM",
                              "PCDIFF.COM", "HOSTTEST.COM", "SCRDUMP.COM"})
    fs::copy_file(kDosDir / program, c / program);

  std::string bat = "@ECHO OFF\r\n";
  const auto& cases = tool_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string dir = case_dir(i);
    const ToolCase& t = cases[i];
    const std::string input = t.input != nullptr ? t.input : "CMDS.TXT";
    lay_out(t, c / dir, input, t.output != nullptr ? t.output : "CMDS.DAT");
    std::string args;
    for (const std::string& a : t.args) args += " " + a;
    if (t.from_stdin) args += " < " + input;
    bat += "CD \\" + dir + "\r\n\\DIRTY.COM\r\n\\TOLVARK.COM" + args +
           " > OUT.TXT\r\nCALL \\STATUS.BAT STATUS.TXT\r\n";
  }
  fs::create_directories(c / "GATE");
  bat +=
      "CD \\GATE\r\n\\DIRTY.COM\r\n\\GATETEST.COM > OUT.TXT\r\n"
      "CALL \\STATUS.BAT STATUS.TXT\r\n";
  fs::create_directories(c / "DIFF" / "SUB");
  bat +=
      "CD \\DIFF\r\n\\DIRTY.COM\r\n\\PCDIFF.COM > OUT.TXT\r\n"
      "CALL \\STATUS.BAT STATUS.TXT\r\n";
  // The tool on the console, and what it left there.
  fs::create_directories(c / "CON");
  write_file(c / "CON" / "CMDS.TXT", kCleanWorkedTxt);
  bat +=
      "CD \\CON\r\n\\DIRTY.COM\r\n\\TOLVARK.COM\r\n"
      "CALL \\STATUS.BAT STATUS.TXT\r\n\\SCRDUMP.COM\r\n";
  // The tool redirected, and the screen before and after it.
  fs::create_directories(c / "REDIR");
  write_file(c / "REDIR" / "CMDS.TXT", kCleanWorkedTxt);
  bat +=
      "CD \\REDIR\r\n\\SCRDUMP.COM\r\nREN SCREEN.BIN BEFORE.BIN\r\n"
      "\\TOLVARK.COM > OUT.TXT\r\nCALL \\STATUS.BAT STATUS.TXT\r\n"
      "\\SCRDUMP.COM\r\n";
  // A usage error, said on standard error: the console, on a clear screen.
  fs::create_directories(c / "USAGE");
  write_file(c / "USAGE" / "CMDS.DAT", "old");
  bat +=
      "CD \\USAGE\r\nCLS\r\n\\TOLVARK.COM -q --bogus > OUT.TXT\r\n"
      "CALL \\STATUS.BAT STATUS.TXT\r\n\\SCRDUMP.COM\r\n";
  // -f and -t, which only the Linux build has.
  for (const auto& [dir, option] : kNoConversion) {
    fs::create_directories(c / dir);
    write_file(c / dir / "CMDS.DAT", "old");
    write_file(c / dir / "CMDS.TXT", "x\r\n");
    bat += "CD \\"s + dir + "\r\nCLS\r\n\\TOLVARK.COM " + option +
           " > OUT.TXT\r\nCALL \\STATUS.BAT STATUS.TXT\r\n\\SCRDUMP.COM\r\n";
  }
  fs::create_directories(c / "HOST");
  bat +=
      "CD \\HOST\r\n\\DIRTY.COM\r\n\\HOSTTEST.COM > OUT.TXT\r\n"
      "CALL \\STATUS.BAT STATUS.TXT\r\n";
  return testing_support::run_dosbox_session(kRunDir, bat);
}

// Standard output as MS-DOS writes a text stream.
std::string dos_text(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// Where two byte strings first differ, for a failure message.
std::string first_difference(const std::string& dos, const std::string& emu) {
  std::size_t i = 0;
  while (i < dos.size() && i < emu.size() && dos[i] == emu[i]) ++i;
  if (i == dos.size() && i == emu.size()) return "";
  char text[160];
  auto byte = [](const std::string& s, std::size_t i) {
    return i < s.size() ? (unsigned char)s[i] : -1;
  };
  std::snprintf(text, sizeof text,
                "sizes %zu (DOS) and %zu (Linux); first difference at byte "
                "%zu: %02X (DOS) against %02X (Linux)",
                dos.size(), emu.size(), i, byte(dos, i), byte(emu, i));
  return text;
}

// ---- The tool ----------------------------------------------------------

class DosTool : public testing::TestWithParam<std::size_t> {};

RunResult linux_tool(const ToolCase& c, const TempDir& dir) {
  const std::string input = c.input != nullptr ? c.input : "cmds.txt";
  lay_out(c, dir.path(), input, c.output != nullptr ? c.output : "cmds.dat");
  std::vector<std::string> argv = {TOLVARK_BINARY};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  RunOptions options;
  options.cwd = dir.path();
  if (c.from_stdin) options.stdin_file = dir / input;
  if ((c.setup == Setup::kReadOnlyInput || c.setup == Setup::kReadOnlyOutput) &&
      geteuid() == 0) {
    chmod(dir.path().c_str(), 0777);
    fs::copy_file(TOLVARK_BINARY, dir / "tolvark");
    chmod((dir / "tolvark").c_str(), 0755);
    argv[0] = (dir / "tolvark").string();
    options.uid = options.gid = 65534;
  }
  return testing_support::run(argv, options);
}

TEST_P(DosTool, WritesWhatTheLinuxToolWrites) {
  const ToolCase& c = tool_cases()[GetParam()];
  const fs::path dos = kRunDir / "c" / case_dir(GetParam());
  TempDir dir;
  const RunResult linux = linux_tool(c, dir);

  const std::optional<int> status = dos_status(dos);
  ASSERT_TRUE(status.has_value()) << "no exit status from DOS in " << dos;
  EXPECT_EQ(*status, linux.status & 0xFF);
  ASSERT_TRUE(fs::exists(dos / "OUT.TXT"));
  const std::string out = read_file(dos / "OUT.TXT");
  EXPECT_EQ(out, dos_text(linux.out))
      << first_difference(out, dos_text(linux.out));
  if (c.setup == Setup::kOutputIsDir) {
    EXPECT_TRUE(fs::is_directory(dos / "CMDS.DAT"));
    return;
  }
  if (c.status >= 0) {
    EXPECT_EQ(*status, c.status);
  }
  const fs::path dos_dat = dos / (c.output != nullptr ? c.output : "CMDS.DAT");
  ASSERT_TRUE(fs::exists(dos_dat));
  const std::string dat = read_file(dos_dat);
  const std::string want =
      dir.read(c.output != nullptr ? c.output : "cmds.dat");
  EXPECT_TRUE(dat == want) << "cmds.dat: " << first_difference(dat, want);
  if (c.setup == Setup::kReadOnlyOutput) {
    EXPECT_EQ(*status, 100);
    EXPECT_EQ(dat, "old");
  }
  if (c.setup == Setup::kEarlierOutput && c.status != 0) {
    EXPECT_EQ(dat, std::string(516, 'z')) << "cmds.dat was touched";
  }
  if (c.setup == Setup::kReadOnlyInput) {
    // Only read, so it may be read-only: no failure, and left as it was.
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(dat.size(), 258u);
    EXPECT_EQ(read_file(dos / "CMDS.TXT"), c.txt);
  }
}

INSTANTIATE_TEST_SUITE_P(DosBox, DosTool,
                         testing::Range<std::size_t>(0, tool_cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(tool_cases()[info.param].name);
                         });

// ---- The gateway -------------------------------------------------------

struct GatewayCheck {
  const char* name;   // the test's
  const char* check;  // gatetest's
};

class DosGateway : public testing::TestWithParam<GatewayCheck> {};

TEST_P(DosGateway, KeepsItsContract) {
  const fs::path dir = kRunDir / "c" / "GATE";
  const std::string out = read_file(dir / "OUT.TXT");
  EXPECT_THAT(out,
              testing::HasSubstr(std::string(GetParam().check) + " ok\r\n"))
      << out;
  EXPECT_EQ(dos_status(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DosBox, DosGateway,
    testing::Values(GatewayCheck{"OneRecordInAndOut", "echo"},
                    GatewayCheck{"DsAndEsFieldsInAndOut", "segments"},
                    GatewayCheck{"CarrySetWithAx5", "fail5"},
                    GatewayCheck{"CarrySetWithAx0Gives99", "fail0"},
                    // and interrupts on at the return
                    GatewayCheck{"ServiceThatMovesSsSpAndBp", "stack"},
                    GatewayCheck{"InterruptNumberZero", "zero"}),
    [](const testing::TestParamInfo<GatewayCheck>& info) {
      return std::string(info.param.name);
    });

// The start-up code zeroes the variables (DOS leaves memory as it was)
// and runs the constructors.
TEST(DosStartup, ZeroesVariablesAndRunsConstructors) {
  const std::string out = read_file(kRunDir / "c" / "GATE" / "OUT.TXT");
  EXPECT_THAT(out, testing::HasSubstr("startup ok\r\n")) << out;
}

// On the console the screen is cleared, then the banner and the progress
// line appear at the top, the cursor on the line below the last progress
// line.
TEST(DosConsole, ShowsTheBannerAndProgressOnACleanScreen) {
  const fs::path dir = kRunDir / "c" / "CON";
  EXPECT_EQ(dos_status(dir), 0);
  const std::string screen = read_file(dir / "SCREEN.BIN");
  ASSERT_EQ(screen.size(), 4002u);
  const char* rows[] = {"TOLVARK: Zenthra Language File Compiler, v1.00",
                        "Copyright (C) The Zenthra developers. All rights "
                        "reserved.",
                        "", "Processing Line   4"};
  for (int row = 0; row < 25; ++row) {
    std::string want = row < 4 ? rows[row] : "";
    want.resize(80, ' ');
    std::string text, attrs;
    for (int col = 0; col < 80; ++col) {
      text += screen[(row * 80 + col) * 2];
      attrs += screen[(row * 80 + col) * 2 + 1];
    }
    EXPECT_EQ(text, want) << "row " << row;
    EXPECT_EQ(attrs, std::string(80, '\x07')) << "row " << row;
  }
  EXPECT_EQ(screen[4000], 0) << "cursor column";
  EXPECT_EQ(screen[4001], 4) << "cursor row";
  EXPECT_EQ(read_file(dir / "CMDS.DAT").size(), 774u);
}

// Redirected, the tool leaves the screen and the cursor as they were.
TEST(DosConsole, ARedirectedRunLeavesTheScreenAlone) {
  const fs::path dir = kRunDir / "c" / "REDIR";
  EXPECT_EQ(dos_status(dir), 0);
  const std::string before = read_file(dir / "BEFORE.BIN");
  const std::string after = read_file(dir / "SCREEN.BIN");
  ASSERT_EQ(before.size(), 4002u);
  EXPECT_NE(before.find_first_not_of(" \x07"s), std::string::npos)
      << "nothing on the screen to keep";
  EXPECT_TRUE(after == before)
      << "the screen after the run (\"DOS\") against before it: "
      << first_difference(after, before);
  EXPECT_EQ(read_file(dir / "OUT.TXT"),
            dos_text("TOLVARK: Zenthra Language File Compiler, v1.00\n"
                     "Copyright (C) The Zenthra developers. All rights "
                     "reserved.\n\n"
                     "Processing Line   1\rProcessing Line   2\r"
                     "Processing Line   3\rProcessing Line   4\r"));
  EXPECT_EQ(read_file(dir / "CMDS.DAT").size(), 774u);
}

// A run refused before it touched a file: status 105, the complaint and
// the hint on the console's first rows, nothing printed to OUT.TXT and
// the old CMDS.DAT left as it was.
void expect_refused(const fs::path& dir, const char* complaint) {
  EXPECT_EQ(dos_status(dir), 105);
  const std::string screen = read_file(dir / "SCREEN.BIN");
  ASSERT_EQ(screen.size(), 4002u);
  const char* rows[] = {complaint, "Try 'tolvark --help' for more information.",
                        ""};
  for (int row = 0; row < 3; ++row) {
    std::string want = rows[row], text;
    want.resize(80, ' ');
    for (int col = 0; col < 80; ++col) text += screen[(row * 80 + col) * 2];
    EXPECT_EQ(text, want) << "row " << row;
  }
  EXPECT_EQ(read_file(dir / "OUT.TXT"), "");
  EXPECT_EQ(read_file(dir / "CMDS.DAT"), "old");
}

TEST(DosConsole, AUsageErrorSaysWhatIsWrongAndTouchesNoFile) {
  expect_refused(kRunDir / "c" / "USAGE",
                 "tolvark: unrecognized option '--bogus'");
}

TEST(DosConsole, RefusesCharsetsAndTouchesNoFile) {
  for (const auto& [name, option] : kNoConversion) {
    SCOPED_TRACE(option);
    expect_refused(
        kRunDir / "c" / name,
        "tolvark: TOLVARK.COM converts no charsets: give no -f or -t");
  }
}

// With standard output closed, DOS would hand its number to cmds.dat: the
// tool puts NUL in its place first.
TEST(DosHost, KeepsAClosedStandardOutputFromTheRunsFiles) {
  const fs::path dir = kRunDir / "c" / "HOST";
  EXPECT_EQ(dos_status(dir), 0);
  EXPECT_EQ(read_file(dir / "HOST.TXT"), "ok");
}

// ---- The emulated PC against DOSBox -----------------------------------

constexpr std::size_t kTextSize = 0x8000;
constexpr std::size_t kSnapshot = kTextSize + (0x67 - 0x49) + (0x87 - 0x84);

std::string describe_snapshot_byte(std::size_t at) {
  const std::size_t snap = at / kSnapshot;
  const std::size_t off = at % kSnapshot;
  char text[120];
  if (off < kTextSize) {
    std::snprintf(text, sizeof text,
                  "snapshot %zu, text memory B800:%04zX (the %s of cell %zu)",
                  snap, off, off % 2 ? "attribute" : "character", off / 2);
  } else {
    const std::size_t b = off - kTextSize;
    const std::size_t bda =
        b < 0x67 - 0x49 ? 0x49 + b : 0x84 + b - (0x67 - 0x49);
    std::snprintf(text, sizeof text, "snapshot %zu, BIOS data area 0040:%04zX",
                  snap, bda);
  }
  return text;
}

// Where DOSBox 0.74 departs from a VGA BIOS. Its font loads leave the
// page size at 1000h (a VGA BIOS makes it rows * columns * 2 + 100h, as
// the emulated PC does), and its 8x14 and 8x16 loads leave the cursor
// shape at 0607h (a VGA BIOS sets it for the font's height: 0B0Ch, 0D0Eh).
constexpr std::size_t kFirstFontSnapshot = 10;    // after 1112h
constexpr std::size_t kFirst14LineSnapshot = 12;  // after 1111h, then 1114h
bool dosbox_departs(std::size_t at) {
  const std::size_t snap = at / kSnapshot;
  const std::size_t off = at % kSnapshot;
  auto is_word = [off](uint16_t bda) {
    const std::size_t first = kTextSize + (bda - 0x49);
    return off == first || off == first + 1;
  };
  return (snap >= kFirstFontSnapshot && is_word(0x4C)) ||
         (snap >= kFirst14LineSnapshot && is_word(0x60));
}

class EmulatedPc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    emu_ = new TempDir;
    RunOptions options;
    options.cwd = emu_->path();
    options.env = {"SDL_AUDIODRIVER=dummy"};  // the tones, heard by no one
    fs::create_directory(emu_->path() / "SUB");
    const RunResult r = testing_support::run({PCDIFF_BINARY}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    out_ = r.out;
  }
  static void TearDownTestSuite() {
    delete emu_;
    emu_ = nullptr;
  }
  static fs::path dos() { return kRunDir / "c" / "DIFF"; }
  static TempDir* emu_;
  static std::string out_;
};
TempDir* EmulatedPc::emu_ = nullptr;
std::string EmulatedPc::out_;

TEST_F(EmulatedPc, LeavesTheScreenThatDosBoxLeaves) {
  ASSERT_TRUE(fs::exists(dos() / "SCREEN.BIN"));
  const std::string a = read_file(dos() / "SCREEN.BIN");
  const std::string b = emu_->read("SCREEN.BIN");
  ASSERT_EQ(a.size(), b.size());
  int shown = 0;
  for (std::size_t i = 0; i < a.size() && shown < 8; ++i) {
    if (a[i] != b[i] && !dosbox_departs(i)) {
      ADD_FAILURE() << describe_snapshot_byte(i) << ": DOSBox " << std::hex
                    << int((unsigned char)a[i]) << ", emulated PC "
                    << int((unsigned char)b[i]);
      ++shown;
    }
  }
}

TEST_F(EmulatedPc, WritesTheStandardOutputThatDosBoxWrites) {
  EXPECT_EQ(read_file(dos() / "OUT.TXT"), out_);
}

TEST_F(EmulatedPc, GivesTheResultsThatDosBoxGives) {
  ASSERT_TRUE(fs::exists(dos() / "RESULTS.BIN"));
  const std::string a = read_file(dos() / "RESULTS.BIN");
  const std::string b = emu_->read("RESULTS.BIN");
  for (std::size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2) {
    const int x = (unsigned char)a[i] | (unsigned char)a[i + 1] << 8;
    const int y = (unsigned char)b[i] | (unsigned char)b[i + 1] << 8;
    ASSERT_EQ(x, y) << "result word " << i / 2 << " (see pcdiff.cpp)";
  }
  EXPECT_EQ(a.size(), b.size());
}

// Every file but the dumps, in the folder and below, by relative name.
std::vector<std::string> written_files(const fs::path& root) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_regular_file() && name.ends_with(".TXT") && name != "OUT.TXT" &&
        name != "STATUS.TXT")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(EmulatedPc, WritesTheFilesThatDosBoxWrites) {
  const std::vector<std::string> names = written_files(dos());
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names, written_files(emu_->path()));
  for (const std::string& name : names) {
    if (!emu_->exists(name)) continue;
    const std::string a = read_file(dos() / name);
    const std::string b = emu_->read(name);
    EXPECT_TRUE(a == b) << name << ": " << first_difference(a, b);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--dosbox") return run_dosbox();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
