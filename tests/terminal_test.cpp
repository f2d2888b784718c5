// The terminal mirror seen through a real terminal: a program paints the
// emulated screen inside tmux at 80x25, and what tmux shows is compared,
// glyph and colour, cell by cell, with the page the program left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/tempdir.h"
#include "support/terminal_screen.h"
#include "support/tmux.h"

namespace {

using testing_support::cp437_utf8;
using testing_support::describe;
using testing_support::kRgb;
using testing_support::Look;
using testing_support::shell;
using testing_support::TempDir;
using testing_support::TermCell;

// ---- What a cell looks like on the terminal ---------------------------------

// What the mirror means a PC cell to look like.
TermCell expected(uint8_t ch, uint8_t attr, bool truecolour) {
  auto ansi = [](int pc) { return (pc & 2) | (pc & 1) << 2 | (pc & 4) >> 2; };
  const int fg = attr & 0x0F, bg = attr >> 4 & 7;
  TermCell s{cp437_utf8(ch), {}};
  s.look.fg = truecolour && fg == 6 ? kRgb | 0xAA5500 : ansi(fg & 7) + (fg & 8);
  s.look.bg = truecolour && bg == 6 ? kRgb | 0xAA5500 : ansi(bg);
  s.look.blink = (attr & 0x80) != 0;
  return s;
}

// What the mirror means a PC cell to look like under NO_COLOR: no colour,
// intensity as bold, blink, a background as reverse video.
TermCell expected_without_colour(uint8_t ch, uint8_t attr) {
  TermCell s{cp437_utf8(ch), {}};
  s.look.bold = (attr & 0x08) != 0;
  s.look.blink = (attr & 0x80) != 0;
  s.look.reverse = (attr & 0x70) != 0;
  return s;
}

// Reads capture-pane -e output: lines of UTF-8 with SGR sequences, whose
// state carries on from line to line. tmux uses more of SGR than the
// mirror may (TerminalScreen takes only what the mirror means to send).
std::vector<std::vector<TermCell>> parse(const std::string& text, int rows,
                                         int cols) {
  std::vector<std::vector<TermCell>> grid(
      size_t(rows), std::vector<TermCell>(size_t(cols), TermCell{" ", {}}));
  Look pen;
  int r = 0, c = 0;
  for (size_t i = 0; i < text.size() && r < rows;) {
    const unsigned char b = text[i];
    if (b == '\n') {
      ++r;
      c = 0;
      ++i;
      continue;
    }
    if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      const size_t end = text.find('m', i);
      std::vector<int> p;
      std::stringstream ss(text.substr(i + 2, end - i - 2));
      std::string item;
      while (std::getline(ss, item, ';'))
        p.push_back(item.empty() ? 0 : std::stoi(item));
      if (p.empty()) p.push_back(0);
      for (size_t k = 0; k < p.size(); ++k) {
        const int n = p[k];
        if (n == 0) {
          pen = Look{};
        } else if (n == 1) {
          pen.bold = true;
        } else if (n == 22) {
          pen.bold = false;
        } else if (n == 7) {
          pen.reverse = true;
        } else if (n == 27) {
          pen.reverse = false;
        } else if (n == 5) {
          pen.blink = true;
        } else if (n == 25) {
          pen.blink = false;
        } else if (n >= 30 && n <= 37) {
          pen.fg = n - 30;
        } else if (n >= 40 && n <= 47) {
          pen.bg = n - 40;
        } else if (n >= 90 && n <= 97) {
          pen.fg = n - 90 + 8;
        } else if (n >= 100 && n <= 107) {
          pen.bg = n - 100 + 8;
        } else if (n == 39) {
          pen.fg = -1;
        } else if (n == 49) {
          pen.bg = -1;
        } else if ((n == 38 || n == 48) && k + 1 < p.size()) {
          int colour = -1;
          if (p[k + 1] == 2 && k + 4 < p.size()) {
            colour = kRgb | p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            k += 4;
          } else if (p[k + 1] == 5 && k + 2 < p.size()) {
            colour = p[k + 2];
            k += 2;
          }
          (n == 38 ? pen.fg : pen.bg) = colour;
        }
      }
      i = end == std::string::npos ? text.size() : end + 1;
      continue;
    }
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (c < cols) grid[size_t(r)][size_t(c)] = {text.substr(i, len), pen};
    ++c;
    i += len;
  }
  return grid;
}

