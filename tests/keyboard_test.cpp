// The keyboard BIOS (INT 16h), the mouse driver (INT 33h) and DOS's
// console calls, fed through a pipe in the terminal's encoding.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/emulated_pc.h"
#include "terminal_keys.h"
#include "zul.h"

namespace {

using testing_support::EmulatedPc;

// Gives a word as four upper-case hex digits, so a failed comparison prints 1E61 rather than 7777.
// The eight-byte buffer has room for the digits and the NUL.
std::string hex(uint16_t w) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", w);
  return b;
}

// ---- What each terminal sequence stands for ----------------------------

struct Sent {
  const char* name;
  std::string bytes;
  // The high byte is the scan code and the low byte the character: 0x1E61 is scan code 1Eh with
  // 'a' (61h). Keys without a character have 00h, E0h or F0h there.
  uint16_t word;  // as the BIOS keeps it in the buffer
};

// Ctrl-2 is built with a count because a plain literal holding only a NUL would become an empty
// string. The literals for Alt-a, Alt-Shift-A and Alt-1 are split because a, A and 1 are hex
// digits and would be read as part of the \x1b escape.
std::vector<Sent> kSent = {
    {"a", "a", 0x1E61},
    {"Shift-A", "A", 0x1E41},
    {"z", "z", 0x2C7A},
    {"1", "1", 0x0231},
    {"0", "0", 0x0B30},
    {"Shift-1", "!", 0x0221},
    {"space", " ", 0x3920},
    {"slash", "/", 0x352F},
    {"Enter", "\r", 0x1C0D},
    {"line feed", "\n", 0x1C0D},
    {"CR LF", "\r\n", 0x1C0D},
    {"Esc", "\x1b", 0x011B},
    {"Backspace", "\x7f", 0x0E08},
    {"Tab", "\t", 0x0F09},
    {"Shift-Tab", "\x1b[Z", 0x0F00},
    {"Ctrl-A", "\x01", 0x1E01},
    {"Ctrl-Z", std::string(1, '\x1a'), 0x2C1A},
    {"Ctrl-2", std::string(1, '\0'), 0x0300},
    {"Up", "\x1b[A", 0x48E0},
    {"Down", "\x1b[B", 0x50E0},
    {"Right", "\x1b[C", 0x4DE0},
    {"Left", "\x1b[D", 0x4BE0},
    {"Up in cursor mode", "\x1bOA", 0x48E0},
    {"Home", "\x1b[1~", 0x47E0},
    {"Home xterm", "\x1b[H", 0x47E0},
    {"End", "\x1b[4~", 0x4FE0},
    {"End xterm", "\x1b[F", 0x4FE0},
    {"PgUp", "\x1b[5~", 0x49E0},
    {"PgDn", "\x1b[6~", 0x51E0},
    {"Ins", "\x1b[2~", 0x52E0},
    {"Del", "\x1b[3~", 0x53E0},
    {"F1", "\x1bOP", 0x3B00},
    {"F4", "\x1bOS", 0x3E00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F10", "\x1b[21~", 0x4400},
    {"F11", "\x1b[23~", 0x8500},
    {"F12", "\x1b[24~", 0x8600},
    {"Shift-F1", "\x1b[1;2P", 0x5400},
    {"Ctrl-F1", "\x1b[1;5P", 0x5E00},
    {"Alt-F1", "\x1b[1;3P", 0x6800},
    {"Shift-F5", "\x1b[15;2~", 0x5800},
    {"Ctrl-F12", "\x1b[24;5~", 0x8A00},
    {"Alt-F12", "\x1b[24;3~", 0x8C00},
    {"Ctrl-Up", "\x1b[1;5A", 0x8DE0},
    {"Alt-Up", "\x1b[1;3A", 0x9800},
    {"Shift-Up", "\x1b[1;2A", 0x48E0},
    {"Ctrl-Left", "\x1b[1;5D", 0x73E0},
    {"Ctrl-Home", "\x1b[1;5H", 0x77E0},
    {"Ctrl-PgDn", "\x1b[6;5~", 0x76E0},
    {"Ctrl-Del", "\x1b[3;5~", 0x93E0},
    {"Alt-Del", "\x1b[3;3~", 0xA300},
    {"Alt-a",
     "\x1b"
     "a",
     0x1E00},
    {"Alt-Shift-A",
     "\x1b"
     "A",
     0x1E00},
    {"Alt-1",
     "\x1b"
     "1",
     0x7800},
    {"Alt-=", "\x1b=", 0x8300},
    {"Alt-[", "\x1b[", 0x1AF0},
    {"Alt-Enter", "\x1b\r", 0x1CF0},
    {"Alt-Backspace", "\x1b\x7f", 0x0EF0},
    {"Alt-Esc", "\x1b\x1b", 0x01F0},
    {"Alt-Up as ESC ESC", "\x1b\x1b[A", 0x9800},
    {"e acute", "\xc3\xa9", 0x0082},
    {"pound sign", "\xc2\xa3", 0x009C},
};

TEST(TerminalKeys, EachSequenceIsTheWordAPcKeyboardGives) {
  for (const Sent& s : kSent) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.bytes.data());
    // The last argument says that no more bytes are to be expected, so a prefix is decoded as it
    // stands: ESC alone is the Esc key, and ESC [ is Alt-[. With false, the same bytes give
    // kNeedMore in the next test.
    const auto t = pcemu::detail::decode_terminal(p, s.bytes.size(), true);
    EXPECT_EQ(t.kind, pcemu::detail::TerminalInput::kKey) << s.name;
    EXPECT_EQ(hex(t.key), hex(s.word)) << s.name;
    // The whole sequence must be consumed, or its rest would show up as further keys. CR LF uses
    // two bytes for one Enter.
    EXPECT_EQ(t.used, s.bytes.size()) << s.name;
  }
}

