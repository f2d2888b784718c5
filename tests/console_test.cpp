// The terminal mirror of the emulated PC's active page, judged by what a
// terminal that takes its bytes shows, and by the bytes each update costs.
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
#include "support/terminal_screen.h"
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

using testing_support::Look;
using testing_support::TermCell;
using testing_support::TerminalScreen;

// PC colour numbers run blue-green-red from bit 0; ANSI ones red first.
int ansi(int pc) { return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2; }

// How the mirror shows a PC attribute in colour (no truecolour brown).
Look colours(uint8_t attr) {
  Look l;
  l.fg = ansi(attr & 7) + (attr & 8);
  l.bg = ansi(attr >> 4 & 7);
  l.blink = (attr & 0x80) != 0;
  return l;
}

TermCell shows(const std::string& glyph, uint8_t attr) {
  return {glyph, colours(attr)};
}

// A blank that an erase in background bg left.
TermCell erased(int bg) { return {" ", {-1, bg}}; }

// The first cell of rows [0, rows) and columns [0, cols) that the terminal
// does not show as want(row, col) gives it; empty when none.
template <typename Want>
std::string first_difference(const TerminalScreen& t, int rows, int cols,
                             Want want) {
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const TermCell w = want(r, c);
      if (!looks_alike(t.at(r, c), w)) {
        return "row " + std::to_string(r) + ", column " + std::to_string(c) +
               ": the terminal shows " + describe(t.at(r, c)) + ", not " +
               describe(w);
      }
    }
  }
  return "";
}

// A cell of the page as the mirror shows it in colour, in UTF-8.
TermCell page_cell(uint8_t page, int row, int col) {
  const uint16_t v = pcemu::cell(page, row, col);
  return shows(testing_support::cp437_utf8(uint8_t(v)), uint8_t(v >> 8));
}

// The console on a pipe, the way a terminal that is 80x25 (the size the
// mirror assumes when it cannot ask) sees it; the test's terminal takes
// what is sent and tells what it shows.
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
    EXPECT_EQ(term_.unexpected(), "");
  }

  // Everything written since the last call, fed to the test's terminal.
  std::string drawn() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    term_.feed(out);
    return out;
  }
  // The bytes of the update since the last call.
  size_t update() { return drawn().size(); }

  // Where the terminal's cursor stands, as "row,col".
  std::string cursor() const {
    return std::to_string(term_.row()) + "," + std::to_string(term_.col());
  }
  std::string differs_from_page(int rows = 25, int cols = 80) const {
    return first_difference(term_, rows, cols, [](int r, int c) {
      return page_cell(pcemu::active_page(), r, c);
    });
  }
  // Every cell but (row, col) [and the cells after it in a run of n] still
  // shows nothing drawn.
  std::string drawn_elsewhere(int row, int col, int n = 1) const {
    return first_difference(term_, 25, 80, [&](int r, int c) {
      const int i = r * 80 + c, first = row * 80 + col;
      return i >= first && i < first + n ? term_.at(r, c) : TermCell{};
    });
  }

  TerminalEnvironment env_;
  int fds_[2] = {-1, -1};
  TerminalScreen term_{25, 80};
};

// ---- Clearing --------------------------------------------------------------

TEST_F(Console, ClrscrnClearsTheWholeTerminalAndHomesTheCursorInOneWrite) {
  set_cursor(0, 5, 10);
  EXPECT_LE(update(), 8u);
  EXPECT_EQ(cursor(), "5,10");
  // The emulated screen is blank already; the terminal still gets cleared.
  // Three BIOS calls, one library call: one update.
  const uint64_t writes = pcemu::console_stats().writes;
  EXPECT_EQ(clrscrn(), 0);
  EXPECT_EQ(pcemu::console_stats().writes - writes, 1u);
  EXPECT_LE(update(), 20u);
  EXPECT_EQ(first_difference(term_, 25, 80, [](int, int) { return erased(0); }),
            "");
  EXPECT_EQ(cursor(), "0,0");
}

