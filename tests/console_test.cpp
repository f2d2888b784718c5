// The terminal mirror of the emulated PC's active page, seen through the
// bytes that reach the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

// The BIOS only notes what changed; the terminal is drawn at the end of a
// library call. A test that issues INT 10h itself ends its "call" so.
pcregs int10(testing_support::Regs in) {
  const pcregs r = testing_support::int10(in);
  pc_show();
  return r;
}

void set_cursor(uint8_t page, uint8_t row, uint8_t col) {
  testing_support::set_cursor(page, row, col);
  pc_show();
}

// Function 09h: count cells of ch in attr from the cursor of page 0.
void write_cells(uint8_t ch, uint8_t attr, uint16_t count = 1) {
  int10({.ax = uint16_t(0x0900 | ch), .bx = attr, .cx = count});
}

std::string cup(int row, int col) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// Sets or unsets an environment variable for one scope.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A terminal that takes escapes, in a UTF-8 locale, whatever the tests
// were started with.
struct TerminalEnvironment {
  EnvVar term{"TERM", "xterm"};
  EnvVar lc_all{"LC_ALL", "C.UTF-8"};
  EnvVar no_color{"NO_COLOR", nullptr};
};

// The console on a pipe, the way a terminal that is 80x25 (the size the
// mirror assumes when it cannot ask) sees it.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    pcemu::reset();
    ASSERT_EQ(pipe2(fds_, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
    pcemu::set_console(fds_[1]);
  }
  void TearDown() override {
    pcemu::set_console(-1);
    for (int& fd : fds_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

  // Everything written since the last call.
  std::string drawn() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
  }

  TerminalEnvironment env_;
  int fds_[2] = {-1, -1};
};

const std::string kGrey = "\x1b[0;37;40m";

// ---- Clearing --------------------------------------------------------------

TEST_F(Console, ClrscrnClearsTheWholeTerminalAndHomesTheCursorInOneWrite) {
  set_cursor(0, 5, 10);
  EXPECT_EQ(drawn(), cup(6, 11));
  // The emulated screen is blank already; the terminal still gets cleared.
  // Three BIOS calls, one library call: one update.
  const uint64_t writes = pcemu::console_stats().writes;
  EXPECT_EQ(clrscrn(), 0);
  EXPECT_EQ(pcemu::console_stats().writes - writes, 1u);
  EXPECT_EQ(drawn(), kGrey + "\x1b[2J" + cup(1, 1));
}

TEST_F(Console, BlankingThePageInAnyAttributeClearsInIt) {
  int10({.ax = 0x0600, .bx = 0x1E00, .dx = 0x184F});
  EXPECT_EQ(drawn(), "\x1b[0;93;44m\x1b[2J");
}

TEST_F(Console, AModeSetClearsTheTerminal) {
  pcemu::set_mode(1);
  EXPECT_EQ(drawn(), kGrey + "\x1b[2J" + cup(1, 1));
}

TEST_F(Console, ClearingPartOfThePageDrawsTheRowsWithinTheTerminal) {
  // 50 rows, of which clrscrn blanks 49: not the whole page, so the cells
  // are drawn, all of them (what the terminal shows is unknown yet) but
  // only the 25 rows that the terminal has.
  pcemu::set_console(-1);
  pcemu::set_rows(50);
  pcemu::set_console(fds_[1]);
  const int16_t saved = zul_rows;
  zul_rows = 48;
  clrscrn();
  zul_rows = saved;
  // Each row after the first starts with a carriage return and line feed,
  // from the wrap pending in the last column.
  std::string want = cup(1, 1) + kGrey + std::string(80, ' ');
  for (int r = 2; r <= 25; ++r) want += "\r\n" + std::string(80, ' ');
  EXPECT_EQ(drawn(), want + cup(1, 1));
}

// ---- Cursor ----------------------------------------------------------------

TEST_F(Console, MovingTheCursorSendsOnlyItsPosition) {
  struct {
    uint8_t row, col;
    std::string want;
  } cases[] = {
      {4, 9, cup(5, 10)}, {0, 0, cup(1, 1)}, {24, 79, cup(25, 80)},
      {30, 100, ""},   // kept within the terminal: at its edge already
      {255, 0, "\r"},  // the shortest way there
  };
  for (const auto& c : cases) {
    curlocat(c.row, c.col);
    EXPECT_EQ(drawn(), c.want) << int(c.row) << "," << int(c.col);
  }
  // Another page's cursor is not on the terminal.
  set_cursor(1, 3, 3);
  EXPECT_EQ(drawn(), "");
}

// ---- Cells
// -------------------------------------------------------------------

TEST_F(Console, WritingOneCellDrawsJustThatCell) {
  set_cursor(0, 2, 3);
  drawn();
  write_cells(0x01, 0x1E);
  // The terminal's cursor stands there already, and goes back one column.
  EXPECT_EQ(drawn(), "\x1b[0;93;44m☺\b");
}

TEST_F(Console, CharactersAreDrawnAsTheirCodePage437Glyphs) {
  struct {
    uint8_t ch;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x07, "•"},      {0x0D, "♪"},
      {0x1B, "←"}, {0x1F, "▼"}, {0x20, " "}, {0x41, "A"},      {0x7E, "~"},
      {0x7F, "⌂"}, {0x80, "Ç"}, {0x9E, "₧"}, {0xB0, "░"},      {0xC9, "╔"},
      {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const auto& c : cases) {
    pcemu::reset();  // the terminal's contents count as unknown again
    write_cells(c.ch, 0x07);
    EXPECT_EQ(drawn(), cup(1, 1) + kGrey + c.glyph + "\r")
        << "character " << int(c.ch);
  }
}

TEST_F(Console, AttributesBecomeANSIColours) {
  // PC colours count blue, green, red from bit 0; ANSI ones red first.
  struct {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "0;37;40"},   {0x00, "0;30;40"}, {0x01, "0;34;40"},
      {0x02, "0;32;40"},   {0x03, "0;36;40"}, {0x04, "0;31;40"},
      {0x05, "0;35;40"},   {0x06, "0;33;40"}, {0x08, "0;90;40"},
      {0x09, "0;94;40"},   {0x0C, "0;91;40"}, {0x0E, "0;93;40"},
      {0x0F, "0;97;40"},   {0x10, "0;30;44"}, {0x40, "0;30;41"},
      {0x70, "0;30;47"},   {0x1E, "0;93;44"}, {0x8F, "0;5;97;40"},
      {0xCE, "0;5;93;41"},
  };
  EnvVar colorterm("COLORTERM", nullptr);
  for (const auto& c : cases) {
    pcemu::reset();
    write_cells('x', c.attr);
    EXPECT_EQ(drawn(), cup(1, 1) + "\x1b[" + c.sgr + "mx\r")
        << "attribute " << int(c.attr);
  }
}