TEST(TerminalKeys, ASequenceCutShortWaitsForItsRest) {
  // Each part is a proper prefix of something longer; C3h is the lead byte of a two-byte UTF-8
  // character.
  for (const char* part : {"\x1b", "\x1b[", "\x1b[1;", "\x1b[24", "\xc3"}) {
    const std::string b = part;
    const auto t = pcemu::detail::decode_terminal(
        reinterpret_cast<const uint8_t*>(b.data()), b.size(), false);
    EXPECT_EQ(t.kind, pcemu::detail::TerminalInput::kNeedMore) << hex(b.size());
  }
}

// A report carries button, column and row, in that order and counted from 1, while the decoder
// gives row and column from 0: "0;10;5" is row 4, column 9. A final M is a press and m a release.
// Code 35 is 32 for motion plus 3 for no button, so it is no press although it ends in M.
TEST(TerminalKeys, MouseReportsGiveTheCellAndTheButton) {
  struct Case {
    const char* bytes;
    uint8_t button;
    bool press, motion;
    int row, col;
  };
  for (const Case& c : std::vector<Case>{
           {"\x1b[<0;10;5M", 0, true, false, 4, 9},
           {"\x1b[<0;10;5m", 0, false, false, 4, 9},
           {"\x1b[<2;1;1M", 2, true, false, 0, 0},
           {"\x1b[<35;80;25M", 3, false, true, 24, 79},
       }) {
    const std::string b = c.bytes;
    const auto t = pcemu::detail::decode_terminal(
        reinterpret_cast<const uint8_t*>(b.data()), b.size(), true);
    // The message drops the leading ESC so that it prints as plain text.
    ASSERT_EQ(t.kind, pcemu::detail::TerminalInput::kMouse) << b.substr(1);
    EXPECT_EQ(t.mouse.button, c.button) << b.substr(1);
    EXPECT_EQ(t.mouse.press, c.press) << b.substr(1);
    EXPECT_EQ(t.mouse.motion, c.motion) << b.substr(1);
    EXPECT_EQ(t.mouse.row, c.row) << b.substr(1);
    EXPECT_EQ(t.mouse.col, c.col) << b.substr(1);
    EXPECT_EQ(t.used, b.size());
  }
}