// ---- Running a program under tmux
// --------------------------------------------

class Tmux : public testing_support::TmuxTest {
 protected:
  Tmux() : TmuxTest("zul-mirror") {}

  // Polls until done() holds, for at most ten seconds.
  template <typename Done>
  bool wait_until(Done done) {
    for (int i = 0; i < 200; ++i) {
      if (done()) return true;
      usleep(50000);
    }
    return done();
  }

  // Runs mirror_paint SCENE in the pane. It holds after painting until
  // the test has looked (signal "drawn", wait for "go"); after it the
  // shell prints AFTER and signals "done".
  void start(const std::string& scene, const std::string& colorterm,
             const std::string& exports = "") {
    const std::string t = "tmux -u -L " + name_;
    dir_.write("run.sh", "export COLORTERM=" + colorterm + "\n" + exports +
                             "\n"
                             "export MIRROR_PAINT_HOLD='" +
                             t + " wait-for -S drawn; " + t +
                             " wait-for go'\n"
                             "'" MIRROR_PAINT "' " +
                             scene + " '" + (dir_ / "page").string() + "'\n" +
                             "echo $? > '" + (dir_ / "status").string() +
                             "'\n"
                             "printf AFTER\n" +
                             t + " wait-for -S done\nsleep 600\n");
    launch();
  }

  // Runs tolvark in the pane, once the pane holds a line of text and the
  // test has looked at it (signal "ready", wait for "go"); after it the
  // script prints PROMPT, as a shell would its prompt, and signals "done".
  void start_tolvark(const std::string& command) {
    const std::string t = "tmux -u -L " + name_;
    dir_.write("run.sh", "printf 'text before the run\\n'\n" + t +
                             " wait-for -S ready; " + t +
                             " wait-for go\n"
                             "cd '" +
                             dir_.path().string() +
                             "' && '" TOLVARK_BINARY "' " + command +
                             "; echo $? > status\nprintf PROMPT\n" + t +
                             " wait-for -S done\nsleep 600\n");
    launch();
  }

  // The pane's text, row by row, blanks at the ends of rows left out.
  std::string text() { return tmux("capture-pane -p"); }
  std::string cursor() { return tmux("display -p '#{cursor_y},#{cursor_x}'"); }

  std::vector<std::vector<TermCell>> screen() {
    return parse(tmux("capture-pane -p -e -N"), 25, 80);
  }

  // The page the program left: rows, columns, then character and
  // attribute of each cell.
  std::vector<uint8_t> page() {
    const std::string s = dir_.read("page");
    return {s.begin(), s.end()};
  }

  // The first cell of rows [first, last] of the page, shown `shift` rows
  // higher on the terminal, that the terminal shows otherwise; empty when
  // none.
  std::string first_difference(const std::vector<std::vector<TermCell>>& shown,
                               bool truecolour, int first = 0, int last = 24,
                               int shift = 0) {
    return first_difference(
        shown,
        [&](uint8_t ch, uint8_t attr) {
          return expected(ch, attr, truecolour);
        },
        first, last, shift);
  }
  template <typename Want>
  std::string first_difference(const std::vector<std::vector<TermCell>>& shown,
                               Want want_of, int first = 0, int last = 24,
                               int shift = 0, int cols_shown = 80) {
    const std::vector<uint8_t> p = page();
    if (p.size() < 2) return "no page was written";
    const int cols = p[1];
    for (int r = first; r <= last; ++r) {
      for (int c = 0; c < cols && c < cols_shown; ++c) {
        const size_t i = 2 + 2 * size_t(r * cols + c);
        const TermCell want = want_of(p[i], p[i + 1]);
        const TermCell& got = shown[size_t(r - shift)][size_t(c)];
        // A blank on black is what the terminal's erase leaves, which
        // tmux reports in the terminal's default foreground (and, past the
        // last cell drawn on a line, default background).
        const bool erased = want.glyph == " " && want.look.bg <= 0 &&
                            !want.look.reverse && got.glyph == " " &&
                            got.look.fg < 0 && got.look.bg <= 0 &&
                            !got.look.reverse;
        if (!(got == want) && !erased) {
          char hex[32];
          std::snprintf(hex, sizeof hex, "%02Xh, attribute %02Xh", p[i],
                        p[i + 1]);
          return "row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ": the terminal shows " + describe(got) +
                 " where the page holds character " + hex + ", to be shown " +
                 describe(want);
        }
      }
    }
    return "";
  }
};