TEST_F(Console, BrownIsTruecolourWhereTheTerminalHasIt) {
  struct {
    const char* colorterm;
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {"truecolor", 0x06, "0;38;2;170;85;0;40"},
      {"24bit", 0x60, "0;30;48;2;170;85;0"},
      {"truecolor", 0x66, "0;38;2;170;85;0;48;2;170;85;0"},
      {"truecolor", 0x0E, "0;93;40"},  // yellow is yellow
      {"256color", 0x06, "0;33;40"},
      {"", 0x60, "0;30;43"},
  };
  for (const auto& c : cases) {
    EnvVar colorterm("COLORTERM", c.colorterm);
    pcemu::reset();
    pcemu::set_console(fds_[1]);  // the terminal's colours are read anew
    write_cells('x', c.attr);
    EXPECT_EQ(drawn(), cup(1, 1) + "\x1b[" + c.sgr + "mx\r")
        << c.colorterm << ", attribute " << int(c.attr);
  }
}

TEST_F(Console, ChangedCellsGoOutInRunsPerRow) {
  set_cursor(0, 1, 78);
  drawn();
  write_cells('A', 0x07, 3);
  EXPECT_EQ(drawn(), kGrey + "AA\r\nA" + cup(2, 79));
}

TEST_F(Console, AShortGapInARunIsSentAgainRatherThanJumped) {
  // The terminal shows XaXXbXXXXXXXXXc with its cursor at column 0; one
  // write of 15 X changes columns 1, 4 and 14. The cell before 1 and the
  // two between 1 and 4 cost less than a cursor move; the nine between 4
  // and 14 do not.
  const std::string row = "XaXXbXXXXXXXXXc";
  for (size_t c = 0; c < row.size(); ++c) {
    pcemu::set_cell(0, 0, int(c), uint16_t(0x0700 | uint8_t(row[c])));
  }
  drawn();
  write_cells('X', 0x07, uint16_t(row.size()));
  EXPECT_EQ(drawn(), "XXXXX" + cup(1, 15) + "X\r");
}

