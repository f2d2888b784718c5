// tolvark-view on the emulated PC, driven by keys under tmux: the cases
// VIEW.COM runs in DOSBox (viewer_cases.h), each screen read back from the
// pane and compared row by row with what the case expects.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "support/tmux.h"
#include "viewer_cases.h"

namespace {

// The viewer's status, kept where the test waits for it: written whole
// and then named, so that the name is never seen before the status.
const std::string kStatusKept =
    "echo $? > status.part && mv status.part status.txt\n";

using testing_support::shell;
using testing_support::TempDir;
using namespace viewer_cases;

// The UTF-8 a terminal shows for code page 437 text: the PC's glyphs for
// the control bytes and 7Fh, the C library's IBM437 converter for the
// rest.
std::string utf8_of(const std::string& cp437) {
  static const char* const kLow[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•",
                                       "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                       "►", "◄", "↕", "‼", "¶", "§", "▬", "↨",
                                       "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  std::string out;
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  for (unsigned char ch : cp437) {
    if (ch < 32) {
      out += kLow[ch];
    } else if (ch == 0x7F) {
      out += "⌂";
    } else {
      char in[1] = {char(ch)}, buf[8] = {};
      char *ip = in, *op = buf;
      size_t il = 1, ol = sizeof buf;
      iconv(cd, &ip, &il, &op, &ol);
      out.append(buf, size_t(op - buf));
    }
  }
  iconv_close(cd);
  return out;
}

// What tmux send-keys takes for a key of the cases.
std::string key_name(uint16_t key) {
  switch (key) {
    case kDown:
      return "Down";
    case kUp:
      return "Up";
    case kPgDn:
      return "NPage";
    case kPgUp:
      return "PPage";
    case kHome:
      return "Home";
    case kEnd:
      return "End";
    case kF1:
      return "F1";
    case kF3:
      return "F3";
    case kF10:
      return "F10";
    case kEsc:
      return "Escape";
    case kEnter:
      return "Enter";
    case kBackspace:
      return "BSpace";
    case kCtrlPgDn:
      return "C-NPage";
    case kCtrlPgUp:
      return "C-PPage";
    default:
      return std::string("-l '") + char(key & 0xFF) + "'";
  }
}

void lay_out(File f, const std::vector<std::string>& args, const TempDir& dir) {
  if (f == File::kMissing) return;
  std::string name = "cmds.dat";
  for (const std::string& a : args)
    if (a[0] != '-') name = a;
  dir.write(name, file_bytes(f));
}

// The viewer traced: LeakSanitizer, which traces the program itself at
// its end, cannot run under strace.
const std::string kUnderStrace = "env ASAN_OPTIONS=detect_leaks=0 strace ";

class TmuxViewer : public testing_support::TmuxTest {
 protected:
  TmuxViewer() : TmuxTest("zul-view") {}

  // The viewer in a pane of cols x rows, 80x25 unless told (behind
  // `wrapper` when there is one); its status goes into a file.
  void launch(const std::vector<std::string>& args,
              const std::string& wrapper = "", int cols = 80, int rows = 25) {
    std::string command = wrapper + "'" VIEWER_BINARY "'";
    for (const std::string& a : args) command += " '" + a + "'";
    dir_.write("run.sh", "cd '" + dir_.path().string() + "' && " + command +
                             "; " + kStatusKept + "sleep 600\n");
    rows_ = rows;
    TmuxTest::launch(cols, rows);
  }

  // Waits for the viewer to end; true when it did.
  bool wait_end() {
    for (int tries = 0; tries < 200 && !ended(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return ended();
  }

  bool ended() const { return dir_.exists("status.txt"); }

  // The left button down and up on a cell, as the terminal reports it
  // (xterm's SGR 1006 encoding), the bytes handed to the pane as typed.
  void click(int row, int col) {
    for (const char end : {'M', 'm'}) {
      const std::string report = "\x1b[<0;" + std::to_string(col + 1) + ";" +
                                 std::to_string(row + 1) + end;
      std::string hex;
      char byte[4];
      for (unsigned char c : report) {
        std::snprintf(byte, sizeof byte, " %02x", c);
        hex += byte;
      }
      tmux("send-keys -H" + hex);
    }
  }

  // The pane's rows once it holds still: the same for a tenth of a second
  // (a page is one write), or the program has ended.
  std::vector<std::string> settled() {
    std::string last, now;
    int same = 0;
    for (int tries = 0; tries < 300 && same < 4; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      now = tmux("capture-pane -p");
      same = now == last &&
                     (now.find("TOLVARK") != std::string::npos || !want_title_)
                 ? same + 1
                 : 0;
      last = now;
      if (ended()) break;
    }
    std::vector<std::string> rows;
    std::size_t at = 0;
    while (rows.size() < std::size_t(rows_) && at <= now.size()) {
      std::size_t end = now.find('\n', at);
      if (end == std::string::npos) end = now.size();
      std::string row = now.substr(at, end - at);
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
      at = end + 1;
    }
    rows.resize(std::size_t(rows_));
    return rows;
  }

  int rows_ = 25;           // the pane's
  bool want_title_ = true;  // a settled pane shows the viewer's title
};

class TerminalViewer : public TmuxViewer,
                       public testing::WithParamInterface<std::size_t> {};

TEST_P(TerminalViewer, ShowsTheExpectedScreens) {
  const Case& t = cases()[GetParam()];
  lay_out(t.file, t.args, dir_);
  launch(t.args);
  std::vector<std::vector<std::string>> screens;
  for (std::size_t i = 0; i <= t.keys.size() && !ended(); ++i) {
    // The clicks come once the keys are read, as in DOSBox.
    if (i == t.keys.size())
      for (const auto& [row, col] : t.clicks) click(row, col);
    screens.push_back(settled());
    if (ended()) {
      screens.pop_back();
      break;
    }
    tmux("send-keys " + key_name(i < t.keys.size() ? t.keys[i] : kEsc));
  }
  for (int tries = 0; tries < 200 && !ended(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(ended()) << "the viewer did not end on the last Esc";
  EXPECT_EQ(std::stoi(dir_.read("status.txt")), t.status);
  const std::size_t want =
      t.screens >= 0 ? std::size_t(t.screens) : t.keys.size() + 1;
  ASSERT_EQ(screens.size(), want) << "screens shown";
  for (const Expect& e : t.expect) {
    ASSERT_LT(std::size_t(e.screen), screens.size());
    std::string row = utf8_of(e.text);
    EXPECT_EQ(screens[e.screen][e.row], row)
        << "screen " << e.screen << ", row " << e.row;
  }
}

// Every page, whatever a key or the mouse changed, reaches the terminal in
// one write: between two reads of the terminal's input the viewer writes
// to it once at most, and before the first read once, the first page (the
// switches of the terminal's modes aside).
TEST_F(TmuxViewer, APageIsOneTerminalWrite) {
  dir_.write("cmds.dat", file_bytes(File::kMessages));
  launch({}, kUnderStrace + "-o '" + (dir_ / "trace.txt").string() +
                 "' -e trace=read,write,writev -y ");
  settled();
  for (const char* key :
       {"Down", "Down", "-H 1b 5b 3c 33 35 3b 31 30 3b 35 4d", "End", "F1", "q",
        "-l 6", "Enter", "C-NPage", "Escape"}) {
    tmux(std::string("send-keys ") + key);
    settled();
  }
  for (int tries = 0; tries < 200 && !ended(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(ended());
  // The writes after each read of the terminal, up to the next read; the
  // last stretch is the end, which gives the screen back and puts the
  // terminal's modes back.
  const std::string trace = dir_.read("trace.txt");
  std::vector<std::vector<std::string>> stretches(1);
  std::size_t at = 0;
  while (at < trace.size()) {
    std::size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    if (line.find("</dev/tty>") == std::string::npos &&
        line.find("</dev/pts/") == std::string::npos)
      continue;
    if (line.rfind("read(", 0) == 0) {
      stretches.emplace_back();
    } else if (line.rfind("write", 0) == 0 &&
               line.find("\"\\33[?") == std::string::npos) {
      stretches.back().push_back(line);
    }
  }
  ASSERT_GE(stretches.size(), 11u) << trace;
  EXPECT_EQ(stretches[0].size(), 1u) << "the first page";
  for (std::size_t i = 1; i + 1 < stretches.size(); ++i) {
    EXPECT_LE(stretches[i].size(), 1u)
        << "after terminal read " << i << ": " << stretches[i].back();
  }
}

// A record the file will not give (the host's read fails with EIO) is
// said to be unreadable; the records chosen after it are read afresh.
TEST_F(TmuxViewer, SaysWhenARecordCannotBeReadAndReadsTheNext) {
  dir_.write("cmds.dat", file_bytes(File::kMessages));
  launch({}, kUnderStrace +
                 "-o /dev/null -e inject=read,pread64:error=EIO:when=1 -P '" +
                 (dir_ / "cmds.dat").string() + "' ");
  EXPECT_EQ(settled()[kInfoRow], " Record 0: cannot be read (read fault)");
  tmux("send-keys Down");
  EXPECT_EQ(settled()[kInfoRow], info(1, 19, 2));
  tmux("send-keys Up");
  const std::vector<std::string> rows = settled();
  EXPECT_EQ(rows[kInfoRow], info(0, 20, 1));
  EXPECT_EQ(rows[kWindowRow], "Welcome to Zenthra!");
  tmux("send-keys Escape");
  for (int tries = 0; tries < 200 && !ended(); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(ended());
  EXPECT_EQ(dir_.read("status.txt"), "0\n");
}

// ---- The terminal the viewer is given ----------------------------------

struct Size {
  const char* name;
  int cols, rows;
  int list_rows;  // records the list shows
};

void PrintTo(const Size& c, std::ostream* os) { *os << c.name; }

class SizedViewer : public TmuxViewer,
                    public testing::WithParamInterface<Size> {};

// The key bar and the prompts on the terminal's last row, whatever its
// height; a taller terminal lists more records.
TEST_P(SizedViewer, FitsThePageToTheTerminal) {
  const Size& c = GetParam();
  dir_.write("cmds.dat", file_bytes(File::kLarge));
  launch({}, "", c.cols, c.rows);
  const int last = c.rows - 1;
  std::vector<std::string> rows = settled();
  EXPECT_EQ(rows[last], utf8_of(kFooter));
  // The list's last row, then the window's information line.
  const std::string text = "Record " + std::to_string(c.list_rows - 1);
  char listed[40];
  std::snprintf(listed, sizeof listed, "%6d %4zu  %s", c.list_rows - 1,
                text.size() + 1, text.c_str());
  EXPECT_EQ(rows[std::size_t(c.list_rows)], listed);
  EXPECT_EQ(rows[std::size_t(c.list_rows + 1)].substr(0, 19),
            " Record 0 of 70000 ");
  tmux("send-keys G 9 9");
  EXPECT_EQ(settled()[last], " Go to record: 99");
  tmux("send-keys 9 9 9 9 Enter");
  EXPECT_EQ(settled()[last], " No record of that number");
  tmux("send-keys Escape");
  rows = settled();
  EXPECT_EQ(rows[last], utf8_of(kFooter))
      << "Esc did not take the message away";
  EXPECT_FALSE(ended()) << "Esc after the message left the viewer";
  tmux("send-keys Escape");
  ASSERT_TRUE(wait_end());
  EXPECT_EQ(dir_.read("status.txt"), "0\n");
}

INSTANTIATE_TEST_SUITE_P(Tmux, SizedViewer,
                         testing::Values(Size{"Terminal80x24", 80, 24, 7},
                                         Size{"Terminal80x25", 80, 25, 7},
                                         Size{"Terminal132x43", 132, 43, 13}),
                         [](const testing::TestParamInfo<Size>& info) {
                           return std::string(info.param.name);
                         });

// Below 80x24, and where the terminal takes no escape sequences, there is
// no page to show: it says so rather than waiting for keys unseen.
TEST_F(TmuxViewer, RefusesATerminalItCannotDrawOn) {
  dir_.write("cmds.dat", file_bytes(File::kMessages));
  struct Refused {
    std::string wrapper;
    int cols, rows;
    std::string said;
  };
  for (const Refused& c :
       {Refused{"TERM=dumb ", 80, 25,
                "tolvark-view: needs a terminal that takes escape sequences "
                "(TERM is dumb)"},
        Refused{"", 80, 20,
                "tolvark-view: the terminal has 80x20 cells: the viewer needs "
                "80x24 at least"}}) {
    SCOPED_TRACE(c.said);
    tmux("kill-server");
    std::remove((dir_ / "status.txt").c_str());
    want_title_ = false;
    launch({}, c.wrapper, c.cols, c.rows);
    ASSERT_TRUE(wait_end()) << "it waits for keys on a screen it cannot show";
    EXPECT_EQ(dir_.read("status.txt"), "1\n");
    EXPECT_EQ(settled()[0], c.said);
  }
}

// Ctrl-C leaves as Esc does: status 0, the terminal given back.
TEST_F(TmuxViewer, CtrlCLeavesAsEscDoes) {
  dir_.write("cmds.dat", file_bytes(File::kMessages));
  // As an interactive shell does, the script lives on past the Ctrl-C that
  // its foreground program takes.
  dir_.write("run.sh", "trap : INT\ncd '" + dir_.path().string() + "' && '" +
                           VIEWER_BINARY "'; " + kStatusKept + "sleep 600\n");
  TmuxTest::launch();
  settled();
  tmux("send-keys C-c");
  ASSERT_TRUE(wait_end());
  EXPECT_EQ(dir_.read("status.txt"), "0\n");
  want_title_ = false;
  for (const std::string& row : settled()) {
    EXPECT_EQ(row, "") << "the viewer's page was left on the terminal";
  }
}

// A file rewritten under the viewer is read afresh within a second: its
// new records can be reached, a record gone is not shown as empty, and
// the footer says so.
TEST_F(TmuxViewer, NoticesTheFileRewrittenWhileOpen) {
  const std::vector<std::string> first = {"one", "two", "three"};
  dir_.write("cmds.dat", file_of(first));
  launch({});
  settled();
  tmux("send-keys Down Down");
  EXPECT_EQ(settled()[kInfoRow].substr(0, 15), " Record 2 of 3 ");
  dir_.write("cmds.dat", file_of({"one", "two", "three", "four", "five"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  std::vector<std::string> rows = settled();
  EXPECT_EQ(rows[kFooterRow], " cmds.dat changed: 5 records");
  EXPECT_EQ(rows[kInfoRow].substr(0, 15), " Record 2 of 5 ") << "not kept";
  tmux("send-keys End");
  rows = settled();
  EXPECT_EQ(rows[kInfoRow].substr(0, 15), " Record 4 of 5 ");
  EXPECT_EQ(rows[kWindowRow], "five");
  // Shrunk, at the next key: the chosen record is gone, the last is shown.
  dir_.write("cmds.dat", file_of({"uno", "dos"}));
  tmux("send-keys F1");
  rows = settled();
  EXPECT_EQ(rows[kFooterRow], " cmds.dat changed: 2 records");
  tmux("send-keys Escape");
  rows = settled();
  EXPECT_EQ(rows[kInfoRow].substr(0, 19), " Record 1 of 2   le");
  EXPECT_EQ(rows[kWindowRow], "dos");
  EXPECT_EQ(rows[3], "") << "a record beyond the file is listed";
  tmux("send-keys Escape");
  ASSERT_TRUE(wait_end());
}

// Find in a file of no records says that nothing was found.
TEST_F(TmuxViewer, SaysNotFoundInAnEmptyFile) {
  dir_.write("cmds.dat", "");
  launch({});
  settled();
  tmux("send-keys / x Enter");
  EXPECT_EQ(settled()[kFooterRow], " Not found");
  tmux("send-keys Escape");
  settled();
  tmux("send-keys Escape");
  ASSERT_TRUE(wait_end());
}

// Where the terminal's charset is ASCII, a control byte's stand-in (CR as
// '!', LF as '#', BEL as '*') shows in swapped colours: "hi!!#" is never
// the text of a message.
TEST_F(TmuxViewer, ShowsControlBytesApartFromTextUnderAnAsciiLocale) {
  dir_.write("cmds.dat", file_of({"hi\r\r\nthere\a", "hi!!#there*"}));
  launch({}, "LC_ALL=C ");
  const std::vector<std::string> rows = settled();
  EXPECT_EQ(rows[1], "     0   12  hi!!#there*");
  EXPECT_EQ(rows[2], "     1   12  hi!!#there*");
  const std::string coloured = tmux("capture-pane -p -e -S 1 -E 2");
  const std::size_t split = coloured.find('\n');
  ASSERT_NE(split, std::string::npos);
  const std::string control = coloured.substr(0, split);
  const std::string text = coloured.substr(split + 1);
  EXPECT_EQ(control.find("hi!!#"), std::string::npos)
      << "the stand-ins look as text does: " << control;
  EXPECT_NE(text.find("hi!!#there*"), std::string::npos) << text;
  tmux("send-keys Escape");
  ASSERT_TRUE(wait_end());
}

INSTANTIATE_TEST_SUITE_P(Tmux, TerminalViewer,
                         testing::Range<std::size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<std::size_t>& info) {
                           return std::string(cases()[info.param].name);
                         });

}  // namespace