TEST_F(Console, BlankingThePageInAnyAttributeClearsInIt) {
  int10({.ax = 0x0600, .bx = 0x1E00, .dx = 0x184F});
  EXPECT_LE(update(), 14u);
  EXPECT_EQ(first_difference(term_, 25, 80, [](int, int) { return erased(4); }),
            "");
}

TEST_F(Console, AModeSetClearsTheTerminal) {
  set_cursor(0, 5, 5);
  update();
  pcemu::set_mode(1);
  EXPECT_LE(update(), 20u);
  EXPECT_EQ(first_difference(term_, 25, 80, [](int, int) { return erased(0); }),
            "");
  EXPECT_EQ(cursor(), "0,0");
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
  EXPECT_LE(update(), 25u * 82 + 20);
  EXPECT_EQ(differs_from_page(), "");
  EXPECT_EQ(cursor(), "0,0");
}

// ---- Cursor ----------------------------------------------------------------

TEST_F(Console, MovingTheCursorSendsOnlyItsPosition) {
  struct {
    uint8_t row, col;
    const char* shown;
  } cases[] = {
      {4, 9, "4,9"},      {0, 0, "0,0"}, {24, 79, "24,79"},
      {30, 100, "24,79"},  // kept within the terminal, at its edge
      {255, 0, "24,0"},
  };
  for (const auto& c : cases) {
    curlocat(c.row, c.col);
    EXPECT_LE(update(), 8u) << int(c.row) << "," << int(c.col);
    EXPECT_EQ(cursor(), c.shown) << int(c.row) << "," << int(c.col);
  }
  EXPECT_EQ(drawn_elsewhere(0, 0, 0), "");
  // Another page's cursor is not on the terminal.
  set_cursor(1, 3, 3);
  EXPECT_EQ(update(), 0u);
}

// ---- Cells -----------------------------------------------------------------

TEST_F(Console, WritingOneCellDrawsJustThatCell) {
  set_cursor(0, 2, 3);
  update();
  write_cells(0x01, 0x1E);
  EXPECT_LE(update(), 14u);
  EXPECT_EQ(term_.at(2, 3), shows("☺", 0x1E)) << describe(term_.at(2, 3));
  EXPECT_EQ(drawn_elsewhere(2, 3), "");
  EXPECT_EQ(cursor(), "2,3");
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
    update();
    EXPECT_EQ(term_.at(0, 0), shows(c.glyph, 0x07))
        << "character " << int(c.ch) << ": " << describe(term_.at(0, 0));
  }
}

// Where the locale's charset is not UTF-8, plain ASCII stands in.
TEST_F(Console, WithoutUTF8TheGlyphsHaveASCIIStandIns) {
  // A control glyph's stand-in is a sign that text has too: it shows in
  // its colours swapped.
  struct {
    const char* lc_all;
    uint8_t ch;
    const char* glyph;
    uint8_t shown_attr = 0x07;
  } cases[] = {
      {"C", 0x41, "A"},
      {"C", 0xC9, "+"},
      {"C", 0xC4, "-"},
      {"C", 0xBA, "|"},
      {"C", 0xDB, "#"},
      {"C", 0x82, "e"},
      {"C", 0x01, "o", 0x70},
      {"C", 0x0D, "!", 0x70},
      {"C", 0x7F, "^", 0x70},
      {"POSIX", 0xB0, "#"},
      {"en_US.ISO-8859-1", 0xFE, "#"},
      {"en_US.utf8", 0xC9, "╔"},
      {"en_US.utf8", 0x0D, "♪"},
  };
  for (const auto& c : cases) {
    EnvVar lc_all("LC_ALL", c.lc_all);
    pcemu::reset();
    pcemu::set_console(fds_[1]);  // the charset is read anew
    write_cells(c.ch, 0x07);
    update();
    EXPECT_EQ(term_.at(0, 0), shows(c.glyph, c.shown_attr))
        << c.lc_all << ", character " << int(c.ch) << ": "
        << describe(term_.at(0, 0));
  }
  // Every stand-in is one printable ASCII character.
  EnvVar lc_all("LC_ALL", "C");
  pcemu::reset();
  pcemu::set_console(fds_[1]);
  for (int ch = 0; ch < 256; ++ch) {
    pcemu::set_cell(0, ch / 80, ch % 80, uint16_t(0x0700 | ch));
  }
  const std::string out = drawn();
  for (const char b : out) {
    EXPECT_TRUE(uint8_t(b) < 0x80) << "a byte " << int(uint8_t(b));
  }
  for (int ch = 0; ch < 256; ++ch) {
    const std::string& g = term_.at(ch / 80, ch % 80).glyph;
    EXPECT_TRUE(g.size() == 1 && g[0] >= 0x20 && g[0] < 0x7F)
        << "character " << ch << " shows as '" << g << "'";
  }
}