TEST_F(Console, AGapInAnotherAttributeIsJumped) {
  pcemu::set_cell(0, 0, 0, 0x0761);
  pcemu::set_cell(0, 0, 1, 0x1E58);
  pcemu::set_cell(0, 0, 2, 0x0762);
  drawn();
  // 0Ah keeps each cell's attribute: column 1 stays an X in yellow on blue.
  int10({.ax = 0x0A58, .cx = 3});
  EXPECT_EQ(drawn(), "X" + cup(1, 3) + "X\r");
}

TEST_F(Console, EachAttributeChangeSetsAllAttributesAfresh) {
  pcemu::set_cell(0, 0, 0, 0x1E41);
  pcemu::set_cell(0, 0, 1, 0x4F42);
  pcemu::set_cell(0, 0, 2, 0x4F43);
  drawn();
  int10({.ax = 0x0A5A, .cx = 3});  // keeps each cell's attribute
  EXPECT_EQ(drawn(), "\x1b[0;93;44mZ\x1b[0;97;41mZZ\r");
}

TEST_F(Console, CellsTheTerminalShowsAlreadyAreNotSentAgain) {
  write_cells('A', 0x07);
  drawn();
  write_cells('A', 0x07);
  EXPECT_EQ(drawn(), "");
  write_cells('A', 0x70);
  EXPECT_EQ(drawn(), "\x1b[0;30;47mA\r");
  // 00h looks like a blank, and a blank is what the terminal shows.
  clrscrn();
  drawn();
  write_cells(0x00, 0x07);
  EXPECT_EQ(drawn(), "");
}

TEST_F(Console, APageSwitchSendsOnlyTheCellsThatDiffer) {
  clrscrn();
  write_cells('A', 0x07);
  curlocat(0, 1);
  write_cells('B', 0x07);
  pcemu::set_cell(1, 0, 0, 0x0741);
  pcemu::set_cell(1, 0, 1, 0x0758);
  set_cursor(1, 3, 4);
  drawn();
  int10({.ax = 0x0501});
  EXPECT_EQ(drawn(), "X" + cup(4, 5));
}

TEST_F(Console, ARowChangeRedrawsTheWholeTerminal) {
  // 50 rows on a 25-row terminal, then 25 again: the terminal may show
  // cells of the old geometry, so it is cleared and every cell drawn.
  pcemu::set_cell(0, 0, 0, 0x0741);
  pcemu::set_rows(50);
  drawn();
  pcemu::set_rows(25);
  std::string want =
      "\x1b[0m\x1b[2J" + cup(1, 1) + kGrey + "A" + std::string(79, ' ');
  for (int r = 2; r <= 25; ++r) want += "\r\n" + std::string(80, ' ');
  EXPECT_EQ(drawn(), want + cup(1, 1));
}

TEST_F(Console, AModeSetThatKeepsMemoryRedrawsTheWholeTerminal) {
  pcemu::set_cell(0, 0, 0, 0x0741);
  drawn();
  int10({.ax = 0x0081});  // 40 columns, memory kept
  const std::string all = drawn();
  EXPECT_EQ(all.substr(0, 8), "\x1b[0m\x1b[2J");
  // 25 rows of 40 cells, and no cell beyond the 40th column.
  std::string want = cup(1, 1) + kGrey + "A" + std::string(39, ' ');
  for (int r = 2; r <= 25; ++r) want += "\r\n" + std::string(40, ' ');
  EXPECT_EQ(all.substr(8), want + cup(1, 1));
}

TEST_F(Console, ChangesOffThePageOrOffTheTerminalSendNothing) {
  set_cursor(1, 0, 0);
  int10({.ax = 0x0941, .bx = 0x0107, .cx = 5});  // page 1, not shown
  set_cursor(0, 30, 0);
  drawn();
  write_cells('A', 0x07);  // row 30 lies beyond the page
  EXPECT_EQ(drawn(), "");
}

// ---- One update per library call --------------------------------------------

TEST_F(Console, BiosCallsAloneDrawNothingUntilTheCallEnds) {
  testing_support::set_cursor(0, 2, 3);
  testing_support::int10({.ax = 0x0941, .bx = 0x0007, .cx = 2});
  EXPECT_EQ(drawn(), "");
  pc_show();
  EXPECT_EQ(drawn(), cup(3, 4) + kGrey + "AA" + cup(3, 4));
  pc_show();
  EXPECT_EQ(drawn(), "") << "nothing changed since";
}