TEST_F(Tmux, EveryCharacterAndAttributeShowsAsThePageHoldsIt) {
  for (const char* colorterm : {"truecolor", ""}) {
    SCOPED_TRACE(std::string("COLORTERM=") + colorterm);
    start("cells", colorterm);
    ASSERT_TRUE(wait_for("drawn")) << "the program never finished painting";
    EXPECT_EQ(first_difference(screen(), *colorterm != 0), "");
    EXPECT_EQ(tmux("display -p '#{cursor_y},#{cursor_x}'"), "12,34\n");
    tmux("wait-for -S go");
    ASSERT_TRUE(wait_for("done"));
    EXPECT_EQ(dir_.read("status"), "0\n");
    tmux("kill-server");
  }
}

TEST_F(Tmux, TheTerminalIsLeftUsableBelowWhatWasDrawn) {
  start("box", "truecolor");
  ASSERT_TRUE(wait_for("drawn"));
  const auto during = screen();
  EXPECT_EQ(first_difference(during, true), "");
  EXPECT_EQ(tmux("display -p '#{cursor_y},#{cursor_x}'"), "4,12\n");
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("done"));
  // The shell's next output starts on the line under the box, in the
  // terminal's own colours, with the cursor visible; the picture stays.
  const auto after = screen();
  EXPECT_EQ(first_difference(after, true, 0, 6), "");
  const std::string letters = "AFTER";
  for (size_t c = 0; c < letters.size(); ++c) {
    EXPECT_EQ(after[7][c], (TermCell{std::string(1, letters[c]), {}}))
        << "column " << c << ": " << describe(after[7][c]);
  }
  EXPECT_EQ(tmux("display -p '#{cursor_y},#{cursor_x},#{cursor_flag}'"),
            "7,5,1\n");
}

TEST_F(Tmux, AFullScreenMakesRoomForTheShellBelowIt) {
  start("cells", "");
  ASSERT_TRUE(wait_for("drawn"));
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("done"));
  // The last row went up by one to make room.
  const auto after = screen();
  EXPECT_EQ(first_difference(after, false, 1, 24, 1), "");
  EXPECT_EQ(after[24][0].glyph + after[24][4].glyph, "AR");
  EXPECT_EQ(after[24][0].look.fg, -1);
  EXPECT_EQ(after[24][0].look.bg, -1);
}

// ---- The terminal's conventions ---------------------------------------------

// TERM=dumb or no TERM at all: nothing reaches the terminal, while the
// program runs on and keeps its screen in memory.
TEST_F(Tmux, ADumbOrUnnamedTerminalGetsNoOutput) {
  for (const char* exports : {"export TERM=dumb", "unset TERM"}) {
    SCOPED_TRACE(exports);
    start("box", "truecolor", std::string("printf 'before\\n'\n") + exports);
    ASSERT_TRUE(wait_for("drawn"));
    std::string during = text();
    during.erase(during.find_last_not_of('\n') + 1);
    EXPECT_EQ(during, "before");
    EXPECT_EQ(cursor(), "1,0\n");
    tmux("wait-for -S go");
    ASSERT_TRUE(wait_for("done"));
    EXPECT_EQ(dir_.read("status"), "0\n");
    std::string after = text();
    after.erase(after.find_last_not_of('\n') + 1);
    EXPECT_EQ(after, "before\nAFTER");
    const std::vector<uint8_t> p = page();
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p[3], 0x1F) << "the title bar is not in memory";
    tmux("kill-server");
  }
}

