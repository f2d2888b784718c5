// The library's colour attributes, single-cell output and read-back, and
// its string and field printers, on the emulated PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

using std::string_literals::operator""s;
using testing_support::set_cursor;

// The row width linear_cell divides by, so its arithmetic holds only while the page is in an
// 80-column mode.
constexpr uint16_t kCellsPerRow = 80;

// The cell that a write at (row, col) of page lands in, counted linearly
// through the page as the BIOS does: a column past the row's end runs on
// into the rows below.
uint16_t linear_cell(uint8_t page, int row, int col) {
  // Row 7, column 80 gives 640, which is row 8, column 0; row 7, column 255 gives 815, which is
  // row 10, column 15.
  const int index = row * kCellsPerRow + col;
  return pcemu::cell(page, index / kCellsPerRow, index % kCellsPerRow);
}

// Every cell of one page starts as 'x' on attribute 5Ah, so that a cell
// the library writes shows.
void mark_page(uint8_t page) {
  // The size comes from the current mode, so the fill covers the whole page. The mark reads back
  // as 5A78h, the value the tests below look for where nothing may have been written.
  for (int r = 0; r < pcemu::rows(); ++r) {
    for (int c = 0; c < pcemu::columns(); ++c) {
      pcemu::set_cell(page, r, c, 0x5A00 | 'x');
    }
  }
}

// The BIOS calls a library function makes, as it made them.
struct Call {
  // The registers as they stood on entry to the call. A register the function does not set for
  // that call carries no meaning, so the tests compare CX and DX only where they matter.
  uint16_t ax, bx, cx, dx;
};

class Library : public testing_support::EmulatedPc {
 protected:
  // zul_bac16 is a global of the library that outlives a test. It is saved here and put back in
  // TearDown, so tests may set it freely, even use it as a loop counter, without changing what the
  // next one starts from.
  void SetUp() override {
    EmulatedPc::SetUp();
    saved_bac16_ = zul_bac16;
  }
  void TearDown() override {
    zul_bac16 = saved_bac16_;
    EmulatedPc::TearDown();
  }

  // Records every INT 10h call, and lets the BIOS carry it out; during is
  // run after each call.
  void trace(std::function<void()> during = {}) {
    // The registers are copied before video_bios runs, because the BIOS returns results in the
    // same ones: 03h puts the cursor in CX and DX, 08h the cell in AX. The hook holds a pointer to
    // the fixture and its own copy of during. It stays in place until unhook(0x10).
    pcemu::hook(0x10, [this, during](pcregs& r) {
      calls_.push_back({r.ax, r.bx, r.cx, r.dx});
      pcemu::video_bios(r);
      if (during) during();
    });
  }

  // Grows with each traced call and is not emptied by trace(), so a test that traces more than
  // once clears it first.
  std::vector<Call> calls_;

 private:
  int16_t saved_bac16_ = 0;
};

// ---- Attribute composition --------------------------------------------

struct ComposeCase {
  // Signed 16-bit, as the library takes them, so that negative values and values above one byte
  // can be tried.
  int16_t fg, bg, bac16;
  uint8_t attr;
};

// The low byte of fg counts. From 16 to 127 it keeps its low four bits and sets bit 7: 100 is 64h
// and gives 84h. From 128 on it goes in whole: 200 with background 3 is C8h | 30h = F8h. The
// background keeps three bits, or four when zul_bac16 is exactly 1: 15 gives 70h or F0h, while a
// zul_bac16 of 2, -1 or 0101h acts like 0.
constexpr ComposeCase kCompose[] = {
    {15, 1, 0, 0x1F},     {16, 7, 0, 0xF0},     {31, 1, 0, 0x9F},
    {7, 0, 0, 0x07},      {9, 9, 0, 0x19},      {9, 9, 1, 0x99},
    {9, 9, 2, 0x19},      {0, 15, 1, 0xF0},     {0, 15, 0, 0x70},
    {0, 17, 0, 0x10},     {0, 17, 1, 0x10},     {0, -1, 0, 0x70},
    {0, -1, 1, 0xF0},     {100, 0, 0, 0x84},    {127, 0, 0, 0x8F},
    {200, 0, 0, 0xC8},    {200, 3, 0, 0xF8},    {128, 0, 0, 0x80},
    {255, 0, 0, 0xFF},    {256, 0, 0, 0x00},    {-1, 2, 0, 0xFF},
    {0x0110, 0, 0, 0x80}, {16, 9, 1, 0x90},     {31, 15, 1, 0xFF},
    {5, 9, -1, 0x15},     {5, 9, 0x0101, 0x15}, {5, 0x0102, 0, 0x25},
};