TEST_F(Console, APrinterDrawsItsRunOnceWithTheCursorAfterIt) {
  // Three BIOS calls a character; the terminal gets the run and the
  // cursor's last position, once.
  set_cursor(0, 4, 10);
  drawn();
  colrprts("abc", 14, 1);
  EXPECT_EQ(drawn(), "\x1b[0;93;44mabc");
  EXPECT_EQ(colrprtn("de", 14, 1, 0), 2);
  EXPECT_EQ(drawn(), "de");
}

TEST_F(Console, BiosCallsThroughGdosintAreDrawnWhenItReturns) {
  intregs r{};
  r.ah = 0x09;
  r.al = 'Z';
  r.bl = 0x70;
  r.cl = 1;
  gdosint(0x10, &r, &r);
  EXPECT_EQ(drawn(), cup(1, 1) + "\x1b[0;30;47mZ\r");
}

// ---- What the terminal ends up showing ------------------------------------

// A terminal of 80x25 that understands what the mirror sends: cursor
// moves, carriage return, line feed, backspace, SGR (kept as the raw
// parameters), and UTF-8 glyphs. Each cell holds its glyph and SGR.
struct Replayed {
  std::string glyph[25][80];
  std::string sgr[25][80];
  int row = 0, col = 0;
};

Replayed replay(const std::string& out) {
  Replayed t;
  std::string pen;
  bool wrap = false;
  for (size_t i = 0; i < out.size();) {
    const unsigned char b = out[i];
    if (b == 0x1b) {
      size_t end = i + 2;
      while (end < out.size() && !std::isalpha(uint8_t(out[end]))) ++end;
      const std::string args = out.substr(i + 2, end - i - 2);
      if (out[end] == 'H') {
        t.row = std::stoi(args) - 1;
        t.col = std::stoi(args.substr(args.find(';') + 1)) - 1;
        wrap = false;
      } else if (out[end] == 'm') {
        pen = args;
      }
      i = end + 1;
    } else if (b == '\r') {
      t.col = 0;
      wrap = false;
      ++i;
    } else if (b == '\n') {
      ++t.row;
      ++i;
    } else if (b == '\b') {
      if (t.col > 0 && !wrap) --t.col;
      wrap = false;
      ++i;
    } else {
      const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (wrap) {
        t.col = 0;
        ++t.row;
        wrap = false;
      }
      t.glyph[t.row][t.col] = out.substr(i, len);
      t.sgr[t.row][t.col] = pen;
      if (t.col == 79) {
        wrap = true;
      } else {
        ++t.col;
      }
      i += len;
    }
  }
  return t;
}

TEST_F(Console, AHookThatDrawsInsideACallLosesNothingOfIt) {
  // The hook passes each call to the built-in BIOS and, after each write,
  // makes a library call of its own, which draws what is there so far.
  pcemu::hook(0x10, [](pcregs& r) {
    const bool write = r.ax >> 8 == 0x09;
    pcemu::video_bios(r);
    if (write) {
      int16_t row, col;
      curget(&row, &col);
    }
  });
  set_cursor(0, 3, 0);
  colrprts("hooked", 14, 1);
  const Replayed t = replay(drawn());
  const std::string word = "hooked";
  for (size_t c = 0; c < word.size(); ++c) {
    EXPECT_EQ(t.glyph[3][c], std::string(1, word[c])) << "column " << c;
    EXPECT_EQ(t.sgr[3][c], "0;93;44") << "column " << c;
  }
  EXPECT_EQ(t.row, 3);
  EXPECT_EQ(t.col, 6);
}

TEST_F(Console, OutputOfTheProgramOnTheSameTerminalIsAllowedFor) {
  // With standard output on the console's terminal, the program's own text
  // may have moved the cursor between two updates: each update places it
  // and sets its colours afresh (within one update it knows them).
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  fflush(stdout);
  dup2(fds_[1], STDOUT_FILENO);
  pcemu::set_console(fds_[1]);  // the terminal's kind is read anew
  set_cursor(0, 2, 3);
  write_cells('A', 0x1E);
  drawn();
  write_cells('B', 0x1E);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  EXPECT_EQ(drawn(), cup(3, 4) + "\x1b[0;93;44mB\b");
}

// ---- The terminal itself ---------------------------------------------------