// NO_COLOR: no colour at all; intensity shows as bold, a background as
// reverse video, blink as blink.
TEST_F(Tmux, NoColorShowsAttributesWithoutColours) {
  start("cells", "truecolor", "export NO_COLOR=1");
  ASSERT_TRUE(wait_for("drawn"));
  EXPECT_EQ(first_difference(screen(), expected_without_colour), "");
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("done"));
  EXPECT_EQ(dir_.read("status"), "0\n");
}

// The C locale: every cell shows one ASCII character, the printable ones
// as themselves, in the usual colours; the control glyphs (01h-1Fh, 7Fh),
// whose stand-ins are signs that text has too, in their colours swapped.
TEST_F(Tmux, ACLocaleShowsASCIIStandIns) {
  start("cells", "", "export LC_ALL=C");
  ASSERT_TRUE(wait_for("drawn"));
  const auto shown = screen();
  const std::vector<uint8_t> p = page();
  ASSERT_EQ(p.size(), 2u + 80 * 25 * 2);
  std::string first;
  for (int i = 0; i < 80 * 25 && first.empty(); ++i) {
    const uint8_t ch = p[2 + 2 * size_t(i)], attr = p[3 + 2 * size_t(i)];
    const TermCell& got = shown[size_t(i / 80)][size_t(i % 80)];
    const bool control = (ch >= 0x01 && ch < 0x20) || ch == 0x7F;
    const uint8_t swapped =
        uint8_t((attr & 0x80) | (attr & 0x07) << 4 | (attr >> 4 & 0x07));
    TermCell want = expected(ch, control ? swapped : attr, false);
    const bool ascii =
        got.glyph.size() == 1 && got.glyph[0] >= 0x20 && got.glyph[0] < 0x7F;
    const bool printable = ch > 0x20 && ch < 0x7F;
    want.glyph = printable ? std::string(1, char(ch)) : got.glyph;
    const bool blank =
        got.glyph == " " && want.look.bg == 0 && got.look.bg <= 0;
    if (!ascii || !(got == want || (blank && !printable))) {
      first = "row " + std::to_string(i / 80) + ", column " +
              std::to_string(i % 80) + ": character " + std::to_string(ch) +
              " shows as " + describe(got);
    }
  }
  EXPECT_EQ(first, "");
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("done"));
}

// Ctrl-Z in a shell with job control: the shell's "Stopped" line and
// prompt come in the terminal's own colours with the cursor shown, and fg
// draws the program's screen again.
TEST_F(Tmux, CtrlZPutsTheTerminalBackAndFgDrawsTheScreenAgain) {
  const std::string t = "tmux -u -L " + name_;
  dir_.write("bashrc", "PS1='PROMPT$ '\n");
  dir_.write("paint.sh",
             "export COLORTERM=truecolor\n"
             "export MIRROR_PAINT_HOLD='" +
                 t + " wait-for -S drawn; " + t +
                 " wait-for go'\n"
                 "exec '" MIRROR_PAINT "' box '" +
                 (dir_ / "page").string() + "'\n");
  dir_.write("run.sh", "exec bash --noprofile --rcfile '" +
                           (dir_ / "bashrc").string() + "' -i\n");
  launch();
  ASSERT_TRUE(wait_until([&] { return text().find("PROMPT$") == 0; }))
      << text();
  tmux("send-keys -l \"sh '" + (dir_ / "paint.sh").string() + "'\"");
  tmux("send-keys Enter");
  ASSERT_TRUE(wait_for("drawn"));
  ASSERT_EQ(first_difference(screen(), true), "");

  tmux("send-keys C-z");
  ASSERT_TRUE(wait_until([&] {
    const std::string now = text();
    const size_t stopped = now.find("Stopped");
    return stopped != std::string::npos &&
           now.find("PROMPT$", stopped) != std::string::npos;
  })) << text();
  const auto stopped = screen();
  const std::vector<std::string> rows = [&] {
    std::vector<std::string> v;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }();
  std::string coloured;
  for (size_t r = 0; r < rows.size() && r < 25 && coloured.empty(); ++r) {
    if (rows[r].find("Stopped") == std::string::npos &&
        rows[r].find("PROMPT$") == std::string::npos) {
      continue;
    }
    for (size_t c = 0; c < 80 && coloured.empty(); ++c) {
      const Look& s = stopped[r][c].look;
      if (s.fg >= 0 || s.bg >= 0 || s.blink || s.reverse) {
        coloured = "row " + std::to_string(r) + ", column " +
                   std::to_string(c) + ": " + describe(stopped[r][c]);
      }
    }
  }
  EXPECT_EQ(coloured, "") << "the shell's line is not in its own colours";
  EXPECT_EQ(tmux("display -p '#{cursor_flag}'"), "1\n");

  tmux("send-keys -l fg");
  tmux("send-keys Enter");
  std::string differs;
  EXPECT_TRUE(wait_until([&] {
    differs = first_difference(screen(), true);
    return differs.empty();
  })) << differs;
  EXPECT_EQ(cursor(), "4,12\n");
  tmux("wait-for -S go");
}