TEST_F(Console, AttributesBecomeANSIColours) {
  // PC colours count blue, green, red from bit 0; ANSI ones red first.
  struct {
    uint8_t attr;
    int fg, bg;
    bool blink;
  } cases[] = {
      {0x07, 7, 0, false},  {0x00, 0, 0, false},  {0x01, 4, 0, false},
      {0x02, 2, 0, false},  {0x03, 6, 0, false},  {0x04, 1, 0, false},
      {0x05, 5, 0, false},  {0x06, 3, 0, false},  {0x08, 8, 0, false},
      {0x09, 12, 0, false}, {0x0C, 9, 0, false},  {0x0E, 11, 0, false},
      {0x0F, 15, 0, false}, {0x10, 0, 4, false},  {0x40, 0, 1, false},
      {0x70, 0, 7, false},  {0x1E, 11, 4, false}, {0x8F, 15, 0, true},
      {0xCE, 11, 1, true},
  };
  EnvVar colorterm("COLORTERM", nullptr);
  pcemu::set_console(fds_[1]);
  for (const auto& c : cases) {
    pcemu::reset();
    write_cells('x', c.attr);
    update();
    Look want;
    want.fg = c.fg;
    want.bg = c.bg;
    want.blink = c.blink;
    EXPECT_EQ(term_.at(0, 0), (TermCell{"x", want}))
        << "attribute " << int(c.attr) << ": " << describe(term_.at(0, 0));
  }
}

TEST_F(Console, BrownIsTruecolourWhereTheTerminalHasIt) {
  constexpr int kBrown = testing_support::kRgb | 0xAA5500;
  struct {
    const char* colorterm;
    uint8_t attr;
    int fg, bg;
  } cases[] = {
      {"truecolor", 0x06, kBrown, 0},
      {"24bit", 0x60, 0, kBrown},
      {"truecolor", 0x66, kBrown, kBrown},
      {"truecolor", 0x0E, 11, 0},  // yellow is yellow
      {"256color", 0x06, 3, 0},
      {"", 0x60, 0, 3},
  };
  for (const auto& c : cases) {
    EnvVar colorterm("COLORTERM", c.colorterm);
    pcemu::reset();
    pcemu::set_console(fds_[1]);  // the terminal's colours are read anew
    write_cells('x', c.attr);
    update();
    EXPECT_EQ(term_.at(0, 0), (TermCell{"x", {c.fg, c.bg}}))
        << c.colorterm << ", attribute " << int(c.attr) << ": "
        << describe(term_.at(0, 0));
  }
}