// ---- The BIOS, fed through a pipe ----------------------------------------

class Keyboard : public EmulatedPc {
 protected:
  void SetUp() override {
    EmulatedPc::SetUp();
    ASSERT_EQ(pipe(fds_), 0);
    pcemu::set_keyboard(fds_[0]);
  }
  // The emulator is detached from the pipe before the descriptors are closed. The three library
  // settings are global, so they go back to 0 here lest one test's mouse or lock keys carry over
  // into the next.
  void TearDown() override {
    pcemu::set_keyboard(-1);
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    zulmouse = 0;
    capslk_sw = 0;
    numlk_sw = 0;
    EmulatedPc::TearDown();
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()),
              ssize_t(bytes.size()));
  }
  // With the only write end closed, the reader gets what is still in the pipe and then end of
  // file. The -1 keeps TearDown from closing the descriptor a second time.
  void end_input() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  // Runs interrupt n with the given registers and returns them as the handler left them. All
  // others go in as zero, so a call that needs a segment register has to fill pcregs itself.
  static pcregs call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                     uint16_t dx = 0) {
    pcregs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_int(n, &r);
    return r;
  }
  static uint16_t bda(uint16_t off) {
    return pcemu::peekw(pcemu::linear(pcemu::kBdaSeg, off));
  }
  int fds_[2] = {-1, -1};
};

TEST_F(Keyboard, KeysLandInTheDataAreaRingAsTheBiosKeepsThem) {
  EXPECT_EQ(hex(bda(pc::bda::kKeyHead)), "001E");
  EXPECT_EQ(hex(bda(pc::bda::kKeyTail)), "001E");
  type("ab\x1b[A");
  // Function 11h only looks: the head stays at 1Eh while three two-byte keys move the tail to 1Eh
  // + 6 = 24h. Function 10h below takes a key and moves the head to 20h.
  const pcregs r = call(0x16, 0x1100);
  EXPECT_EQ(r.zero, 0);
  EXPECT_EQ(hex(r.ax), "1E61");
  EXPECT_EQ(hex(bda(pc::bda::kKeyHead)), "001E");
  EXPECT_EQ(hex(bda(pc::bda::kKeyTail)), "0024");
  EXPECT_EQ(hex(bda(0x1E)), "1E61");
  EXPECT_EQ(hex(bda(0x20)), "3062");
  EXPECT_EQ(hex(bda(0x22)), "48E0");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "1E61");
  EXPECT_EQ(hex(bda(pc::bda::kKeyHead)), "0020");
}

TEST_F(Keyboard, TheRingHoldsFifteenKeysAndTheRestWaitUnlost) {
  type(std::string(20, 'x') + "y");
  // A peek makes the BIOS fetch the typed bytes, so the ring can be examined before any key is
  // taken.
  call(0x16, 0x0100);
  // One word stays free: tail just behind head.
  EXPECT_EQ(hex(bda(pc::bda::kKeyHead)), "001E");
  // Fifteen words are 30 bytes, and 1Eh + 1Eh = 3Ch. The other six of the 21 keys must come in as
  // the reads below make room.
  EXPECT_EQ(hex(bda(pc::bda::kKeyTail)), "003C");
  std::string got;
  for (int i = 0; i < 21; ++i) got += char(call(0x16, 0x0000).ax & 0xFF);
  EXPECT_EQ(got, std::string(20, 'x') + "y");
  // The ring wrapped: head and tail met again inside it.
  EXPECT_EQ(bda(pc::bda::kKeyHead), bda(pc::bda::kKeyTail));
}