// A resize redraws the terminal whole at the next library call, for its
// new size.
TEST_F(Tmux, AResizeRedrawsTheScreenAtTheNextCall) {
  const std::string t = "tmux -u -L " + name_;
  start("box", "truecolor",
        "export MIRROR_PAINT_THEN='" + t + " wait-for -S shown; " + t +
            " wait-for again'");
  ASSERT_TRUE(wait_for("drawn"));
  // Four rows, while the cursor is on the fifth: the terminal scrolls its
  // top row away, which only a redraw brings back.
  tmux("resize-window -x 30 -y 4");
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("shown"));
  const auto shown = parse(tmux("capture-pane -p -e -N"), 4, 30);
  EXPECT_EQ(
      first_difference(
          shown,
          [](uint8_t ch, uint8_t attr) { return expected(ch, attr, true); }, 0,
          3, 0, 30),
      "");
  EXPECT_EQ(cursor(), "3,12\n");
  tmux("wait-for -S again");
  ASSERT_TRUE(wait_for("done"));
  EXPECT_EQ(dir_.read("status"), "0\n");
}

// ---- tolvark in the pane ----------------------------------------------------

// tolvark's standard output elsewhere, or nothing for it (-q): the pane
// keeps its text and its cursor.
TEST_F(Tmux, TolvarkLeavesThePaneAloneWhenItsOutputIsNotThere) {
  for (const char* command : {"> log 2>&1", "-q"}) {
    SCOPED_TRACE(command);
    dir_.write("cmds.txt", "a\nb\n");
    start_tolvark(command);
    ASSERT_TRUE(wait_for("ready"));
    const std::string before = text();
    const std::string cursor_before = cursor();
    ASSERT_EQ(before.substr(0, 21), "text before the run\n\n");
    tmux("wait-for -S go");
    ASSERT_TRUE(wait_for("done"));
    EXPECT_EQ(dir_.read("status"), "0\n");
    // Everything but the script's own PROMPT, where the cursor was.
    std::string after = text();
    const std::size_t prompt = after.find("PROMPT");
    ASSERT_NE(prompt, std::string::npos) << after;
    after.erase(prompt, 6);
    EXPECT_EQ(after, before) << "the pane's text changed";
    EXPECT_EQ(cursor(), "1,6\n") << "the cursor did not stay where it was";
    EXPECT_EQ(cursor_before, "1,0\n");
    if (std::string(command) != "-q") {
      EXPECT_EQ(dir_.read("log"),
                "TOLVARK: Zenthra Language File Compiler, v1.00\n"
                "Copyright (C) The Zenthra developers. All rights reserved."
                "\n\nProcessing Line   1\rProcessing Line   2\r");
    }
    tmux("kill-server");
  }
}

