// VIEW.COM in DOSBox, driven by keys that wait in the BIOS keyboard
// buffer before it starts (KEYFEED.COM puts them there), its screens as
// it read each key compared with the cells the case expects.
//
// `viewer_dos_tests --dosbox` (a CTest fixture of the others) lays out
// every case and runs them all in one DOSBox session; the tests then read
// what each case left: SCREENS.BIN, the status, and the screen after the
// run (SCRDUMP.COM).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/dosbox.h"
#include "support/run.h"
#include "viewer_cases.h"

namespace {

namespace fs = std::filesystem;
using testing_support::dos_status;
using testing_support::read_file;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::write_file;
using namespace viewer_cases;

const fs::path kRunDir = DOS_RUN_DIR;
const fs::path kDosDir = DOS_PROGRAMS_DIR;

constexpr std::size_t kCells = 80 * 25;
constexpr std::size_t kScreenBytes = kCells * 2 + 2;  // cells, cursor

std::string key_words(const std::vector<uint16_t>& keys) {
  std::string s;
  char word[8];
  for (uint16_t k : keys) {
    std::snprintf(word, sizeof word, " %04X", k);
    s += word;
  }
  return s;
}

// The file a case views, laid out in dir under the name the viewer is
// given (CMDS.DAT when none).
void lay_out(File f, const std::vector<std::string>& args,
             const fs::path& dir) {
  fs::create_directories(dir);
  if (f == File::kMissing) return;
  std::string name = "CMDS.DAT";
  for (const std::string& a : args)
    if (a[0] != '-') name = a;
  write_file(dir / name, file_bytes(f));
}

std::string case_dir(const char* prefix, std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%02zu", prefix, i);
  return name;
}

int run_dosbox() {
  fs::remove_all(kRunDir);
  const fs::path c = kRunDir / "c";
  fs::create_directories(c);
  for (const char* program :
       {"VIEW.COM", "KEYFEED.COM", "SCRDUMP.COM", "DIRTY.COM"})
    fs::copy_file(kDosDir / program, c / program);

  // Each run starts on a screen with a line on it, which the viewer must
  // give back.
  std::string bat = "@ECHO OFF\r\n";
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const Case& t = cases()[i];
    const std::string dir = case_dir("V", i);
    lay_out(t.file, t.args, c / dir);
    std::string args, clicks;
    for (const std::string& a : t.args) args += " " + a;
    for (const auto& [row, col] : t.clicks)
      clicks += " @" + std::to_string(row) + "," + std::to_string(col);
    bat += "CD \\" + dir + "\r\n\\DIRTY.COM\r\nCLS\r\nECHO before\r\n" +
           "\\KEYFEED.COM" + key_words(t.keys) + clicks + " -- \\VIEW.COM" +
           args + "\r\nCALL \\STATUS.BAT STATUS.TXT\r\n\\SCRDUMP.COM\r\n";
  }
  for (std::size_t i = 0; i < refusals().size(); ++i) {
    const Refusal& t = refusals()[i];
    const std::string dir = case_dir("R", i);
    lay_out(t.file, t.args, c / dir);
    std::string args;
    for (const std::string& a : t.args) args += " " + a;
    bat += "CD \\" + dir + "\r\nCLS\r\n\\VIEW.COM" + args +
           "\r\nCALL \\STATUS.BAT STATUS.TXT\r\n\\SCRDUMP.COM\r\n";
  }
  return testing_support::run_dosbox_session(kRunDir, bat);
}