TEST_F(Keyboard, TheStandardFunctionsReportKeysAsTheOldKeyboardHadThem) {
  // Grey Up loses its E0h; F12, Ctrl-Up and Alt-; were not on it: 00h
  // and 01h pass over them.
  type(
      "\x1b[24~\x1b[1;5A\x1b;\x1b[A"
      "q");
  const pcregs peek = call(0x16, 0x0100);
  EXPECT_EQ(peek.zero, 0);
  EXPECT_EQ(hex(peek.ax), "4800");
  // The read returns the key that the peek showed, so both pass over the same three keys.
  EXPECT_EQ(hex(call(0x16, 0x0000).ax), "4800");
  EXPECT_EQ(hex(call(0x16, 0x0000).ax), "1071");
}

TEST_F(Keyboard, TheEnhancedFunctionsReportEveryKey) {
  type(
      "\x1b[24~\x1b[1;5A\x1b\x1b[A"
      "\x1b;");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "8600");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "8DE0");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "9800");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "2700");  // Alt-; loses its F0h
}

TEST_F(Keyboard, NoKeySetsTheZeroFlag) {
  const pcregs r = call(0x16, 0x0100);
  EXPECT_EQ(r.zero, 1);
  // AX comes back as it was passed in.
  EXPECT_EQ(hex(r.ax), "0100");
  EXPECT_EQ(call(0x16, 0x1100).zero, 1);
}

TEST_F(Keyboard, TheEndOfTheInputIsEscThenCtrlC) {
  type("k");
  end_input();
  EXPECT_EQ(hex(call(0x16, 0x0000).ax), "256B");
  const pcregs peek = call(0x16, 0x0100);
  EXPECT_EQ(peek.zero, 0);
  EXPECT_EQ(hex(peek.ax), "011B");
  EXPECT_EQ(hex(call(0x16, 0x0000).ax), "011B");
  // EXPECT_EXIT makes the call in a child process, so the SIGINT ends that child and not the test
  // run.
  EXPECT_EXIT(call(0x16, 0x0000), testing::KilledBySignal(SIGINT), "");
}

TEST_F(Keyboard, AKeyStoredWithFunction05hIsReadBack) {
  // CX holds the word to store. AL comes back 0 when it was stored and 1 when the ring was full,
  // as after the fifteen stores below.
  EXPECT_EQ(call(0x16, 0x0500, 0, 0x3B00).ax & 0xFF, 0);
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "3B00");
  for (int i = 0; i < 15; ++i) call(0x16, 0x0500, 0, 0x1E61);
  EXPECT_EQ(call(0x16, 0x0500, 0, 0x1E61).ax & 0xFF, 1);  // full
}

TEST_F(Keyboard, CapsAndNumLockFollowTheLibrarySettings) {
  EXPECT_EQ(call(0x16, 0x0200).ax & 0xFF, 0x00);
  capslk_sw = 1;
  EXPECT_EQ(call(0x16, 0x0200).ax & 0xFF, 0x40);
  numlk_sw = 1;
  // Caps Lock is 40h and Num Lock 20h, together 60h.
  EXPECT_EQ(call(0x16, 0x1200).ax & 0xFF, 0x60);
  type("aB1");
  // Caps Lock swaps the case of letters: 'a' arrives as 'A' and 'B' as 'b', each with its scan
  // code unchanged. The digit stays as typed.
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "1E41");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "3062");
  EXPECT_EQ(hex(call(0x16, 0x1000).ax), "0231");
  capslk_sw = 0;
  EXPECT_EQ(call(0x16, 0x0200).ax & 0xFF, 0x20);
}

TEST_F(Keyboard, ABufferAProgramMovedIsUsed) {
  // The AT BIOS's start and end words, set to a ring of four words.
  pcemu::pokew(pcemu::linear(pcemu::kBdaSeg, pc::bda::kKeyBufStart), 0x1E);
  // The end word is the first offset past the ring: 1Eh to 26h is four words, of which three can
  // hold keys. The tail therefore stops at 24h, and d, e and f wait their turn.
  pcemu::pokew(pcemu::linear(pcemu::kBdaSeg, pc::bda::kKeyBufEnd), 0x26);
  type("abcdef");
  call(0x16, 0x0100);
  EXPECT_EQ(hex(bda(pc::bda::kKeyTail)), "0024");
  std::string got;
  for (int i = 0; i < 6; ++i) got += char(call(0x16, 0x0000).ax & 0xFF);
  EXPECT_EQ(got, "abcdef");
}