TEST_F(Library, ColoursComposeIntoTheAttribute) {
  // The three calls share one cursor position. colrprtc and wrtchatr must leave the cursor at
  // column 4, or the later checks would look at the wrong cells. wrtchatr writes two cells and the
  // second is checked, which shows that its count took effect; colrprts then overwrites the first.
  for (const ComposeCase& c : kCompose) {
    SCOPED_TRACE("fg " + std::to_string(c.fg) + " bg " + std::to_string(c.bg) +
                 " zul_bac16 " + std::to_string(c.bac16));
    zul_bac16 = c.bac16;
    set_cursor(0, 3, 4);
    colrprtc('A', c.fg, c.bg);
    EXPECT_EQ(pcemu::cell(0, 3, 4), c.attr << 8 | 'A');
    wrtchatr(2, 'B', c.fg, c.bg);
    EXPECT_EQ(pcemu::cell(0, 3, 5), c.attr << 8 | 'B');
    colrprts("C", c.fg, c.bg);
    EXPECT_EQ(pcemu::cell(0, 3, 4), c.attr << 8 | 'C');
  }
}

TEST_F(Library, AttributesReadBackAsColours) {
  // Bit 7 comes back as 16 added to the foreground, never as part of the background: 9Fh is
  // foreground 15 + 16 = 31 on background 1.
  struct {
    uint8_t attr;
    int16_t fg, bg;
  } cases[] = {
      {0x9F, 31, 1}, {0xF0, 16, 7}, {0x07, 7, 0}, {0x00, 0, 0},
      {0xFF, 31, 7}, {0x80, 16, 0}, {0x70, 0, 7}, {0x1E, 14, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("attribute " + std::to_string(c.attr));
    // The global itself is the counter, so each attribute is read under both settings and must
    // give the same colours. It is left at 2 after the loop, which TearDown undoes.
    for (zul_bac16 = 0; zul_bac16 <= 1; ++zul_bac16) {
      pcemu::set_cell(0, 2, 2, uint16_t(c.attr << 8 | 0xFE));
      set_cursor(0, 2, 2);
      // No case expects -1, so an output that rdchatr fails to fill in shows up.
      int16_t ch = -1, fg = -1, bg = -1;
      EXPECT_EQ(rdchatr(&ch, &fg, &bg), 0);
      EXPECT_EQ(ch, 0xFE) << "a character is 0-255, never negative";
      EXPECT_EQ(fg, c.fg);
      EXPECT_EQ(bg, c.bg);
    }
  }
}

TEST_F(Library, EveryColourPairReadsBackAsWritten) {
  for (int16_t bac16 : {0, 1}) {
    zul_bac16 = bac16;
    for (int16_t fg = 0; fg < 32; ++fg) {
      // With zul_bac16 at 0 a background of 8 or more loses its top bit and could not read back,
      // so only 0-7 are tried then.
      for (int16_t bg = 0; bg < (bac16 == 1 ? 16 : 8); ++bg) {
        set_cursor(0, 1, 1);
        colrprtc('A', fg, bg);
        int16_t ch = 0, rfg = 0, rbg = 0;
        rdchatr(&ch, &rfg, &rbg);
        // A background 8-15 lands on the blink bit, which reads back as a
        // foreground 16 higher and a background 8 lower.
        const int16_t want_fg = bg >= 8 && fg < 16 ? int16_t(fg + 16) : fg;
        // Foreground 5 on background 9 is stored as 95h and reads back as 21 on 1. Foreground 20
        // already has the blink bit set, so 20 on 9 is stored as 94h and reads back as 20 on 1.
        const int16_t want_bg = bg >= 8 ? int16_t(bg - 8) : bg;
        ASSERT_EQ(rfg, want_fg) << "fg " << fg << " bg " << bg;
        ASSERT_EQ(rbg, want_bg) << "fg " << fg << " bg " << bg;
      }
    }
  }
}

TEST_F(Library, EachCallReadsZulBac16Afresh) {
  set_cursor(0, 0, 0);
  zul_bac16 = 1;
  // Background 9 keeps all four bits here and gives attribute 90h; after the switch to 0 the same
  // call keeps three and gives 10h.
  colrprtc('A', 0, 9);
  EXPECT_EQ(pcemu::cell(0, 0, 0), 0x9041);
  zul_bac16 = 0;
  colrprtc('A', 0, 9);
  EXPECT_EQ(pcemu::cell(0, 0, 0), 0x1041);
}

// ---- Single cells ---------------------------------------------------------

TEST_F(Library, CellWritesLeaveTheCursorAndShowControlCharactersAsGlyphs) {
  mark_page(0);
  set_cursor(0, 5, 10);
  colrprtc('\r', 7, 0);
  EXPECT_EQ(pcemu::cell(0, 5, 10), 0x070D);
  wrtchatr(3, '\n', 14, 1);
  // Three cells from the cursor on carry the line feed's code 0Ah with attribute 1Eh. The fourth
  // must still hold the mark, which shows that the count is not overrun.
  for (int c = 10; c < 13; ++c) EXPECT_EQ(pcemu::cell(0, 5, c), 0x1E0A) << c;
  EXPECT_EQ(pcemu::cell(0, 5, 13), 0x5A00 | 'x');
  // A count of 4 reaches one cell beyond the three written before, so the run covers two different
  // attributes: 1Eh stays on columns 10-12 and 5Ah on column 13.
  wrtch(4, 0x07);  // keeps each cell's attribute
  for (int c = 10; c < 13; ++c) EXPECT_EQ(pcemu::cell(0, 5, c), 0x1E07) << c;
  EXPECT_EQ(pcemu::cell(0, 5, 13), 0x5A07);
  wrtchatr(0, 'Z', 7, 0);  // the BIOS writes nothing for a count of 0
  wrtch(0, 'Z');
  EXPECT_EQ(pcemu::cell(0, 5, 10), 0x1E07);
  // Five kinds of write came before this, none of which may have moved the cursor, not even the
  // carriage return or line feed.
  EXPECT_EQ(pcemu::cursor(0).row, 5);
  EXPECT_EQ(pcemu::cursor(0).col, 10);
}

TEST_F(Library, ColrprtaAdvancesOneColumnInEightBits) {
  // The cursor's column is a byte that knows nothing of the row's width. At row 5, column 254 the
  // character lands in cell 5 * 80 + 254 = 654, which is row 8, column 14, while the cursor stays
  // on row 5. From column 255 it steps to 0, not to 256.
  struct {
    uint8_t row, col, end_col;
    int cell_row, cell_col;  // where the character landed
  } cases[] = {
      {5, 10, 11, 5, 10},   {5, 79, 80, 5, 79}, {5, 80, 81, 6, 0},
      {5, 254, 255, 8, 14}, {5, 255, 0, 8, 15}, {0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.col));
    pcemu::reset();
    set_cursor(0, c.row, c.col);
    colrprta('Q', 2, 4);
    // Foreground 2 on background 4 is attribute 42h, and 51h is 'Q'.
    EXPECT_EQ(pcemu::cell(0, c.cell_row, c.cell_col), 0x4251);
    EXPECT_EQ(pcemu::cursor(0).row, c.row);
    EXPECT_EQ(pcemu::cursor(0).col, c.end_col);
  }
}