// NO_COLOR (any value but empty): intensity shows as bold, a background
// as reverse video, blink as blink; no colour at all.
TEST_F(Console, NoColorDrawsBoldAndReverseInsteadOfColours) {
  struct {
    uint8_t attr;
    bool bold, blink, reverse;
  } cases[] = {
      {0x07, false, false, false}, {0x01, false, false, false},
      {0x0F, true, false, false},  {0x0E, true, false, false},
      {0x70, false, false, true},  {0x1E, true, false, true},
      {0x8F, true, true, false},   {0xCE, true, true, true},
  };
  EnvVar no_color("NO_COLOR", "1");
  for (const auto& c : cases) {
    pcemu::reset();
    pcemu::set_console(fds_[1]);
    write_cells('x', c.attr);
    const std::string out = drawn();
    Look want;
    want.bold = c.bold;
    want.blink = c.blink;
    want.reverse = c.reverse;
    EXPECT_EQ(term_.at(0, 0), (TermCell{"x", want}))
        << "attribute " << int(c.attr) << ": " << describe(term_.at(0, 0));
  }
  // A page cleared in reverse video shows it on every cell, which an erase
  // alone would not.
  pcemu::reset();
  pcemu::set_console(fds_[1]);
  int10({.ax = 0x0600, .bx = 0x7000, .dx = 0x184F});
  update();
  Look reverse;
  reverse.reverse = true;
  EXPECT_EQ(first_difference(term_, 25, 80,
                             [&](int, int) {
                               return TermCell{" ", reverse};
                             }),
            "");
  // Only the colour changes: the terminal already shows it so.
  write_cells('x', 0x70);
  drawn();
  write_cells('x', 0x10);
  EXPECT_EQ(update(), 0u);
  // An empty NO_COLOR counts as unset.
  EnvVar empty("NO_COLOR", "");
  pcemu::reset();
  pcemu::set_console(fds_[1]);
  write_cells('x', 0x1E);
  update();
  EXPECT_EQ(term_.at(0, 0), shows("x", 0x1E)) << describe(term_.at(0, 0));
}

TEST_F(Console, ChangedCellsGoOutInRunsPerRow) {
  set_cursor(0, 1, 78);
  update();
  write_cells('A', 0x07, 3);
  EXPECT_LE(update(), 23u);
  EXPECT_EQ(term_.at(1, 78), shows("A", 0x07));
  EXPECT_EQ(term_.at(1, 79), shows("A", 0x07));
  EXPECT_EQ(term_.at(2, 0), shows("A", 0x07));
  EXPECT_EQ(drawn_elsewhere(1, 78, 3), "");
  EXPECT_EQ(cursor(), "1,78");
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
  update();
  write_cells('X', 0x07, uint16_t(row.size()));
  EXPECT_LE(update(), 14u);
  for (int c = 0; c < int(row.size()); ++c) {
    EXPECT_EQ(term_.at(0, c), shows("X", 0x07)) << "column " << c;
  }
}

TEST_F(Console, AGapInAnotherAttributeIsJumped) {
  pcemu::set_cell(0, 0, 0, 0x0761);
  pcemu::set_cell(0, 0, 1, 0x1E58);
  pcemu::set_cell(0, 0, 2, 0x0762);
  update();
  // 0Ah keeps each cell's attribute: column 1 stays an X in yellow on blue.
  int10({.ax = 0x0A58, .cx = 3});
  EXPECT_LE(update(), 9u);
  EXPECT_EQ(term_.at(0, 0), shows("X", 0x07));
  EXPECT_EQ(term_.at(0, 1), shows("X", 0x1E));
  EXPECT_EQ(term_.at(0, 2), shows("X", 0x07));
}

TEST_F(Console, EachAttributeChangeLeavesNothingOfThePreviousOne) {
  pcemu::set_cell(0, 0, 0, 0x9E41);
  pcemu::set_cell(0, 0, 1, 0x4F42);
  pcemu::set_cell(0, 0, 2, 0x4F43);
  update();
  int10({.ax = 0x0A5A, .cx = 3});  // keeps each cell's attribute
  EXPECT_LE(update(), 28u);
  EXPECT_EQ(term_.at(0, 0), shows("Z", 0x9E)) << describe(term_.at(0, 0));
  EXPECT_EQ(term_.at(0, 1), shows("Z", 0x4F)) << describe(term_.at(0, 1));
  EXPECT_EQ(term_.at(0, 2), shows("Z", 0x4F)) << describe(term_.at(0, 2));
}

TEST_F(Console, CellsTheTerminalShowsAlreadyAreNotSentAgain) {
  write_cells('A', 0x07);
  update();
  write_cells('A', 0x07);
  EXPECT_EQ(update(), 0u);
  write_cells('A', 0x70);
  EXPECT_LE(update(), 13u);
  EXPECT_EQ(term_.at(0, 0), shows("A", 0x70));
  // 00h looks like a blank, and a blank is what the terminal shows.
  clrscrn();
  update();
  write_cells(0x00, 0x07);
  EXPECT_EQ(update(), 0u);
}

