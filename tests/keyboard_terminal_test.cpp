// The keyboard and the mouse through a real terminal: key_reader runs in
// a tmux pane, tmux types the keys (send-keys) and sends the mouse
// reports, and what the program read is compared with what a PC keyboard
// gives. And the same encoding through a pipe, with no terminal at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"
#include "support/tmux.h"

namespace {

using testing_support::shell;
using testing_support::TempDir;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) v.push_back(line);
  return v;
}

bool wait_until(const std::function<bool()>& done, int seconds = 10) {
  const auto end =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// The terminal's input modes as the program found them, from stty -a.
void expect_terminal_put_back(const std::string& stty) {
  std::istringstream in(stty);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  for (const char* mode : {"icanon", "echo", "icrnl", "ixon", "isig"}) {
    EXPECT_NE(std::find(words.begin(), words.end(), mode), words.end())
        << "mode " << mode << " not back:\n"
        << stty;
  }
}

class KeysUnderTmux : public testing_support::TmuxTest {
 protected:
  KeysUnderTmux() : TmuxTest("zul-keys") {}

  void launch(const std::string& script) {
    dir_.write("run.sh", script);
    TmuxTest::launch();
  }

  // key_reader MODE COUNT in the pane: "ready" once its first keyboard
  // call is made, "done" after it ended and stty -a was taken.
  void start(const std::string& mode, int count) {
    const std::string d = dir_.path().string();
    // The shell outlives a Ctrl-C that ends the program: a trap of its
    // own, which the program does not inherit.
    launch("cd '" + d +
           "'\ntrap true INT\nKEY_READER_READY='echo $PPID > pid; " + t() +
           " wait-for -S ready' '" KEY_READER "' " + mode + " " +
           std::to_string(count) +
           " > out 2> err\n"
           "echo $? > status\n"
           "stty -a > stty\n" +
           t() + " wait-for -S done\nsleep 600\n");
    ASSERT_TRUE(wait_for("ready"));
  }
  std::vector<std::string> out() { return lines_of(dir_.read("out")); }
  int status() { return std::stoi(dir_.read("status")); }
};

struct Typed {
  const char* key;   // as tmux send-keys names it
  const char* word;  // what INT 16h 10h returns
};

// Every key of a PC keyboard that a terminal reports, alone and with
// Shift, Ctrl and Alt where the terminal tells them apart. Function 10h
// reports the Alt keys of the enhanced keyboard without their F0h.
const std::vector<Typed> kTyped = {
    {"a", "1E61"},       {"z", "2C7A"},        {"A", "1E41"},
    {"1", "0231"},       {"0", "0B30"},        {"!", "0221"},
    {"Space", "3920"},   {"Enter", "1C0D"},    {"Escape", "011B"},
    {"BSpace", "0E08"},  {"Tab", "0F09"},      {"BTab", "0F00"},
    {"Up", "48E0"},      {"Down", "50E0"},     {"Left", "4BE0"},
    {"Right", "4DE0"},   {"Home", "47E0"},     {"End", "4FE0"},
    {"PPage", "49E0"},   {"NPage", "51E0"},    {"IC", "52E0"},
    {"DC", "53E0"},      {"F1", "3B00"},       {"F2", "3C00"},
    {"F3", "3D00"},      {"F4", "3E00"},       {"F5", "3F00"},
    {"F6", "4000"},      {"F7", "4100"},       {"F8", "4200"},
    {"F9", "4300"},      {"F10", "4400"},      {"F11", "8500"},
    {"F12", "8600"},     {"S-F1", "5400"},     {"C-F1", "5E00"},
    {"M-F1", "6800"},    {"S-F10", "5D00"},    {"C-F12", "8A00"},
    {"M-F12", "8C00"},   {"S-Up", "48E0"},     {"C-Up", "8DE0"},
    {"M-Up", "9800"},    {"C-Left", "73E0"},   {"C-Right", "74E0"},
    {"M-Down", "A000"},  {"C-Home", "77E0"},   {"C-End", "75E0"},
    {"C-PPage", "84E0"}, {"C-NPage", "76E0"},  {"C-DC", "93E0"},
    {"M-IC", "A200"},    {"C-a", "1E01"},      {"C-x", "2D18"},
    {"C-s", "1F13"},     {"C-q", "1011"},      {"C-v", "2F16"},
    {"M-a", "1E00"},     {"M-A", "1E00"},      {"M-1", "7800"},
    {"M-Enter", "1C00"}, {"M-BSpace", "0E00"},
};

TEST_F(KeysUnderTmux, EveryKeyReachesTheProgramAsThePcScanCodeAndCharacter) {
  start("enhanced", int(kTyped.size()));
  for (size_t i = 0; i < kTyped.size(); ++i) {
    tmux(std::string("send-keys ") + (kTyped[i].key[0] == '!' ? "-l " : "") +
         "'" + kTyped[i].key + "'");
    // One at a time: an Esc followed at once by a key is that key with Alt.
    ASSERT_TRUE(wait_until([&] { return out().size() > i; }))
        << kTyped[i].key << " did not arrive";
  }
  ASSERT_TRUE(wait_for("done"));
  const auto got = out();
  for (size_t i = 0; i < kTyped.size(); ++i) {
    EXPECT_EQ(got[i], kTyped[i].word) << kTyped[i].key;
  }
  EXPECT_EQ(status(), 0);
  expect_terminal_put_back(dir_.read("stty"));
}

TEST_F(KeysUnderTmux, TheBufferInTheDataAreaHoldsKeysAsTheBiosKeepsThem) {
  start("buffer", 4);
  tmux("send-keys a Up F1 M-x");
  ASSERT_TRUE(wait_for("done"));
  const auto got = out();
  ASSERT_EQ(got.size(), 17u);
  EXPECT_EQ(got[0], "001E 0026");  // head, tail
  EXPECT_EQ(got[1], "1E61");
  EXPECT_EQ(got[2], "48E0");  // a grey key: E0h as its character
  EXPECT_EQ(got[3], "3B00");
  EXPECT_EQ(got[4], "2D00");
  EXPECT_EQ(got[5], "0000");
}

TEST_F(KeysUnderTmux, CtrlCInterruptsTheProgramAndTheTerminalIsPutBack) {
  start("enhanced", 10);
  tmux("send-keys b C-c");
  ASSERT_TRUE(wait_for("done"));
  EXPECT_EQ(status(), 130);
  expect_terminal_put_back(dir_.read("stty"));
}

TEST_F(KeysUnderTmux, AKilledProgramLeavesTheTerminalPutBack) {
  start("enhanced", 10);
  shell("kill -TERM " + dir_.read("pid"));
  ASSERT_TRUE(wait_for("done"));
  EXPECT_EQ(status(), 128 + SIGTERM);
  expect_terminal_put_back(dir_.read("stty"));
}

// Ctrl-Z under a shell with job control: the terminal is the shell's
// while the program is stopped, and raw again after fg.
TEST_F(KeysUnderTmux, CtrlZStopsTheProgramAndFgGivesItTheKeysAgain) {
  const std::string d = dir_.path().string();
  dir_.write("bashrc", "PS1='PROMPT$ '\n");
  launch("cd '" + d + "'\nexec bash --noprofile --rcfile '" + d +
         "/bashrc' -i\n");
  ASSERT_TRUE(wait_until([&] {
    return tmux("capture-pane -p").find("PROMPT$") != std::string::npos;
  }));
  tmux("send-keys -l \"KEY_READER_READY='" + t() +
       " wait-for -S ready' '" KEY_READER "' enhanced 1 > out; " + t() +
       " wait-for -S done\"");
  tmux("send-keys Enter");
  ASSERT_TRUE(wait_for("ready"));
  tmux("send-keys C-z");
  ASSERT_TRUE(wait_until([&] {
    return tmux("capture-pane -p").find("Stopped") != std::string::npos;
  })) << tmux("capture-pane -p");
  tmux("send-keys -l \"stty -a > stty; " + t() + " wait-for -S looked\"");
  tmux("send-keys Enter");
  ASSERT_TRUE(wait_for("looked"));
  expect_terminal_put_back(dir_.read("stty"));
  tmux("send-keys -l fg");
  tmux("send-keys Enter");
  // Without raw mode again the q would wait for an Enter.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tmux("send-keys q");
  ASSERT_TRUE(wait_for("done"));
  ASSERT_EQ(out().size(), 1u);
  EXPECT_EQ(out()[0], "1071");
}

TEST_F(KeysUnderTmux, TheMouseReportsCellsTimesEightAndShowsAnInvertedCell) {
  start("mouse", 4);
  EXPECT_EQ(tmux("display -p '#{mouse_any_flag}#{mouse_sgr_flag}'"), "11\n");
  // A press of the left button at column 11, row 6 (counted from 1), its
  // release, and a move with no button to column 21, row 11.
  tmux("send-keys -l \"$(printf '\\033[<0;11;6M')\"");
  ASSERT_TRUE(wait_until([&] { return out().size() >= 3; }));
  tmux("send-keys -l \"$(printf '\\033[<0;11;6m')\"");
  ASSERT_TRUE(wait_until([&] { return out().size() >= 4; }));
  tmux("send-keys -l \"$(printf '\\033[<35;21;11M')\"");
  ASSERT_TRUE(wait_until([&] { return out().size() >= 5; }));
  // The cursor shows on the terminal: black on light grey at the cell.
  const std::string row = lines_of(tmux("capture-pane -p -e"))[10];
  EXPECT_NE(row.find("\x1b[30m\x1b[47m"), std::string::npos) << row;
  ASSERT_TRUE(wait_for("done"));
  const auto got = out();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "reset FFFF 3");
  EXPECT_EQ(got[1], "320 96 0 7020");  // the middle, after the reset
  EXPECT_EQ(got[2], "80 40 1 7020");
  EXPECT_EQ(got[3], "80 40 0 7020");
  EXPECT_EQ(got[4], "160 80 0 7020");
  // The terminal's mouse reports are off again.
  EXPECT_EQ(tmux("display -p '#{mouse_any_flag}#{mouse_sgr_flag}'"), "00\n");
}