TEST_F(Console, NothingIsWrittenWithTheMirrorOff) {
  pcemu::set_console(-1);
  clrscrn();
  write_cells(0x01, 0x1E, 100);
  curlocat(3, 3);
  pcemu::set_mode(1);
  EXPECT_EQ(drawn(), "");
  // Switched on again, it sends only what changes from then on.
  pcemu::set_console(fds_[1]);
  EXPECT_EQ(drawn(), "");
  curlocat(1, 1);
  EXPECT_EQ(drawn(), cup(2, 2));
}

TEST_F(Console, AReaderThatWentAwayNeverStopsTheProgram) {
  close(fds_[0]);
  fds_[0] = -1;
  clrscrn();
  write_cells(0xB0, 0x1E, 2000);
  curlocat(5, 5);
  // The SIGPIPE of each failed write was taken back, and the signal mask
  // is as it was.
  sigset_t pending, mask;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGPIPE), 0);
  EXPECT_EQ(pcemu::cursor(0).col, 5);
}

// A pseudo-terminal of 20 columns and 5 rows.
class SmallTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    pcemu::reset();
    winsize ws{};
    ws.ws_row = 5;
    ws.ws_col = 20;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    termios t{};
    tcgetattr(slave_, &t);
    cfmakeraw(&t);
    tcsetattr(slave_, TCSANOW, &t);
    pcemu::set_console(slave_);
  }
  void TearDown() override {
    pcemu::set_console(-1);
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }

  // What reached the terminal since the last call: everything before a
  // mark that the test writes after it, a bell, which moves no cursor.
  std::string drawn() {
    EXPECT_EQ(write(slave_, "\a", 1), 1);
    std::string out;
    while (out.empty() || out.back() != '\a') {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    EXPECT_FALSE(out.empty() || out.back() != '\a') << "no mark: " << out;
    if (!out.empty()) out.pop_back();
    return out;
  }

  TerminalEnvironment env_;
  int master_ = -1, slave_ = -1;
};

TEST_F(SmallTerminal, AResizedTerminalIsRedrawnWhole) {
  pcemu::set_cell(0, 0, 0, 0x0741);
  drawn();
  winsize ws{};
  ws.ws_row = 2;
  ws.ws_col = 3;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  // As the kernel tells the terminal's foreground process group.
  raise(SIGWINCH);
  pcemu::set_cell(0, 1, 0, 0x0742);
  EXPECT_EQ(drawn(),
            "\x1b[0m\x1b[2J" + cup(1, 1) + kGrey + "A  \r\nB  " + cup(1, 1));
}

TEST_F(SmallTerminal, NothingIsDrawnOutsideTheTerminal) {
  set_cursor(0, 2, 18);
  drawn();
  write_cells('A', 0x07, 5);
  EXPECT_EQ(drawn(), kGrey + "AA" + cup(3, 19));
  set_cursor(0, 7, 0);
  drawn();
  write_cells('B', 0x07, 5);
  EXPECT_EQ(drawn(), "");
  curlocat(10, 50);
  EXPECT_EQ(drawn(), cup(5, 20));
  clrscrn();
  EXPECT_EQ(drawn(), "\x1b[2J" + cup(1, 1));  // grey on black is set
}

// Runs this test binary as a program of its own, with a pseudo-terminal
// of 80x25 as its controlling terminal, in the child role `role` (see
// ConsoleChild below). Returns what reached the terminal; status gets the
// wait status.
std::string run_child(const char* role, int& status) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  EXPECT_GE(pid, 0);
  if (pid < 0) return "";
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("ZUL_CONSOLE_CHILD", role, 1);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    execl("/proc/self/exe", "zul_tests", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string out;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child has gone
    out.append(buf, size_t(n));
  }
  close(master);
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return out;
}