TEST_F(Console, APageSwitchSendsOnlyTheCellsThatDiffer) {
  clrscrn();
  write_cells('A', 0x07);
  curlocat(0, 1);
  write_cells('B', 0x07);
  pcemu::set_cell(1, 0, 0, 0x0741);
  pcemu::set_cell(1, 0, 1, 0x0758);
  set_cursor(1, 3, 4);
  update();
  int10({.ax = 0x0501});
  EXPECT_LE(update(), 7u);
  EXPECT_EQ(differs_from_page(), "");
  EXPECT_EQ(cursor(), "3,4");
}

TEST_F(Console, ARowChangeRedrawsTheWholeTerminal) {
  // 50 rows on a 25-row terminal, then 25 again: the terminal may show
  // cells of the old geometry, so it is cleared and every cell drawn.
  pcemu::set_cell(0, 0, 0, 0x0741);
  pcemu::set_rows(50);
  update();
  pcemu::set_rows(25);
  EXPECT_LE(update(), 25u * 82 + 30);
  EXPECT_EQ(differs_from_page(), "");
  EXPECT_EQ(cursor(), "0,0");
}

TEST_F(Console, AModeSetThatKeepsMemoryRedrawsTheWholeTerminal) {
  pcemu::set_cell(0, 0, 0, 0x0741);
  update();
  int10({.ax = 0x0081});  // 40 columns, memory kept
  EXPECT_LE(update(), 25u * 42 + 30);
  // 25 rows of 40 cells, and beyond the 40th column only the erase.
  EXPECT_EQ(differs_from_page(25, 40), "");
  EXPECT_EQ(first_difference(term_, 25, 80,
                             [](int r, int c) {
                               return c < 40 ? page_cell(0, r, c) : erased(-1);
                             }),
            "");
  EXPECT_EQ(cursor(), "0,0");
}

TEST_F(Console, ChangesOffThePageOrOffTheTerminalSendNothing) {
  set_cursor(1, 0, 0);
  int10({.ax = 0x0941, .bx = 0x0107, .cx = 5});  // page 1, not shown
  set_cursor(0, 30, 0);
  update();
  write_cells('A', 0x07);  // row 30 lies beyond the page
  EXPECT_EQ(update(), 0u);
}

// ---- One update per library call --------------------------------------------

TEST_F(Console, BiosCallsAloneDrawNothingUntilTheCallEnds) {
  testing_support::set_cursor(0, 2, 3);
  testing_support::int10({.ax = 0x0941, .bx = 0x0007, .cx = 2});
  EXPECT_EQ(update(), 0u);
  pc_show();
  update();
  EXPECT_EQ(term_.at(2, 3), shows("A", 0x07));
  EXPECT_EQ(term_.at(2, 4), shows("A", 0x07));
  EXPECT_EQ(drawn_elsewhere(2, 3, 2), "");
  EXPECT_EQ(cursor(), "2,3");
  pc_show();
  EXPECT_EQ(update(), 0u) << "nothing changed since";
}

TEST_F(Console, APrinterDrawsItsRunOnceWithTheCursorAfterIt) {
  // Three BIOS calls a character; the terminal gets the run and the
  // cursor's last position, once.
  set_cursor(0, 4, 10);
  update();
  uint64_t writes = pcemu::console_stats().writes;
  colrprts("abc", 14, 1);
  EXPECT_EQ(pcemu::console_stats().writes - writes, 1u);
  EXPECT_LE(update(), 13u);
  writes = pcemu::console_stats().writes;
  EXPECT_EQ(colrprtn("de", 14, 1, 0), 2);
  EXPECT_EQ(pcemu::console_stats().writes - writes, 1u);
  EXPECT_LE(update(), 2u);
  const std::string text = "abcde";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(term_.at(4, 10 + i), shows(text.substr(size_t(i), 1), 0x1E))
        << "column " << 10 + i;
  }
  EXPECT_EQ(cursor(), "4,15");
}