TEST_F(Library, WrtchttyHandsTheCharacterToTheTeletype) {
  set_cursor(0, 5, 10);
  // A carriage return acts on the cursor here instead of being drawn, unlike in colrprtc and
  // wrtchatr. The colour argument is wider than a byte; only its low byte reaches BL, as the trace
  // in the next test shows.
  wrtchtty('\r', 0x1234);
  EXPECT_EQ(pcemu::cursor(0).col, 0);
  wrtchtty('A', 0x1E);
  EXPECT_EQ(pcemu::cell(0, 5, 0), 0x0741) << "a teletype keeps the attribute";
  EXPECT_EQ(pcemu::cursor(0).col, 1);
}

// The BIOS calls of each single-cell operation, with what they pass.
TEST_F(Library, CellOperationsMakeTheirBiosCalls) {
  // A page other than 0 makes the page number visible in BH of each recorded call.
  pcemu::select_page(3);
  set_cursor(3, 5, 9);
  zul_bac16 = 0;
  struct {
    const char* name;
    std::function<void()> op;
    // The three lists run in parallel, one entry for each expected call. For wrtchatr, 141h is cut
    // to the character 41h in AL, BX is page 3 with attribute 9Fh, and the count FFFFh passes
    // through unchanged.
    std::vector<uint16_t> ax, bx, cx;  // per call; cx 0 where not passed
  } cases[] = {
      {"wrtchatr",
       [] { wrtchatr(0xFFFF, 0x141, 31, 1); },
       {0x0941},
       {0x039F},
       {0xFFFF}},
      {"wrtch", [] { wrtch(7, 0x7F42); }, {0x0A42}, {0x0300}, {7}},
      {"wrtchtty", [] { wrtchtty(0x10D, 0x7FAB); }, {0x0E0D}, {0x03AB}, {0}},
      {"colrprtc", [] { colrprtc('c', 16, 7); }, {0x0963}, {0x03F0}, {1}},
      {"colrprta",
       [] { colrprta('a', 1, 2); },
       {0x0961, 0x0300, 0x0200},
       {0x0321, 0x0300, 0x0300},
       {1, 0, 0}},
      {"rdchatr",
       [] {
         // Only outputs of rdchatr; the test looks at the call made, not at what it read.
         int16_t a, b, c;
         rdchatr(&a, &b, &c);
       },
       {0x0800},
       {0x0300},
       {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    trace();
    c.op();
    pcemu::unhook(0x10);
    // Must stop the test on a mismatch, because the loop below indexes the expected lists by the
    // number of calls recorded.
    ASSERT_EQ(calls_.size(), c.ax.size());
    for (size_t i = 0; i < calls_.size(); ++i) {
      EXPECT_EQ(calls_[i].ax, c.ax[i]) << "call " << i;
      EXPECT_EQ(calls_[i].bx, c.bx[i]) << "call " << i;
      if (c.cx[i] != 0) {
        EXPECT_EQ(calls_[i].cx, c.cx[i]) << "call " << i;
      }
    }
  }
  // colrprta's 02h keeps the row and puts the column one further.
  calls_.clear();
  // The operations above moved the cursor: the teletype's carriage return put it at column 0 and
  // colrprta advanced it. It is set again so that DX has a known value, row 5 and column 9 + 1 =
  // 0Ah.
  set_cursor(3, 5, 9);
  trace();
  colrprta('a', 1, 2);
  pcemu::unhook(0x10);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[2].dx, 0x050A);
}

// ---- Printers ---------------------------------------------------------------

enum class Printer { kColrprts, kColrprtb, kColrprtn, kEditprtb, kEditprtn };

struct PrintCase {
  const char* name;
  Printer printer;
  // A std::string so that it can hold NULs of its own; such cases need the s suffix, since a plain
  // literal would be cut at the first NUL.
  std::string text;  // the bytes in memory, NUL-terminated behind them
  // Ignored for colrprts. A 0 means different things: colrprtn and editprtn then run to the NUL,
  // while colrprtb and editprtb write nothing.
  uint16_t n;
  uint8_t start_col;
  // Compared cell by cell in linear order, so for a run that wraps at column 256 it lists just the
  // part before the wrap.
  std::string shown;  // the characters from the start column on
  // The column modulo 256: four characters from 254 end at 2.
  uint8_t end_col;
  uint16_t result;  // for colrprtn and editprtn
};

std::string printer_name(Printer p) {
  switch (p) {
    case Printer::kColrprts:
      return "colrprts";
    case Printer::kColrprtb:
      return "colrprtb";
    case Printer::kColrprtn:
      return "colrprtn";
    case Printer::kEditprtb:
      return "editprtb";
    case Printer::kEditprtn:
      return "editprtn";
  }
  return "";
}

// Gives the five printers one signature. Those that return nothing give 0 here, which the callers
// do not take as a count.
uint16_t run_printer(Printer p, const char* text, int16_t fg, int16_t bg,
                     uint16_t n) {
  switch (p) {
    case Printer::kColrprts:
      colrprts(text, fg, bg);
      return 0;
    case Printer::kColrprtb:
      colrprtb(text, fg, bg, n);
      return 0;
    case Printer::kColrprtn:
      return colrprtn(text, fg, bg, n);
    case Printer::kEditprtb:
      editprtb(text, fg, bg, n);
      return 0;
    case Printer::kEditprtn:
      return editprtn(text, fg, bg, n);
  }
  return 0;
}

// Built on Library so that each case also gets zul_bac16 saved and restored.
class Printers : public Library,
                 public testing::WithParamInterface<PrintCase> {};

TEST_P(Printers, ShowTheirRunAndLeaveTheCursorAfterIt) {
  const PrintCase& c = GetParam();
  mark_page(0);
  set_cursor(0, 7, c.start_col);
  // A private copy with one NUL behind the text. The case that reads past a NUL depends on it:
  // with text "a" and n 2, the second character printed is this added NUL.
  std::vector<char> memory(c.text.begin(), c.text.end());
  memory.push_back('\0');
  const std::vector<char> before = memory;
  const uint16_t result = run_printer(c.printer, memory.data(), 14, 1, c.n);
  if (c.printer == Printer::kColrprtn || c.printer == Printer::kEditprtn) {
    EXPECT_EQ(result, c.result);
  }
  // Runs one step past the text on purpose: the last step checks that the cell after the run still
  // holds the mark. The cast to uint8_t keeps a character above 7Fh from spreading its sign into
  // the attribute.
  for (size_t i = 0; i <= c.shown.size(); ++i) {
    const int col = c.start_col + int(i);
    const uint16_t want =
        i < c.shown.size() ? uint16_t(0x1E00 | uint8_t(c.shown[i])) : 0x5A78;
    ASSERT_EQ(linear_cell(0, 7, col), want)
        << "first differing cell: row 7, column " << col;
  }
  // At column 0 there is no cell to the left on this row, so the check is skipped.
  if (c.start_col > 0) {
    EXPECT_EQ(linear_cell(0, 7, c.start_col - 1), 0x5A78);
  }
  EXPECT_EQ(pcemu::cursor(0).row, 7) << "the row never changes";
  EXPECT_EQ(pcemu::cursor(0).col, c.end_col);
  EXPECT_TRUE(memory == before) << "the text in memory is only read";
}

// Each case gives name, printer, text, n, start column, shown characters, end column and result.
// For example, "abc" from column 78 fills columns 78-80 and leaves the cursor at 81, with the last
// character in the first cell of the row below.
INSTANTIATE_TEST_SUITE_P(
    Runs, Printers,
    testing::Values(PrintCase{"ColrprtsEmptyStringWritesNothing",
                              Printer::kColrprts, "", 0, 10, "", 10, 0},
                    PrintCase{"ColrprtsRunsPastColumn79OnTheSameRow",
                              Printer::kColrprts, "abc", 0, 78, "abc", 81, 0},
                    PrintCase{"ColrprtsShowsCarriageReturnAndLineFeedAsGlyphs",
                              Printer::kColrprts, "a\r\nb", 0, 0, "a\r\nb", 4,
                              0},
                    PrintCase{"ColrprtsShowsATabAsItsGlyph", Printer::kColrprts,
                              "a\tb", 0, 0, "a\tb", 3, 0},
                    PrintCase{"ColrprtsColumnWrapsAt256", Printer::kColrprts,
                              "abcd", 0, 254, "ab", 2, 0},
                    PrintCase{"ColrprtnStopsAtTheNul", Printer::kColrprtn,
                              "abc", 5, 0, "abc", 3, 3},
                    PrintCase{"ColrprtnStopsAfterN", Printer::kColrprtn,
                              "abcdef", 3, 0, "abc", 3, 3},
                    PrintCase{"ColrprtnEmptyStringWritesNothing",
                              Printer::kColrprtn, "", 9, 4, "", 4, 0},
                    PrintCase{"ColrprtnEmptyStringWithN0WritesNothing",
                              Printer::kColrprtn, "", 0, 4, "", 4, 0},
                    PrintCase{"ColrprtnN0WritesUpToTheNul", Printer::kColrprtn,
                              "abc", 0, 0, "abc", 3, 3},
                    PrintCase{"ColrprtnN1WritesOne", Printer::kColrprtn, "abc",
                              1, 0, "a", 1, 1},
                    PrintCase{"ColrprtnNMinus1MeansAtMost65535",
                              Printer::kColrprtn, "ab", 0xFFFF, 0, "ab", 2, 2},
                    PrintCase{"ColrprtnShowsATabAsItsGlyph", Printer::kColrprtn,
                              "\t", 2, 0, "\t", 1, 1},
                    PrintCase{"EditprtnShowsATabAsABlank", Printer::kEditprtn,
                              "a\tb", 10, 0, "a b", 3, 3},
                    PrintCase{"EditprtnStopsAfterNWithATab", Printer::kEditprtn,
                              "a\tb", 2, 0, "a ", 2, 2},
                    PrintCase{"EditprtnN0WritesUpToTheNul", Printer::kEditprtn,
                              "\t\t", 0, 0, "  ", 2, 2},
                    PrintCase{"EditprtnEmptyStringWritesNothing",
                              Printer::kEditprtn, "", 3, 0, "", 0, 0},
                    PrintCase{"ColrprtbShowsNulAsAGlyph", Printer::kColrprtb,
                              "ab\0d"s, 4, 0, "ab\0d"s, 4, 0},
                    PrintCase{"ColrprtbShowsATabAsItsGlyph", Printer::kColrprtb,
                              "\tx", 2, 0, "\tx", 2, 0},
                    PrintCase{"ColrprtbReadsPastANulToN", Printer::kColrprtb,
                              "a"s, 2, 0, "a\0"s, 2, 0},
                    PrintCase{"ColrprtbN0WritesNothing", Printer::kColrprtb,
                              "abc", 0, 5, "", 5, 0},
                    PrintCase{"EditprtbShowsATabAsABlankAndNulAsAGlyph",
                              Printer::kEditprtb, "a\t\0"s, 3, 0, "a \0"s, 3,
                              0},
                    PrintCase{"EditprtbN0WritesNothing", Printer::kEditprtb,
                              "abc", 0, 5, "", 5, 0},
                    PrintCase{"EditprtbRunsPastColumn79", Printer::kEditprtb,
                              "xyz", 3, 79, "xyz", 82, 0}),
    [](const testing::TestParamInfo<PrintCase>& info) {
      // Becomes part of the test's name, so the names in the table must be unique and hold only
      // letters, digits and underscores.
      return info.param.name;
    });

// A run that passes column 255 goes on at column 0 of the same row: the
// cells it wrote beyond column 79 lie in the rows below.
TEST_F(Library, ARunPastColumn255GoesOnAtColumn0) {
  // Row 2, column 254 is cell 2 * 80 + 254 = 414, which is row 5, column 14. The third character
  // returns to column 0 of row 2 itself, so the four characters end up in two separate places.
  mark_page(0);
  set_cursor(0, 2, 254);
  colrprts("abcd", 7, 0);
  EXPECT_EQ(pcemu::cell(0, 5, 14), 0x0761);  // row 2, column 254
  EXPECT_EQ(pcemu::cell(0, 5, 15), 0x0762);  // row 2, column 255
  EXPECT_EQ(pcemu::cell(0, 2, 0), 0x0763);
  EXPECT_EQ(pcemu::cell(0, 2, 1), 0x0764);
  EXPECT_EQ(pcemu::cell(0, 2, 2), 0x5A78);
  EXPECT_EQ(pcemu::cursor(0).row, 2);
  EXPECT_EQ(pcemu::cursor(0).col, 2);
}

TEST_F(Library, NOf0Counts65536) {
  // 65536 characters with no NUL: the run ends there and gives 0, and the
  // cursor has gone round its 256 columns back to where it was.
  for (const Printer p : {Printer::kColrprtn, Printer::kEditprtn}) {
    SCOPED_TRACE(printer_name(p));
    std::vector<char> text(0x10000, '\t');
    // Two NULs, so that the text still ends in one after the first is overwritten with 'Z' below.
    text.push_back('\0');
    text.push_back('\0');
    set_cursor(0, 1, 3);
    // The count 65536 does not fit the 16-bit result and comes out as 0. The cursor moves 256
    // times round 256 columns and so ends at 3 again.
    EXPECT_EQ(run_printer(p, text.data(), 7, 0, 0), 0);
    EXPECT_EQ(pcemu::cursor(0).col, 3);
    // With one character more before the NUL, the 65537th is not written.
    text[0x10000] = 'Z';
    // Starts from column 3, where the first run left the cursor. Had the 'Z' been written too, the
    // result would be 1 and the column 4.
    EXPECT_EQ(run_printer(p, text.data(), 7, 0, 0), 0);
    EXPECT_EQ(pcemu::cursor(0).col, 3);
  }
}

TEST_F(Library, PrintersWorkOutPageAndAttributeOncePerCall) {
  // Page 2 active; after the first BIOS call a program (here, the hook)
  // switches zul_bac16 and the data area's page. The run goes on with what
  // it read at its start.
  pcemu::select_page(2);
  set_cursor(2, 4, 0);
  zul_bac16 = 1;
  // Runs after every BIOS call, so already before the printer's second one. A printer that read
  // either value again would send page 5 or attribute 13h for its second character instead of page
  // 2 and 93h.
  const auto meddle = [] {
    zul_bac16 = 0;
    pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 5);
  };
  for (const Printer p :
       {Printer::kColrprts, Printer::kColrprtb, Printer::kColrprtn,
        Printer::kEditprtb, Printer::kEditprtn}) {
    SCOPED_TRACE(printer_name(p));
    // Undoes what meddle left behind from the printer before. It has to come before the trace
    // starts, since the hook changes both values again at the first call.
    pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 2);
    zul_bac16 = 1;
    set_cursor(2, 4, 0);
    calls_.clear();
    trace(meddle);
    run_printer(p, "ab", 3, 9, 2);
    pcemu::unhook(0x10);
    // Three calls a character: 09h count 1, 03h, 02h to the next column.
    const std::vector<Call> want = {
        {0x0961, 0x0293, 1, 0},      {0x0300, 0x0200, 0, 0},
        {0x0200, 0x0200, 0, 0x0401}, {0x0962, 0x0293, 1, 0},
        {0x0300, 0x0200, 0, 0},      {0x0200, 0x0200, 0, 0x0402},
    };
    ASSERT_EQ(calls_.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(calls_[i].ax, want[i].ax) << "call " << i;
      EXPECT_EQ(calls_[i].bx, want[i].bx) << "call " << i;
      if (want[i].ax >> 8 == 0x09) {
        EXPECT_EQ(calls_[i].cx, 1) << "call " << i;
      }
      if (want[i].ax >> 8 == 0x02) {
        EXPECT_EQ(calls_[i].dx, want[i].dx) << "call " << i;
      }
    }
    EXPECT_EQ(pcemu::cell(2, 4, 0), 0x9361);
    EXPECT_EQ(pcemu::cell(2, 4, 1), 0x9362);
  }
}

TEST_F(Library, PrintersActOnTheActivePageOnly) {
  mark_page(0);
  pcemu::select_page(1);
  // The two pages get different cursor positions, so a printer that used the wrong page's cursor
  // would write to the wrong cell.
  set_cursor(0, 3, 3);
  set_cursor(1, 6, 6);
  // An n of 0 runs to the NUL, and the result is the number of characters written.
  EXPECT_EQ(colrprtn("hi", 15, 0, 0), 2);
  EXPECT_EQ(pcemu::cell(1, 6, 6), 0x0F68);
  EXPECT_EQ(pcemu::cell(1, 6, 7), 0x0F69);
  EXPECT_EQ(pcemu::cursor(1).col, 8);
  // The same position on page 0 keeps its mark and that page's cursor stays at column 3, so
  // neither the cells nor the cursor of the hidden page were touched.
  EXPECT_EQ(pcemu::cell(0, 6, 6), 0x5A78);
  EXPECT_EQ(pcemu::cursor(0).col, 3);
}

}  // namespace