// On the terminal the screen is cleared and the run ends on a fresh line:
// the prompt after it does not cover the last progress line.
TEST_F(Tmux, TolvarkEndsOnAFreshLine) {
  dir_.write("cmds.txt", "a\nb\n");
  start_tolvark("");
  ASSERT_TRUE(wait_for("ready"));
  tmux("wait-for -S go");
  ASSERT_TRUE(wait_for("done"));
  EXPECT_EQ(dir_.read("status"), "0\n");
  std::string rows = text();
  rows = rows.substr(0, rows.find_last_not_of('\n') + 1);
  EXPECT_EQ(rows,
            "TOLVARK: Zenthra Language File Compiler, v1.00\n"
            "Copyright (C) The Zenthra developers. All rights reserved.\n"
            "\n"
            "Processing Line   2\n"
            "PROMPT");
  EXPECT_EQ(cursor(), "4,6\n");
}

// ---- Writes per library call ------------------------------------------------

// The program runs on a pseudo-terminal under strace, which logs its
// writes: to standard error, the name of each call before it is made; to
// the terminal, the mirror's updates. Each library call that changes the
// screen costs one write, however many BIOS calls it makes.
TEST(TerminalWrites, EachLibraryCallIsOneWrite) {
  TempDir dir;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  const std::string log = (dir / "writes").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    // The leak checker of a sanitized build cannot run under ptrace.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv(
        "ASAN_OPTIONS",
        (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(),
        1);
    execlp("strace", "strace", "-qq", "-e", "trace=write", "-e", "signal=none",
           "-s", "64", "-o", log.c_str(), MIRROR_PAINT, "calls",
           (dir / "page").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    char buf[4096];
    if (read(master, buf, sizeof buf) <= 0) break;  // EIO once it has gone
  }
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Terminal writes per call, in the order of the calls.
  std::vector<std::pair<std::string, int>> per_call;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const std::string marker = "write(2, \"call ";
    if (line.rfind(marker, 0) == 0) {
      const size_t end = line.find('\\', marker.size());
      per_call.emplace_back(line.substr(marker.size(), end - marker.size()), 0);
    } else if (line.rfind("write(", 0) == 0 && !per_call.empty()) {
      ++per_call.back().second;
    }
  }
  const std::vector<std::pair<std::string, int>> want = {
      {"clrscrn", 1},
      {"colrprts", 2},  // the curlocat before it, and the
                        // printer
      {"colrprtb", 1},
      {"editprtn", 1},
      {"wrtchatr", 1},
      {"colrprta", 1},
      {"wrtchtty", 1},
      {"curlocat", 1},
      {"curadv", 1},
  };
  per_call.resize(std::min(per_call.size(), want.size()));
  EXPECT_EQ(per_call, want);
}

// ---- The example
// --------------------------------------------------------------

using testing_support::read_png;

// zuldemo draws its screen and writes a picture of it; without a terminal
// (a session of its own) nothing else happens. The picture in the README
// is that picture.
TEST(Example, WritesAPictureOfItsScreen) {
  TempDir dir;
  const std::string png = (dir / "screen.png").string();
  int status = -1;
  const std::string err = shell(
      "setsid -w '" ZULDEMO "' --png '" + png + "' 2>&1 </dev/null", &status);
  ASSERT_EQ(status, 0) << err;
  const testing_support::Picture made = read_png(png);
  ASSERT_EQ(made.width, 720u);
  ASSERT_EQ(made.height, 400u);
  EXPECT_EQ(made.at(4, 2), 0x0000AAu) << "the title bar is blue";
  EXPECT_EQ(made.at(4, 16 * 20), 0u) << "below the status line is black";

  const testing_support::Picture shipped = read_png(EXAMPLES_DIR "/screen.png");
  ASSERT_EQ(shipped.width, made.width);
  ASSERT_EQ(shipped.height, made.height);
  for (uint32_t y = 0; y < made.height; ++y) {
    for (uint32_t x = 0; x < made.width; ++x) {
      ASSERT_EQ(shipped.at(x, y), made.at(x, y))
          << "examples/screen.png differs first in the cell at row " << y / 16
          << ", column " << x / 9 << " (pixel " << x << "," << y
          << "): make it again with zuldemo --png";
    }
  }
}

}  // namespace