// ---- DOS's console calls --------------------------------------------------

TEST_F(Keyboard, DosReadsAnExtendedKeyAsZeroThenItsScanCode) {
  type("x\x1b[A\x1b[24~");
  EXPECT_EQ(call(0x21, 0x0700).ax & 0xFF, 'x');
  // One key takes two calls: the first gives 00h, and the scan code is kept for the next, even if
  // that is a different function. Up gives 00h, 48h and F12 00h, 86h.
  EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0x00);
  EXPECT_EQ(call(0x21, 0x0800).ax & 0xFF, 0x48);
  EXPECT_EQ(call(0x21, 0x0700).ax & 0xFF, 0x00);
  EXPECT_EQ(call(0x21, 0x0700).ax & 0xFF, 0x86);
}

TEST_F(Keyboard, DosDirectInputTellsWhetherACharacterWasThere) {
  // DL = FFh asks function 06h for input instead of output. It does not wait: the zero flag tells
  // that nothing was there.
  pcregs r = call(0x21, 0x0600, 0, 0, 0x00FF);
  EXPECT_EQ(r.zero, 1);
  EXPECT_EQ(r.ax & 0xFF, 0);
  EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0x00);
  type("q");
  // Function 0Bh only reports; the 'q' is still there for the read that follows.
  EXPECT_EQ(call(0x21, 0x0B00).ax & 0xFF, 0xFF);
  r = call(0x21, 0x0600, 0, 0, 0x00FF);
  EXPECT_EQ(r.zero, 0);
  EXPECT_EQ(r.ax & 0xFF, 'q');
}

TEST_F(Keyboard, DosFlushesTheBufferBeforeFunction0Ch) {
  type("old");
  // Brings "old" into the ring, so the flush has buffered keys to drop. AL = 06h then names the
  // function to run after it, which finds nothing.
  call(0x16, 0x0100);
  const pcregs r = call(0x21, 0x0C06, 0, 0, 0x00FF);
  EXPECT_EQ(r.zero, 1);
  type("n");
  EXPECT_EQ(call(0x21, 0x0600, 0, 0, 0x00FF).ax & 0xFF, 'n');
}

TEST_F(Keyboard, DosCtrlCEndsTheProgramWhereDosChecksForIt) {
  type("\x03\x03");
  EXPECT_EQ(call(0x21, 0x0700).ax & 0xFF, 0x03);  // 07h does not check
  EXPECT_EXIT(call(0x21, 0x0800), testing::KilledBySignal(SIGINT), "");
}

TEST_F(Keyboard, DosBufferedInputEditsTheLine) {
  // Backspace takes a character back, Esc starts the line again. The
  // Esc comes alone, as a terminal sends it, before the rest.
  type(
      "abc\x7f"
      "d\x1b");
  // The call below blocks until Enter, so the rest has to come from another thread. The 50 ms
  // pause keeps ESC apart from the x; arriving together they would be Alt-x.
  std::thread rest([this] {
    usleep(50000);
    type("xy\x7fz\r");
  });
  const uint32_t buf = pcemu::linear(pcemu::kDataSeg, 0x100);
  // The first byte gives the buffer's size. DOS puts the count in the second byte, without the CR,
  // and the text from the third on: "xz" counts 2 but is followed by its CR.
  pcemu::pokeb(buf, 10);
  pcregs r{};
  r.ax = 0x0A00;
  r.ds = pcemu::kDataSeg;
  r.dx = 0x100;
  pc_int(0x21, &r);
  rest.join();
  EXPECT_EQ(pcemu::peekb(buf + 1), 2);
  std::string got;
  for (int i = 0; i < 3; ++i) got += char(pcemu::peekb(buf + 2 + i));
  EXPECT_EQ(got, "xz\r");
}