TEST_F(Console, BiosCallsThroughGdosintAreDrawnWhenItReturns) {
  intregs r{};
  r.ah = 0x09;
  r.al = 'Z';
  r.bl = 0x70;
  r.cl = 1;
  gdosint(0x10, &r, &r);
  update();
  EXPECT_EQ(term_.at(0, 0), shows("Z", 0x70));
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
  update();
  const std::string word = "hooked";
  for (size_t c = 0; c < word.size(); ++c) {
    EXPECT_EQ(term_.at(3, int(c)), shows(word.substr(c, 1), 0x1E))
        << "column " << c;
  }
  EXPECT_EQ(cursor(), "3,6");
}

TEST_F(Console, OutputOfTheProgramOnTheSameTerminalIsAllowedFor) {
  // With standard output on the console's terminal, the program's own text
  // may have moved the cursor and set colours between two updates: each
  // update places it and sets its colours afresh.
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  fflush(stdout);
  dup2(fds_[1], STDOUT_FILENO);
  pcemu::set_console(fds_[1]);  // the terminal's kind is read anew
  set_cursor(0, 2, 3);
  write_cells('A', 0x1E);
  const char kOwn[] = "\x1b[0;31mown text";
  const bool wrote = write(STDOUT_FILENO, kOwn, sizeof kOwn - 1) > 0;
  write_cells('B', 0x1E);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  ASSERT_TRUE(wrote);
  update();
  EXPECT_EQ(term_.at(2, 3), shows("B", 0x1E)) << describe(term_.at(2, 3));
  EXPECT_EQ(cursor(), "2,3");
}

// ---- The terminal itself ---------------------------------------------------

TEST_F(Console, NothingIsWrittenWithTheMirrorOff) {
  pcemu::set_console(-1);
  clrscrn();
  write_cells(0x01, 0x1E, 100);
  curlocat(3, 3);
  pcemu::set_mode(1);
  EXPECT_EQ(update(), 0u);
  // Switched on again, it sends only what changes from then on.
  pcemu::set_console(fds_[1]);
  EXPECT_EQ(update(), 0u);
  curlocat(1, 1);
  EXPECT_LE(update(), 8u);
  EXPECT_EQ(cursor(), "1,1");
  EXPECT_EQ(drawn_elsewhere(0, 0, 0), "");
}

// TERM unset or "dumb": a terminal that takes no escapes gets nothing at
// all; the screen lives in memory only.
TEST_F(Console, NothingIsWrittenForADumbOrUnnamedTerminal) {
  for (const char* term : {"dumb", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(term != nullptr ? term : "TERM unset");
    EnvVar unnamed("TERM", term);
    pcemu::reset();
    pcemu::set_console(fds_[1]);
    clrscrn();
    write_cells(0x01, 0x1E, 100);
    curlocat(3, 3);
    EXPECT_EQ(update(), 0u);
    EXPECT_EQ(pcemu::cell(0, 0, 0), 0x1E01) << "the screen is kept";
  }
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
    EXPECT_EQ(term_.unexpected(), "");
  }

  // The terminal gets another size, and the kernel tells the terminal's
  // foreground process group, as it does.
  void resize(unsigned short rows, unsigned short cols) {
    winsize ws{};
    ws.ws_row = rows;
    ws.ws_col = cols;
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
    raise(SIGWINCH);
  }

  // What reached the terminal since the last call, fed to the test's
  // terminal: everything before a mark that the test writes after it, a
  // bell, which moves no cursor.
  size_t update() {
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
    term_.feed(out);
    return out.size();
  }
  std::string cursor() const {
    return std::to_string(term_.row()) + "," + std::to_string(term_.col());
  }

  TerminalEnvironment env_;
  int master_ = -1, slave_ = -1;
  TerminalScreen term_{5, 20};
};