// One 80x25 screen as SCREENS.BIN and SCREEN.BIN hold it.
struct DosScreen {
  std::string bytes;
  std::string text(int row) const {
    std::string s;
    for (int col = 0; col < 80; ++col) s += bytes[(row * 80 + col) * 2];
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  int attr(int row, int col) const {
    return (unsigned char)bytes[(row * 80 + col) * 2 + 1];
  }
};

std::vector<DosScreen> screens_of(const fs::path& dir) {
  const std::string all = read_file(dir / "SCREENS.BIN");
  std::vector<DosScreen> screens;
  for (std::size_t at = 0; at + kScreenBytes <= all.size(); at += kScreenBytes)
    screens.push_back({all.substr(at, kScreenBytes)});
  return screens;
}

// A row's text with its control bytes spelt out, for a failure message.
std::string printable(const std::string& s) {
  std::string out;
  char hex[8];
  for (unsigned char ch : s) {
    if (ch >= 0x20 && ch < 0x7F) {
      out += char(ch);
    } else {
      std::snprintf(hex, sizeof hex, "<%02X>", ch);
      out += hex;
    }
  }
  return out;
}

std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "first difference at column " + std::to_string(i) + "\n  shown: \"" +
         printable(got) + "\"\n  want:  \"" + printable(want) + "\"";
}

class DosViewer : public testing::TestWithParam<std::size_t> {};

TEST_P(DosViewer, ShowsTheExpectedScreens) {
  const Case& t = cases()[GetParam()];
  const fs::path dir = kRunDir / "c" / case_dir("V", GetParam());
  EXPECT_EQ(dos_status(dir), t.status);
  const std::vector<DosScreen> screens = screens_of(dir);
  // A screen for every key, and one for the Esc that ends the run.
  const std::size_t want =
      t.screens >= 0 ? std::size_t(t.screens) : t.keys.size() + 1;
  ASSERT_EQ(screens.size(), want) << "screens shown";
  for (const Expect& e : t.expect) {
    ASSERT_LT(std::size_t(e.screen), screens.size());
    const DosScreen& s = screens[e.screen];
    EXPECT_EQ(s.text(e.row), e.text)
        << "screen " << e.screen << ", row " << e.row << ": "
        << first_difference(s.text(e.row), e.text);
    if (e.attr >= 0) {
      EXPECT_EQ(s.attr(e.row, 0), e.attr)
          << "screen " << e.screen << ", row " << e.row << ", column 0";
    }
  }
  // Every page is the viewer's: its title, and the cursor off to the side.
  for (std::size_t i = 0; i < screens.size(); ++i)
    EXPECT_EQ(screens[i].text(kTitleRow).rfind(" TOLVARK message viewer", 0),
              0u)
        << "screen " << i;
}

// Left, the viewer gives back the screen it found: one line, the cursor
// below it.
TEST_P(DosViewer, GivesBackTheScreenItFound) {
  const fs::path dir = kRunDir / "c" / case_dir("V", GetParam());
  const DosScreen after{read_file(dir / "SCREEN.BIN")};
  ASSERT_EQ(after.bytes.size(), kScreenBytes);
  for (int row = 0; row < 25; ++row) {
    EXPECT_EQ(after.text(row), row == 0 ? "before" : "") << "row " << row;
    for (int col = 0; col < 80; ++col)
      ASSERT_EQ(after.attr(row, col), 0x07)
          << "row " << row << ", column " << col;
  }
  EXPECT_EQ(after.bytes[kCells * 2], 0) << "cursor column";
  EXPECT_EQ(after.bytes[kCells * 2 + 1], 1) << "cursor row";
}

INSTANTIATE_TEST_SUITE_P(DosBox, DosViewer,
                         testing::Range<std::size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(cases()[info.param].name);
                         });

class DosViewerRefusal : public testing::TestWithParam<std::size_t> {};

TEST_P(DosViewerRefusal, SaysWhyAndEndsWithItsStatus) {
  const Refusal& t = refusals()[GetParam()];
  const fs::path dir = kRunDir / "c" / case_dir("R", GetParam());
  EXPECT_EQ(dos_status(dir), t.status);
  const DosScreen after{read_file(dir / "SCREEN.BIN")};
  ASSERT_EQ(after.bytes.size(), kScreenBytes);
  EXPECT_EQ(after.text(0), "VIEW: " + t.said);
}

INSTANTIATE_TEST_SUITE_P(DosBox, DosViewerRefusal,
                         testing::Range<std::size_t>(0, refusals().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(refusals()[info.param].name);
                         });

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--dosbox") return run_dosbox();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