// ---- The mouse -------------------------------------------------------------

TEST_F(Keyboard, NoMouseIsFoundWhileZulmouseIsClear) {
  EXPECT_EQ(hex(call(0x33, 0x0000).ax), "0000");
}

TEST_F(Keyboard, TheMouseReportsCellsTimesEight) {
  zulmouse = 1;
  const pcregs reset = call(0x33, 0x0000);
  EXPECT_EQ(hex(reset.ax), "FFFF");
  EXPECT_EQ(reset.bx, 3);
  type("\x1b[<0;11;6M");
  pcregs r = call(0x33, 0x0003);
  // BX has one bit for each button held: 1 for left, 2 for right. Column 11 and row 6 of the
  // report are cell (10, 5), hence 80 and 40.
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  type("\x1b[<0;11;6m\x1b[<2;80;25M");
  r = call(0x33, 0x0003);
  EXPECT_EQ(r.bx, 2);
  EXPECT_EQ(r.cx, 79 * 8);
  EXPECT_EQ(r.dx, 24 * 8);
  // Left was pressed once, at (80, 40), and let go.
  r = call(0x33, 0x0005, 0);
  EXPECT_EQ(r.bx, 1);
  EXPECT_EQ(r.cx, 80);
  EXPECT_EQ(r.dx, 40);
  // Asking for the presses also clears their count, so a second call gives 0. Releases are counted
  // separately.
  EXPECT_EQ(call(0x33, 0x0005, 0).bx, 0);
  EXPECT_EQ(call(0x33, 0x0006, 0).bx, 1);
}

TEST_F(Keyboard, TheMouseStaysWithinItsLimits) {
  zulmouse = 1;
  call(0x33, 0x0000);
  call(0x33, 0x0007, 0, 100, 16);  // swapped, as a driver takes them
  call(0x33, 0x0008, 0, 8, 80);
  call(0x33, 0x0004, 0, 600, 0);
  pcregs r = call(0x33, 0x0003);
  // The limits become 16 to 100 across and 8 to 80 down. 600 is held to 100 and then rounded down
  // to a multiple of 8, 96; 0 is raised to 8.
  EXPECT_EQ(r.cx, 96);  // 100, at a cell's corner
  EXPECT_EQ(r.dx, 8);
  type("\x1b[<35;1;20M");
  r = call(0x33, 0x0003);
  // Terminal reports are held to the limits too: column 1, row 20 would be (0, 152) and becomes
  // (16, 80).
  EXPECT_EQ(r.cx, 16);
  EXPECT_EQ(r.dx, 80);
}

TEST_F(Keyboard, TheShownCursorIsTheCellInverted) {
  zulmouse = 1;
  pcemu::set_cell(0, 3, 5, 0x1741);
  call(0x33, 0x0000);
  call(0x33, 0x0004, 0, 5 * 8, 3 * 8);
  EXPECT_EQ(hex(pcemu::cell(0, 3, 5)), "1741");  // hidden after a reset
  call(0x33, 0x0001);
  // Only the attribute changes, by an exclusive or with 77h: 17h becomes 60h, and the character
  // 41h stays. On the blank cell below, 07h becomes 70h.
  EXPECT_EQ(hex(pcemu::cell(0, 3, 5)), "6041");
  call(0x33, 0x0004, 0, 6 * 8, 3 * 8);
  // Moving the cursor must put the old cell back before marking the new one, or it would leave a
  // trail of inverted cells. Hiding it restores the last cell the same way.
  EXPECT_EQ(hex(pcemu::cell(0, 3, 5)), "1741");
  EXPECT_EQ(hex(pcemu::cell(0, 3, 6)), "7020");
  call(0x33, 0x0002);
  EXPECT_EQ(hex(pcemu::cell(0, 3, 6)), "0720");
}

}  // namespace