// The mirror finds the controlling terminal by itself, and when the
// program ends the attributes are reset, the cursor shown and put below
// what was drawn.
TEST(ConsoleTerminal, DrawsOnTheControllingTerminalAndResetsAtExit) {
  int status = 0;
  const std::string out = run_child("exit", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(out, kGrey + "\x1b[2J" + cup(1, 1) + "\x1b[0;93;44m☺\r" +
                     "\x1b[0m\x1b[?25h" + cup(2, 1));
}

// Interrupted from the keyboard or terminated, the program still leaves
// the terminal usable, and still dies of the signal.
TEST(ConsoleTerminal, ResetsTheTerminalWhenASignalEndsTheProgram) {
  for (const char* role : {"SIGINT", "SIGTERM"}) {
    int status = 0;
    const std::string out = run_child(role, status);
    EXPECT_TRUE(WIFSIGNALED(status) &&
                WTERMSIG(status) == (role[3] == 'I' ? SIGINT : SIGTERM))
        << role << ": " << status;
    EXPECT_EQ(out, kGrey + "\x1b[2J" + cup(1, 1) + "\x1b[0;93;44m☺\r" +
                       "\x1b[0m\x1b[?25h" + cup(2, 1))
        << role;
  }
}

// A handler that the program installs later, and that passes the signal
// on to the one it replaced, still sees the program die of the signal.
TEST(ConsoleTerminal, AHandlerInstalledLaterMayPassTheSignalOn) {
  int status = 0;
  const std::string out = run_child("chain", status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // A handler that runs again and again shows its first rounds only.
  EXPECT_EQ(out.size() > 200 ? out.substr(0, 200) + "..." : out,
            kGrey + "\x1b[2J" + cup(1, 1) + "\x1b[0;93;44m☺\r" +
                "chained\x1b[0m\x1b[?25h" + cup(2, 1));
}

// A console on a pipe that nobody reads any more: the program still dies
// of the signal that ended it, not of SIGPIPE.
TEST(ConsoleTerminal, AConsoleWithoutAReaderLeavesTheSignalAsItWas) {
  int status = 0;
  run_child("pipe", status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A forked child that ends by exit() leaves the terminal to its parent,
// which still resets it once, at its own end.
TEST(ConsoleTerminal, AForkedChildLeavesTheResetToItsParent) {
  int status = 0;
  const std::string out = run_child("fork", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(out, kGrey + "\x1b[2J" + cup(1, 1) + "\x1b[0;93;44m☺\r" +
                     "child ended\x1b[0m\x1b[?25h" + cup(2, 1));
}

// A terminal whose output is stopped (^S) takes nothing more: the
// program still dies of the signal at once.
TEST(ConsoleTerminal, AStoppedTerminalNeverHoldsTheSignalUp) {
  int status = 0;
  run_child("stopped", status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

// A handler that passes the signal on to the one before it.
struct sigaction chained_from;
void chained(int sig) {
  const char kSays[] = "chained";
  if (write(STDIN_FILENO, kSays, sizeof kSays - 1) < 0) {
    // the terminal went away; nothing to tell
  }
  chained_from.sa_handler(sig);
}

// The child's part of the tests above: when the test binary is started as
// that child, it draws and ends before any test runs, by exit() or by the
// signal its role names.
class ConsoleChild : public testing::Environment {
 public:
  void SetUp() override {
    const char* role = std::getenv("ZUL_CONSOLE_CHILD");
    if (role == nullptr) return;
    // As a shell starts a program in the foreground, whatever this test
    // run was started with.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // Ends the child should its end never come.
    alarm(5);
    int fds[2] = {-1, -1};
    if (std::strcmp(role, "pipe") == 0) {
      if (pipe(fds) != 0) std::exit(2);
      pcemu::set_console(fds[1]);
    }
    pcemu::reset();
    clrscrn();
    write_cells(0x01, 0x1E);
    if (std::strcmp(role, "chain") == 0) {
      struct sigaction sa {};
      sa.sa_handler = chained;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGINT, &sa, &chained_from);
      raise(SIGINT);
    }
    if (std::strcmp(role, "stopped") == 0) {
      tcflow(STDIN_FILENO, TCOOFF);
      raise(SIGTERM);
    }
    if (std::strcmp(role, "pipe") == 0) {
      close(fds[0]);
      raise(SIGTERM);
    }
    if (std::strcmp(role, "fork") == 0) {
      const pid_t child = fork();
      if (child == 0) std::exit(0);
      int status = 0;
      waitpid(child, &status, 0);
      const char kSays[] = "child ended";
      if (write(STDIN_FILENO, kSays, sizeof kSays - 1) < 0) std::exit(2);
    }
    if (std::strcmp(role, "SIGINT") == 0) raise(SIGINT);
    if (std::strcmp(role, "SIGTERM") == 0) raise(SIGTERM);
    std::exit(0);  // runs the exit hook that resets the attributes
  }
};
testing::Environment* const console_child =
    testing::AddGlobalTestEnvironment(new ConsoleChild);

}  // namespace