// ---- No terminal: the keys from standard input -----------------------------

// key_reader's mode, the keys it waits for, what standard input holds,
// and what it prints (one word a key) and ends with.
struct PipedKeys {
  const char* name;
  const char* mode;
  const char* keys;
  const char* input;
  const char* out;
  int status;
};

class KeysFromAPipe : public testing::TestWithParam<PipedKeys> {};

TEST_P(KeysFromAPipe, ReachTheProgramAsTheKeyboardGivesThem) {
  const PipedKeys& k = GetParam();
  testing_support::RunOptions o;
  o.stdin_pipe = k.input;
  o.timeout_seconds = 20;
  const auto r = testing_support::run({KEY_READER, k.mode, k.keys}, o);
  EXPECT_EQ(r.status, k.status) << r.err;
  EXPECT_EQ(r.out, k.out);
}

INSTANTIATE_TEST_SUITE_P(
    , KeysFromAPipe,
    testing::Values(
        PipedKeys{"ArriveInTheTerminalsEncodingAndEndWithEsc", "enhanced", "6",
                  "a\x1b[A\x1b[1;5A\r\x1bOP",
                  "1E61\n48E0\n8DE0\n1C0D\n3B00\n011B\n", 0},
        // A wait after the end's Esc ends the program as Ctrl-C does.
        PipedKeys{"AWaitAfterTheEndsEscEndsTheProgramAsCtrlC", "standard", "5",
                  "q", "1071\n011B\n", 128 + SIGINT},
        PipedKeys{"ReachDosAsCharactersAndExtendedCodes", "dos", "3",
                  "x\x1b[24~", "78\n00\n86\n", 0},
        PipedKeys{"TurnCaseUnderCapsLockAsTheProgramSetsIt", "caps", "3", "aZ5",
                  "1E41\n2C7A\n0635\n", 0}),
    [](const testing::TestParamInfo<PipedKeys>& info) {
      return std::string(info.param.name);
    });

}  // namespace