TEST_F(SmallTerminal, AResizedTerminalIsRedrawnWhole) {
  pcemu::set_cell(0, 0, 0, 0x0741);
  update();
  ASSERT_NO_FATAL_FAILURE(resize(2, 3));
  term_ = TerminalScreen(2, 3);
  pcemu::set_cell(0, 1, 0, 0x0742);
  EXPECT_LE(update(), 40u);
  EXPECT_EQ(first_difference(term_, 2, 3,
                             [](int r, int c) { return page_cell(0, r, c); }),
            "");
  EXPECT_EQ(cursor(), "0,0");
}

TEST_F(SmallTerminal, AResizeAloneRedrawsAtTheNextCall) {
  pcemu::set_cell(0, 0, 0, 0x0741);
  update();
  ASSERT_NO_FATAL_FAILURE(resize(3, 4));
  EXPECT_EQ(update(), 0u) << "drawn before any call";
  term_ = TerminalScreen(3, 4);
  pc_show();  // a call that changes nothing
  update();
  EXPECT_EQ(first_difference(term_, 3, 4,
                             [](int r, int c) { return page_cell(0, r, c); }),
            "");
}

TEST_F(SmallTerminal, NothingIsDrawnOutsideTheTerminal) {
  set_cursor(0, 2, 18);
  update();
  write_cells('A', 0x07, 5);
  EXPECT_LE(update(), 20u);
  EXPECT_EQ(term_.at(2, 18), shows("A", 0x07));
  EXPECT_EQ(term_.at(2, 19), shows("A", 0x07));
  EXPECT_EQ(term_.at(3, 0), TermCell{}) << "the run went on past the edge";
  EXPECT_EQ(cursor(), "2,18");
  set_cursor(0, 7, 0);
  update();
  write_cells('B', 0x07, 5);
  EXPECT_EQ(update(), 0u);
  curlocat(10, 50);
  EXPECT_LE(update(), 8u);
  EXPECT_EQ(cursor(), "4,19");
  clrscrn();
  EXPECT_LE(update(), 14u);
  EXPECT_EQ(first_difference(term_, 5, 20, [](int, int) { return erased(0); }),
            "");
  EXPECT_EQ(cursor(), "0,0");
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

// What the child leaves on its terminal: the smiley it drew, and then the
// terminal put right, attributes reset, the cursor shown, below what was
// drawn. Empty when so.
std::string left_usable(const std::string& out) {
  TerminalScreen t(25, 80);
  t.feed(out);
  if (!t.unexpected().empty()) return "unexpected bytes: " + t.unexpected();
  if (!(t.at(0, 0) == shows("☺", 0x1E))) {
    return "row 0, column 0 shows " + describe(t.at(0, 0));
  }
  if (!(t.pen() == Look{})) return "the attributes were not reset";
  if (!t.cursor_visible()) return "the cursor is hidden";
  if (t.row() != 1 || t.col() != 0) {
    return "the cursor is at " + std::to_string(t.row()) + "," +
           std::to_string(t.col()) + ", not at the start of row 1";
  }
  return "";
}

// The mirror finds the controlling terminal by itself, and when the
// program ends the attributes are reset, the cursor shown and put below
// what was drawn.
TEST(ConsoleTerminal, DrawsOnTheControllingTerminalAndResetsAtExit) {
  int status = 0;
  const std::string out = run_child("exit", status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(left_usable(out), "");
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
    EXPECT_EQ(left_usable(out), "") << role;
  }
}

// A handler that the program installs later, and that passes the signal
// on to the one it replaced, still sees the program die of the signal.
TEST(ConsoleTerminal, AHandlerInstalledLaterMayPassTheSignalOn) {
  int status = 0;
  const std::string out = run_child("chain", status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  // A handler that runs again and again shows its first rounds only.
  const std::string said = "chained";
  ASSERT_LE(out.size(), 200u) << out.substr(0, 200) << "...";
  const size_t at = out.find(said);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(said, at + 1), std::string::npos) << "chained again";
  EXPECT_EQ(left_usable(out.substr(0, at) + out.substr(at + said.size())), "");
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
  const std::string said = "child ended";
  const size_t at = out.find(said);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find("\x1b[0m"), at + said.size())
      << "the reset came before the parent's end";
  EXPECT_EQ(left_usable(out.substr(0, at) + out.substr(at + said.size())), "");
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
