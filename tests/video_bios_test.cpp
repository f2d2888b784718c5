// The video BIOS (INT 10h) of the emulated PC, seen through its registers,
// the BIOS data area and text memory.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

using testing_support::int10;
using testing_support::Regs;
using testing_support::set_cursor;

// Linear addresses of the two text windows. They are 8000h bytes apart, which is also the size of
// text memory, so the first byte after the monochrome window is the first byte of the colour
// window.
constexpr uint32_t kColourText = 0xB8000;
constexpr uint32_t kMonoText = 0xB0000;

// Offsets are relative to segment 40h, so bda8(0x49) reads linear address 449h. These helpers read
// the raw bytes, which lets the tests check them apart from what pcemu's own accessors report.
uint8_t bda8(uint16_t off) { return pc_peekb(0x40, off); }
uint16_t bda16(uint16_t off) { return pc_peekw(0x40, off); }

// memory() points at live memory, so a test that wants to compare before and after needs a copy.
// Comparing two such copies finds a stray write anywhere in the emulated PC.
std::vector<uint8_t> memory_copy() {
  const uint8_t* m = pcemu::memory();
  return {m, m + pcemu::kMemorySize};
}

std::vector<uint8_t> text_copy(uint32_t base) {
  const uint8_t* m = pcemu::memory() + base;
  return {m, m + pcemu::kTextMemSize};
}

// Every cell gets a character and attribute of its own, none of them a
// blank, so that any cell the BIOS touches shows.
uint16_t pattern(int page, int row, int col) {
  // The attribute runs from 10h to 1Eh and the character from A to Z. For page 1, row 2, column 5
  // the attribute is 10h + 5 and the character 'A' + 12, which makes 154Dh. Neighbours in a row
  // differ in the character, and adjoining rows differ in both bytes, so a shift by one row or
  // column shows.
  return uint16_t((0x10 + (page * 3 + row) % 15) << 8 |
                  ('A' + (page + row * 3 + col) % 26));
}

// Covers the rows and columns of the geometry in force, so set_mode() and set_rows() have to come
// first. The spare bytes between a page's last row and the next page are not filled.
void fill_page(uint8_t page) {
  for (int r = 0; r < pcemu::rows(); ++r) {
    for (int c = 0; c < pcemu::columns(); ++c) {
      pcemu::set_cell(page, r, c, pattern(page, r, c));
    }
  }
}

// PowersOnInMode3 checks the machine without touching it first, so the base fixture has to hand
// each test a PC in its power-on state.
class VideoBios : public testing_support::EmulatedPc {};

// ---- Modes and the BIOS data area ------------------------------------

struct ModeCase {
  uint8_t mode;
  uint16_t columns;
  uint16_t page_size;
  uint32_t text;
};

// Modes 0 to 3 stand at the index of their number, which PowersOnInMode3 relies on with kModes[3];
// mode 7 is at index 4. The page sizes are a screen rounded up: 40 * 25 * 2 is 7D0h and becomes
// 800h, and 80 * 25 * 2 is FA0h and becomes 1000h.
constexpr ModeCase kModes[] = {
    {0, 40, 0x0800, kColourText}, {1, 40, 0x0800, kColourText},
    {2, 80, 0x1000, kColourText}, {3, 80, 0x1000, kColourText},
    {7, 80, 0x1000, kMonoText},
};

// Checks the raw data area and pcemu's accessors side by side, so the two cannot drift apart
// unseen. Bytes 50h to 5Fh are eight cursor words, one for each page, with the column in the low
// byte and the row in the high byte. Byte 84h holds the last row's number, hence 24 for 25 rows.
void expect_fresh_mode(const ModeCase& m) {
  EXPECT_EQ(bda8(0x49), m.mode);
  EXPECT_EQ(bda16(0x4A), m.columns);
  EXPECT_EQ(bda16(0x4C), m.page_size);
  EXPECT_EQ(bda16(0x4E), 0);
  for (uint16_t off = 0x50; off < 0x60; ++off) {
    EXPECT_EQ(bda8(off), 0) << "cursor byte " << std::hex << off;
  }
  EXPECT_EQ(bda16(0x60), 0x0607);
  EXPECT_EQ(bda8(pc::bda::kActivePage), 0);
  EXPECT_EQ(bda8(0x84), 24);
  EXPECT_EQ(bda16(0x85), 16);
  EXPECT_EQ(pcemu::video_mode(), m.mode);
  EXPECT_EQ(pcemu::columns(), m.columns);
  EXPECT_EQ(pcemu::rows(), 25);
  EXPECT_EQ(pcemu::active_page(), 0);
  // The cells are counted so that a screen left uncleared gives one failure and not thousands. The
  // loop spans the whole window of the mode, pages out of sight and spare bytes included.
  int not_blank = 0;
  for (uint32_t off = 0; off < pcemu::kTextMemSize; off += 2) {
    if (pcemu::peekw(m.text + off) != 0x0720) ++not_blank;
  }
  EXPECT_EQ(not_blank, 0) << "cells of text memory not 0720h";
}

// Leaves nothing as a mode set would: rows, page, cursors, both screens.
void disturb() {
  // Every value set here differs from what expect_fresh_mode() wants: page p gets its cursor at
  // row p + 1, column p + 2, so even page 0 is away from home. Both windows are filled because the
  // mode set that follows may use either one.
  pcemu::set_rows(50);
  for (uint8_t p = 0; p < 8; ++p) set_cursor(p, uint8_t(p + 1), uint8_t(p + 2));
  pcemu::select_page(3);
  pcemu::pokew(pcemu::linear(0x40, 0x60), 0x2000);
  for (uint32_t off = 0; off < pcemu::kTextMemSize; ++off) {
    pcemu::pokeb(kColourText + off, 0x41);
    pcemu::pokeb(kMonoText + off, 0x41);
  }
}

TEST_F(VideoBios, PowersOnInMode3) { expect_fresh_mode(kModes[3]); }

TEST_F(VideoBios, ModeSetsResetTheDataAreaAndBlankTheScreen) {
  for (const ModeCase& m : kModes) {
    SCOPED_TRACE("mode " + std::to_string(m.mode));
    // disturb() runs before each of the two ways to set a mode. Without the second call,
    // set_mode() could do nothing and still pass on what INT 10h had left.
    disturb();
    int10({.ax = m.mode});
    expect_fresh_mode(m);
    disturb();
    EXPECT_TRUE(pcemu::set_mode(m.mode));
    expect_fresh_mode(m);
  }
}

TEST_F(VideoBios, ModeSetWithBit7KeepsTextMemory) {
  pcemu::set_cell(0, 3, 4, 0x1E41);
  set_cursor(0, 3, 4);
  // 81h is mode 1 with bit 7 set. The data area is reset as usual, cursor included, and only the
  // clearing of text memory is left out.
  int10({.ax = 0x0081});
  EXPECT_EQ(pcemu::video_mode(), 1);
  EXPECT_EQ(pcemu::columns(), 40);
  EXPECT_EQ(pcemu::cursor(0).row, 0);
  // Read by address, because the cell was written with 80 columns and the mode now has 40. Its
  // offset is still (3 * 80 + 4) * 2 = 1E8h, while pcemu::cell() would now work out another.
  EXPECT_EQ(pcemu::peekw(kColourText + (3 * 80 + 4) * 2), 0x1E41);
}

TEST_F(VideoBios, OtherModesChangeNothing) {
  pcemu::set_cell(0, 0, 0, 0x1E41);
  const std::vector<uint8_t> before = memory_copy();
  for (uint8_t mode : {4, 5, 6, 8, 0x0D, 0x12, 0x13, 0x7F, 0xFF}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    EXPECT_FALSE(pcemu::set_mode(mode));
    int10({.ax = mode});
    // EXPECT_TRUE with == is used for whole-memory copies so that a failure does not print both of
    // them byte by byte.
    EXPECT_TRUE(memory_copy() == before);
  }
}

struct RowsCase {
  uint8_t mode;
  int rows;
  uint16_t page_size;
  uint16_t char_height;
};

TEST_F(VideoBios, RowCountsSetLastRowPageSizeAndFont) {
  // With 43 or 50 rows a page is its rows plus 100h: 50 * 160 + 100h is 2040h, and 43 * 160 + 100h
  // is 1BE0h. Going back to 25 rows gives the size that a mode set gives, 1000h or 800h, and not
  // 25 * 160 + 100h.
  const RowsCase cases[] = {
      {3, 50, 50 * 160 + 0x100, 8}, {3, 43, 43 * 160 + 0x100, 8},
      {3, 25, 0x1000, 16},          {1, 50, 50 * 80 + 0x100, 8},
      {1, 25, 0x0800, 16},          {7, 43, 43 * 160 + 0x100, 8},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " +
                 std::to_string(c.rows) + " rows");
    pcemu::set_mode(c.mode);
    pcemu::set_cell(0, 10, 10, 0x1E41);
    set_cursor(0, 10, 11);
    if (c.rows == 25) pcemu::set_rows(50);  // 25 must put it back
    EXPECT_TRUE(pcemu::set_rows(c.rows));
    EXPECT_EQ(bda8(0x84), c.rows - 1);
    EXPECT_EQ(pcemu::rows(), c.rows);
    EXPECT_EQ(bda16(0x4C), c.page_size);
    EXPECT_EQ(bda16(0x85), c.char_height);
    EXPECT_EQ(bda8(0x49), c.mode);
    // A font load keeps the screen and the cursors.
    EXPECT_EQ(pcemu::cell(0, 10, 10), 0x1E41);
    EXPECT_EQ(pcemu::cursor(0).col, 11);
  }
}

TEST_F(VideoBios, OtherRowCountsAreRefused) {
  const std::vector<uint8_t> before = memory_copy();
  // The direct neighbours of 25 and 50 catch a range check where a match is wanted, and the
  // extremes of int catch arithmetic done on the value before it is checked.
  for (int rows : {0, 1, 24, 26, 49, 51, -25, INT_MIN, INT_MAX}) {
    EXPECT_FALSE(pcemu::set_rows(rows)) << rows;
  }
  EXPECT_TRUE(memory_copy() == before);
}

// ---- Pages and mode query ----------------------------------------------

struct PageCase {
  uint8_t mode;
  int rows;
  uint8_t page;
  uint16_t start;
};

TEST_F(VideoBios, SelectingAPageSetsItsStart) {
  // The start is the page number times the page size in force: page 5 of mode 1 starts at 5 * 800h
  // = 2800h, and page 3 with 50 rows at 3 * 2040h = 60C0h.
  const PageCase cases[] = {
      {3, 25, 2, 0x2000}, {3, 25, 7, 0x7000},     {1, 25, 5, 0x2800},
      {7, 25, 1, 0x1000}, {3, 50, 3, 3 * 0x2040}, {3, 25, 0, 0},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    pcemu::set_mode(c.mode);
    pcemu::set_rows(c.rows);
    const pcregs r = int10({.ax = uint16_t(0x0500 | c.page)});
    EXPECT_EQ(bda8(pc::bda::kActivePage), c.page);
    EXPECT_EQ(bda16(0x4E), c.start);
    EXPECT_EQ(r.ax, 0x0500 | c.page);
    EXPECT_EQ(pcemu::active_page(), c.page);
  }
  // A change of rows moves the active page's start with the page size.
  pcemu::set_mode(3);
  pcemu::select_page(2);
  pcemu::set_rows(50);
  EXPECT_EQ(bda16(0x4E), 2 * 0x2040);
}

TEST_F(VideoBios, Function0FReportsModeColumnsAndActivePage) {
  struct {
    uint8_t mode, page;
    // The columns in AH and the mode in AL: 80 is 50h, so mode 3 gives 5003h, and 40 is 28h, so
    // mode 1 gives 2801h.
    uint16_t ax;
  } cases[] = {{3, 0, 0x5003},
               {1, 7, 0x2801},
               {0, 2, 0x2800},
               {2, 0, 0x5002},
               {7, 4, 0x5007}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    pcemu::set_mode(c.mode);
    pcemu::select_page(c.page);
    // BL goes in as ABh and must come back, since only BH receives the page: for page 7, BX
    // returns as 07ABh. CX and DX hold marks that have to survive too.
    const pcregs r =
        int10({.ax = 0x0F00, .bx = 0x00AB, .cx = 0x1111, .dx = 0x2222});
    EXPECT_EQ(r.ax, c.ax);
    EXPECT_EQ(r.bx, c.page << 8 | 0xAB);
    EXPECT_EQ(r.cx, 0x1111);
    EXPECT_EQ(r.dx, 0x2222);
  }
  // The page comes from the data area, whoever wrote it there.
  pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 6);
  EXPECT_EQ(int10({.ax = 0x0F00}).bx >> 8, 6);
}

// ---- Cursor -------------------------------------------------------------

TEST_F(VideoBios, CursorIsStoredWithoutRangeCheck) {
  struct {
    uint8_t page, row, col;
  } cases[] = {{0, 0, 0},     {0, 5, 10},    {3, 24, 79},
               {7, 200, 250}, {1, 255, 255}, {2, 25, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page) + " at " +
                 std::to_string(c.row) + "," + std::to_string(c.col));
    // Puts the other pages' cursors back at 0. Without it the last loop would find the cursors set
    // by earlier cases.
    pcemu::reset();
    set_cursor(c.page, c.row, c.col);
    // Each page has two bytes from 50h on, column first: for page 3 at row 24, column 79, byte 56h
    // holds 79 and byte 57h holds 24. Function 03h returns them as one word, with the row in DH.
    EXPECT_EQ(bda8(uint16_t(0x50 + 2 * c.page)), c.col);
    EXPECT_EQ(bda8(uint16_t(0x51 + 2 * c.page)), c.row);
    const pcregs r = int10({.ax = 0x03AB, .bx = uint16_t(c.page << 8 | 0xCD)});
    EXPECT_EQ(r.dx, c.row << 8 | c.col);
    EXPECT_EQ(r.cx, 0x0607);
    EXPECT_EQ(r.ax, 0x03AB);
    EXPECT_EQ(r.bx, c.page << 8 | 0xCD);
    EXPECT_EQ(pcemu::cursor(c.page).row, c.row);
    EXPECT_EQ(pcemu::cursor(c.page).col, c.col);
    for (uint8_t other = 0; other < 8; ++other) {
      if (other != c.page) {
        EXPECT_EQ(bda16(uint16_t(0x50 + 2 * other)), 0);
      }
    }
  }
}

TEST_F(VideoBios, Function03ReportsTheShapeInTheDataArea) {
  // A value other than the default 0607h, so a function that answered with a constant would be
  // caught.
  pcemu::pokew(pcemu::linear(0x40, 0x60), 0x2000);
  EXPECT_EQ(int10({.ax = 0x0300}).cx, 0x2000);
}

// ---- Registers ------------------------------------------------------------

TEST_F(VideoBios, RegistersThatReturnNothingStayAsTheyWere) {
  // Bits that name the registers a function may change. BL has no bit, because it is expected back
  // unchanged from every function in the table.
  enum : unsigned { kAx = 1, kCx = 2, kDx = 4, kBh = 8 };
  struct {
    uint16_t ax;
    unsigned outputs;
  } cases[] = {
      {0x0003, 0},         {0x0083, 0}, {0x0200, 0}, {0x0300, kCx | kDx},
      {0x0501, 0},         {0x0601, 0}, {0x0701, 0}, {0x0800, kAx},
      {0x0941, 0},         {0x0A41, 0}, {0x0E41, 0}, {0x0E0D, 0},
      {0x0F00, kAx | kBh}, {0x0100, 0}, {0x4242, 0}, {0xFF00, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("AX " + std::to_string(c.ax));
    pcemu::reset();
    pcemu::select_page(1);
    const Regs in{.ax = c.ax, .bx = 0x0007, .cx = 0x0102, .dx = 0x0304};
    const pcregs r = int10(in);
    const auto kept = [&](unsigned reg) { return (c.outputs & reg) == 0; };
    // Reads as "if the function does not return AX, then AX is as it went in". A register listed
    // as an output is not checked here; the tests of the single functions do that.
    EXPECT_TRUE(!kept(kAx) || r.ax == in.ax) << r.ax;
    EXPECT_TRUE(!kept(kBh) || r.bx >> 8 == in.bx >> 8) << r.bx;
    EXPECT_EQ(r.bx & 0xFF, in.bx & 0xFF);
    EXPECT_TRUE(!kept(kCx) || r.cx == in.cx) << r.cx;
    EXPECT_TRUE(!kept(kDx) || r.dx == in.dx) << r.dx;
    // in does not set these registers or the carry flag, so the values come from int10() itself
    // and must be changed here if they change there.
    EXPECT_EQ(r.si, 0x5151);
    EXPECT_EQ(r.di, 0xD1D1);
    EXPECT_EQ(r.ds, 0x1357);
    EXPECT_EQ(r.es, 0x2468);
    EXPECT_EQ(r.carry, 1);
  }
}

TEST_F(VideoBios, UnknownFunctionsChangeNothing) {
  const std::vector<uint8_t> before = memory_copy();
  for (uint16_t ah : {0x04, 0x0B, 0x10, 0x13, 0x4F, 0xFF}) {
    // AL is 12h, which under function 11h loads the 8x8 font. A call sent to the wrong function
    // would therefore change the row count and show in the copy.
    int10({.ax = uint16_t(ah << 8 | 0x12),
           .bx = 0x0107,
           .cx = 0x0A0A,
           .dx = 0x0505});
  }
  EXPECT_TRUE(memory_copy() == before);
}

// ---- Function 06h and 07h: scroll window -------------------------------

struct WindowCase {
  const char* name;
  int rows;
  // The halves of CX, DX and AX as the call takes them: top row and left column, bottom row and
  // right column, and the number of lines. A count of 0 blanks the whole window, and so does one
  // at least as large as the window's height.
  uint8_t ch, cl, dh, dl, al;
  int top, left, bottom, right;  // what is blanked; top -1: nothing
};

TEST_F(VideoBios, ScrollClipsTheWindowToTheScreenAndAnEmptyOneBlanksNothing) {
  const WindowCase cases[] = {
      {"whole screen", 25, 0, 0, 24, 79, 0, 0, 0, 24, 79},
      {"top row below bottom row", 25, 5, 0, 4, 79, 0, -1, 0, 0, 0},
      {"left column right of right", 25, 0, 10, 24, 9, 0, -1, 0, 0, 0},
      {"clipped to last row and column", 25, 20, 70, 255, 255, 0, 20, 70, 24,
       79},
      {"starts below the last row", 25, 30, 0, 40, 79, 0, -1, 0, 0, 0},
      {"starts right of the last column", 25, 0, 90, 24, 100, 0, -1, 0, 0, 0},
      {"more lines than the window has", 25, 2, 3, 4, 5, 10, 2, 3, 4, 5},
      {"as many lines as the window has", 25, 2, 3, 4, 5, 3, 2, 3, 4, 5},
      {"one cell", 25, 7, 7, 7, 7, 1, 7, 7, 7, 7},
      {"clipped to 50 rows", 50, 0, 0, 255, 79, 0, 0, 0, 49, 79},
  };
  for (const WindowCase& w : cases) {
    SCOPED_TRACE(w.name);
    pcemu::reset();
    // The rows are set before the pages are filled, because fill_page() covers only the rows in
    // force, and a change of rows also moves the start of page 1.
    pcemu::set_rows(w.rows);
    fill_page(0);
    fill_page(1);
    int10({.ax = uint16_t(0x0600 | w.al),
           .bx = 0x4E00,
           .cx = uint16_t(w.ch << 8 | w.cl),
           .dx = uint16_t(w.dh << 8 | w.dl)});
    int wrong = 0;
    for (int r = 0; r < w.rows; ++r) {
      for (int c = 0; c < 80; ++c) {
        // The expected screen is built from the pattern: inside the clipped window a space with
        // the attribute passed in BH, 4E20h, and elsewhere the cell as it was. With top at -1 no
        // cell counts as blank. Page 1 has to stay whole in each case.
        const bool blank = w.top >= 0 && r >= w.top && r <= w.bottom &&
                           c >= w.left && c <= w.right;
        const uint16_t want = blank ? 0x4E20 : pattern(0, r, c);
        if (pcemu::cell(0, r, c) != want) ++wrong;
        if (pcemu::cell(1, r, c) != pattern(1, r, c)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(VideoBios, ScrollMovesTheWindowsRows) {
  // Window rows 2-6, columns 1-3, by two lines; -1 marks a blanked row.
  struct {
    uint16_t ah;
    // The row that each window row's text comes from. Function 06h moves up by two, so row 2 gets
    // row 4 and rows 5 and 6 are blanked; function 07h moves down, so row 4 gets row 2 and rows 2
    // and 3 are blanked.
    int source[5];
  } cases[] = {{0x06, {4, 5, 6, -1, -1}}, {0x07, {-1, -1, 2, 3, 4}}};
  for (const auto& s : cases) {
    SCOPED_TRACE("function " + std::to_string(s.ah));
    pcemu::reset();
    fill_page(0);
    int10({.ax = uint16_t(s.ah << 8 | 2),
           .bx = 0x1700,
           .cx = 0x0201,
           .dx = 0x0603});
    for (int r = 0; r < 25; ++r) {
      for (int c = 0; c < 80; ++c) {
        uint16_t want = pattern(0, r, c);
        // Rows 2 to 6 outside columns 1 to 3 have to keep their text, which shows a scroll that
        // moves whole rows instead of the window.
        if (r >= 2 && r <= 6 && c >= 1 && c <= 3) {
          const int src = s.source[r - 2];
          want = src < 0 ? 0x1720 : pattern(0, src, c);
        }
        ASSERT_EQ(pcemu::cell(0, r, c), want) << "row " << r << " col " << c;
      }
    }
  }
}

TEST_F(VideoBios, ScrollActsOnTheActivePage) {
  fill_page(0);
  fill_page(1);
  pcemu::select_page(1);
  // CX is left at 0, the top left corner, and DX 184Fh is row 24, column 79, so the window is the
  // whole screen. The call names no page.
  int10({.ax = 0x0600, .bx = 0x0700, .dx = 0x184F});
  EXPECT_EQ(pcemu::cell(1, 0, 0), 0x0720);
  EXPECT_EQ(pcemu::cell(1, 24, 79), 0x0720);
  EXPECT_EQ(pcemu::cell(0, 0, 0), pattern(0, 0, 0));
  EXPECT_EQ(pcemu::cell(0, 24, 79), pattern(0, 24, 79));
  // The active page is what the data area says.
  pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 0);
  int10({.ax = 0x0600, .bx = 0x0700, .dx = 0x184F});
  EXPECT_EQ(pcemu::cell(0, 12, 40), 0x0720);
}

// ---- Function 08h, 09h and 0Ah: cells at the cursor --------------------

TEST_F(VideoBios, Function08ReadsTheCellAtThePagesCursor) {
  pcemu::set_cell(2, 4, 6, 0x9F41);
  set_cursor(2, 4, 6);
  const pcregs r = int10({.ax = 0x0800, .bx = 0x0200});
  EXPECT_EQ(r.ax, 0x9F41);
  EXPECT_EQ(r.bx, 0x0200);
  // Not the active page's cell, nor what lies at page 2's start.
  pcemu::set_cell(0, 4, 6, 0x1E42);
  EXPECT_EQ(int10({.ax = 0x0800, .bx = 0x0200}).ax, 0x9F41);
  // With BH at 0 the same call reads page 0, whose cursor is still at home on a blank, and not the
  // 1E42h stored at row 4, column 6.
  EXPECT_EQ(int10({.ax = 0x0800}).ax, 0x0720);
}

struct Cell {
  uint8_t page;
  // These may lie past the visible screen: row 25 of a page addresses the spare bytes after its
  // last row, by the same arithmetic as for any other row.
  int row, col;
};

struct RunCase {
  const char* name;
  Cell cursor;
  uint16_t count;
  // Samples and not full lists: a run of three from column 10 names only columns 10 and 12 as
  // written. The cells under kept are those just outside the run, where one cell too many would
  // land.
  std::vector<Cell> written, kept;
};

TEST_F(VideoBios, WritesRunOnLinearlyThroughMemory) {
  // The offset is worked out without regard to the row's end: row 3, column 100 is cell 3 * 80 +
  // 100 = 340, which is row 4, column 20. Row 25, column 47 is at (25 * 80 + 47) * 2 = FFEh, the
  // last cell before page 1, so a run of two crosses into it.
  const RunCase cases[] = {
      {"within a row",
       {0, 3, 10},
       3,
       {{0, 3, 10}, {0, 3, 12}},
       {{0, 3, 9}, {0, 3, 13}}},
      {"into the next row",
       {0, 0, 78},
       5,
       {{0, 0, 78}, {0, 0, 79}, {0, 1, 0}, {0, 1, 2}},
       {{0, 0, 77}, {0, 1, 3}}},
      // A page of 1000h bytes ends 60h bytes after its last row.
      {"past the last row",
       {0, 24, 79},
       2,
       {{0, 24, 79}, {0, 25, 0}},
       {{1, 0, 0}}},
      {"into the next page",
       {0, 25, 47},
       2,
       {{0, 25, 47}, {1, 0, 0}},
       {{1, 0, 1}}},
      {"from beyond the row's end",
       {0, 3, 100},
       1,
       {{0, 4, 20}},
       {{0, 3, 79}, {0, 4, 21}}},
      {"on a page that is not active", {5, 2, 2}, 1, {{5, 2, 2}}, {{0, 2, 2}}},
      // 7000h + 255 * 160 + 255 * 2 is 1115Eh: 115Eh, row 2 col 15 of page 1.
      {"offset wraps at 16 bits",
       {7, 255, 255},
       1,
       {{1, 2, 15}},
       {{1, 2, 14}, {1, 2, 16}}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint16_t ah : {0x09, 0x0A}) {
      pcemu::reset();
      for (uint8_t p = 0; p < 8; ++p) fill_page(p);
      set_cursor(c.cursor.page, uint8_t(c.cursor.row), uint8_t(c.cursor.col));
      // Function 0Ah writes characters only, so the attributes have to be noted before the call.
      // They cannot be taken from pattern(), because fill_page() leaves out the cells of row 25.
      std::vector<uint16_t> attrs;
      for (const Cell& w : c.written) {
        attrs.push_back(pcemu::cell(w.page, w.row, w.col) & 0xFF00);
      }
      int10({.ax = uint16_t(ah << 8 | 0x01),
             .bx = uint16_t(c.cursor.page << 8 | 0x5C),
             .cx = c.count});
      for (size_t i = 0; i < c.written.size(); ++i) {
        const Cell& w = c.written[i];
        const uint16_t attr = ah == 0x09 ? 0x5C00 : attrs[i];
        EXPECT_EQ(pcemu::cell(w.page, w.row, w.col), attr | 0x01)
            << "function " << ah << ", page " << int(w.page) << " row " << w.row
            << " col " << w.col;
      }
      for (const Cell& k : c.kept) {
        EXPECT_EQ(pcemu::cell(k.page, k.row, k.col),
                  pattern(k.page, k.row, k.col))
            << "function " << ah << ", page " << int(k.page) << " row " << k.row
            << " col " << k.col;
      }
      EXPECT_EQ(pcemu::cursor(c.cursor.page).row, c.cursor.row);
      EXPECT_EQ(pcemu::cursor(c.cursor.page).col, c.cursor.col);
    }
  }
}

TEST_F(VideoBios, WritesBeyondTextMemoryAreDropped) {
  // The last cell of text memory (7FFEh) is page 7, row 25, column 47;
  // the memory after it and the other adapter's stay as they were.
  for (const uint8_t mode : {3, 7}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    pcemu::reset();
    pcemu::set_mode(mode);
    const uint32_t text = mode == 7 ? kMonoText : kColourText;
    const uint32_t other = mode == 7 ? kColourText : kMonoText;
    // Marks the 64 bytes after the window. In mode 7 these are the first bytes of the colour
    // window, so a run that went on past the end would be seen there. The marks are set before the
    // first copy is taken and are thus part of both copies.
    for (uint32_t a = text + pcemu::kTextMemSize;
         a < text + pcemu::kTextMemSize + 64; ++a) {
      pcemu::pokeb(a, 0x5A);
    }
    set_cursor(7, 25, 47);
    const std::vector<uint8_t> before = memory_copy();
    int10({.ax = 0x0941, .bx = 0x071E, .cx = 10});
    EXPECT_EQ(pcemu::cell(7, 25, 47), 0x1E41);
    std::vector<uint8_t> after = memory_copy();
    // Of the ten cells asked for, only the first fits. Its two bytes are put back in the copy, so
    // the rest can be compared with the memory before the call.
    after[text + 0x7FFE] = before[text + 0x7FFE];
    after[text + 0x7FFF] = before[text + 0x7FFF];
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(after[text + pcemu::kTextMemSize + i], 0x5A);
    }
    EXPECT_TRUE(
        0 == std::memcmp(&after[other], &before[other], pcemu::kTextMemSize));
    EXPECT_TRUE(after == before);
  }
}

TEST_F(VideoBios, TheLargestCountFillsTextMemoryAndNothingElse) {
  const std::vector<uint8_t> before = memory_copy();
  // FFFFh cells are 131070 bytes, almost two rounds of a 16-bit offset. Each round passes over
  // text memory once and drops what falls from 8000h up, so the window is filled and the memory
  // beyond it stays as it was.
  int10({.ax = 0x09B0, .bx = 0x001F, .cx = 0xFFFF});
  std::vector<uint8_t> after = memory_copy();
  int other = 0;
  for (uint32_t off = 0; off < pcemu::kTextMemSize; off += 2) {
    if (pcemu::peekw(kColourText + off) != 0x1FB0) ++other;
  }
  EXPECT_EQ(other, 0);
  std::memcpy(&after[kColourText], &before[kColourText], pcemu::kTextMemSize);
  EXPECT_TRUE(after == before);
  EXPECT_EQ(pcemu::cursor(0).row, 0);
  EXPECT_EQ(pcemu::cursor(0).col, 0);
}

TEST_F(VideoBios, CountZeroWritesNothing) {
  fill_page(0);
  set_cursor(0, 5, 5);
  const std::vector<uint8_t> before = memory_copy();
  // A count of 0 means no cell. A loop that counted CX down before testing it would go round 65536
  // times and fill the screen.
  int10({.ax = 0x0941, .bx = 0x001E, .cx = 0});
  int10({.ax = 0x0A41, .cx = 0});
  EXPECT_TRUE(memory_copy() == before);
}

// ---- Function 0Eh: teletype --------------------------------------------

struct TtyCase {
  const char* name;
  uint8_t row, col, ch;
  uint8_t end_row, end_col;
};

TEST_F(VideoBios, TeletypeMovesTheCursor) {
  // Rows below the last one step on without a scroll: from row 30 a line feed goes to row 31, and
  // from row 255 the byte wraps to row 0. The check against want would show any row that moved.
  const TtyCase cases[] = {
      {"carriage return", 5, 10, 0x0D, 5, 0},
      {"line feed", 5, 10, 0x0A, 6, 10},
      {"backspace", 5, 10, 0x08, 5, 9},
      {"backspace at column 0", 5, 0, 0x08, 5, 0},
      {"character", 5, 10, 'A', 5, 11},
      {"character in the last column", 5, 79, 'A', 6, 0},
      {"line feed below the last row", 30, 5, 0x0A, 31, 5},
      {"wrap below the last row", 30, 79, 'A', 31, 0},
      {"line feed on row 255", 255, 3, 0x0A, 0, 3},
      // Only the step onto the column count wraps, as the BIOS compares.
      {"character beyond the row's end", 5, 100, 'A', 5, 101},
      {"character at column 255", 5, 255, 'A', 5, 0},
  };
  for (const TtyCase& c : cases) {
    SCOPED_TRACE(c.name);
    pcemu::reset();
    // Two pages are filled because a character can land beyond page 0: row 30, column 79 is offset
    // 135Eh, which is row 5, column 31 of page 1.
    for (uint8_t p = 0; p < 2; ++p) fill_page(p);
    set_cursor(0, c.row, c.col);
    std::vector<uint8_t> want = text_copy(kColourText);
    const bool prints = c.ch >= 0x20;
    // The character lands at the cursor, keeping the cell's attribute;
    // nothing else changes.
    const int32_t at = (c.row * 80 + c.col) * 2;
    if (prints && at < int32_t(pcemu::kTextMemSize)) want[size_t(at)] = c.ch;
    // BH names page 3, yet the cursor and the cell of page 0, the active one, are the ones that
    // have to change.
    int10({.ax = uint16_t(0x0E00 | c.ch), .bx = 0x0312});
    EXPECT_EQ(pcemu::cursor(0).row, c.end_row);
    EXPECT_EQ(pcemu::cursor(0).col, c.end_col);
    EXPECT_TRUE(text_copy(kColourText) == want);
    EXPECT_EQ(pcemu::cursor(3).row, 0) << "BH names no page in text modes";
  }
}

TEST_F(VideoBios, TeletypeScrollsPastTheLastRow) {
  struct {
    const char* name;
    int rows;
    uint8_t col, ch;
    uint8_t end_col;
    uint16_t fill;  // the attribute of the new line
  } cases[] = {
      {"line feed", 25, 10, 0x0A, 10, 0x5C00},
      {"wrap", 25, 79, 'A', 0, 0x1100},
      {"line feed on 50 rows", 50, 10, 0x0A, 10, 0x5C00},
      {"wrap on 43 rows", 43, 79, 'A', 0, 0x1100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pcemu::reset();
    pcemu::set_rows(c.rows);
    fill_page(0);
    fill_page(1);
    const int last = c.rows - 1;
    // The new line takes the attribute of the cell where the cursor then
    // stands on the last row, read before the scroll: the same column for
    // a line feed, column 0 for a wrap (the cursor is put there first).
    pcemu::set_cell(0, last, c.col, 0x5C00 | 'x');
    pcemu::set_cell(0, last, 0, 0x1100 | 'y');
    set_cursor(0, uint8_t(last), c.col);
    int10({.ax = uint16_t(0x0E00 | c.ch)});
    EXPECT_EQ(pcemu::cursor(0).row, last);
    EXPECT_EQ(pcemu::cursor(0).col, c.end_col);
    // Stops before row last - 1, because that row receives the last row with its two marked cells.
    // Those are checked on their own below.
    for (int r = 0; r < last - 1; ++r) {
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(pcemu::cell(0, r, col), pattern(0, r + 1, col))
            << "row " << r << " col " << col;
      }
    }
    EXPECT_EQ(pcemu::cell(0, last - 1, 0), 0x1100 | 'y');
    // For a wrap, the 'A' is first written over the 'x' in column 79, keeping attribute 5Ch, and
    // then moves up with its row. For a line feed the 'x' itself moves up.
    EXPECT_EQ(pcemu::cell(0, last - 1, c.col),
              0x5C00 | (c.ch == 'A' ? 'A' : 'x'));
    for (int col = 0; col < 80; ++col) {
      ASSERT_EQ(pcemu::cell(0, last, col), c.fill | 0x20) << "col " << col;
    }
    EXPECT_EQ(pcemu::cell(1, 0, 0), pattern(1, 0, 0));
  }
}

TEST_F(VideoBios, TeletypeWritesOnTheActivePage) {
  fill_page(0);
  pcemu::select_page(1);
  set_cursor(1, 2, 3);
  int10({.ax = 0x0E41, .bx = 0x0000});
  // Page 1 was not filled, so its cell still had the blank's attribute 07h, and the character
  // keeps it. BH is 0 here and must not send the character to page 0.
  EXPECT_EQ(pcemu::cell(1, 2, 3), 0x0741);
  EXPECT_EQ(pcemu::cursor(1).col, 4);
  EXPECT_EQ(pcemu::cell(0, 2, 3), pattern(0, 2, 3));
  EXPECT_EQ(pcemu::cursor(0).col, 0);
}

// The bell holds its tone on the host's own clock: a tick clock that
// stands still (as a test may inject) neither hangs nor shortens it.
TEST_F(VideoBios, TeletypeBellSoundsTheSpeakerThroughItsPorts) {
  pcemu::set_clock([] { return uint64_t{0}; });
  fill_page(0);
  set_cursor(0, 5, 10);
  // Written before the log is cleared, so this access is not among the six counted below. Bits 0
  // and 1 are clear in 4Ch, which makes the bell's own change to them visible.
  pc_outb(pc::port::kSystemControl, 0x4C);  // bits the bell must keep
  pcemu::clear_port_log();
  const std::vector<uint8_t> before = memory_copy();
  const auto start = std::chrono::steady_clock::now();
  int10({.ax = 0x0E07, .bx = 0x0312});
  const auto held = std::chrono::steady_clock::now() - start;
  // Puts the clock back before the first assertion that can leave the test early; otherwise a
  // failure would hand the stopped clock on.
  pcemu::set_clock({});

  const std::vector<pcemu::PortAccess>& log = pcemu::port_log();
  // ASSERT, because log[3] is read next and the loop below indexes the log by the length of want.
  ASSERT_EQ(log.size(), 6u);
  // The value that the bell read from port 61h. Its two writes are judged against this value, so
  // other bits of the port may read back differently from what was written.
  const uint8_t was = log[3].value;
  const std::vector<pcemu::PortAccess> want = {
      {0x43, 0xB6, true},
      {0x42, 0x28, true},  // divisor 0528h, low byte first
      {0x42, 0x05, true},
      {0x61, was, false},
      {0x61, uint8_t(was | 0x03), true},  // gate and speaker on
      {0x61, uint8_t(was & ~0x03), true},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(log[i], want[i])
        << "first differing port access: " << i << ", port " << std::hex
        << log[i].port << " value " << int(log[i].value);
  }
  EXPECT_GE(held, std::chrono::milliseconds(300));
  EXPECT_EQ(pcemu::cursor(0).row, 5);
  EXPECT_EQ(pcemu::cursor(0).col, 10);
  EXPECT_TRUE(memory_copy() == before) << "the bell writes nothing";
}

struct TtyGeometryCase {
  const char* name;
  uint8_t mode;
  int rows;
  uint8_t page, row, col, ch;
  uint8_t end_row, end_col;
  // Whether the step leaves the last row. Row 24 of 43 must not scroll, which would catch a BIOS
  // that takes 25 rows for granted.
  bool scrolls;
};

TEST_F(VideoBios, TeletypeWrapsAndScrollsInEveryTextGeometry) {
  const TtyGeometryCase cases[] = {
      {"40 columns, wrap", 1, 25, 0, 3, 39, 'A', 4, 0, false},
      {"40 columns, last page, wrap on the last row", 0, 25, 7, 24, 39, 'A', 24,
       0, true},
      {"40 columns, line feed on the last row", 1, 25, 2, 24, 5, 0x0A, 24, 5,
       true},
      {"monochrome, wrap on the last row", 7, 25, 0, 24, 79, 'A', 24, 0, true},
      {"monochrome, backspace", 7, 25, 1, 9, 9, 0x08, 9, 8, false},
      {"43 rows, line feed on row 24", 3, 43, 0, 24, 0, 0x0A, 25, 0, false},
      {"43 rows, wrap on the last row", 3, 43, 1, 42, 79, 'A', 42, 0, true},
      {"50 rows, last page, line feed on the last row", 3, 50, 2, 49, 7, 0x0A,
       49, 7, true},
      {"50 rows, carriage return", 2, 50, 0, 49, 7, 0x0D, 49, 0, false},
  };
  for (const TtyGeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    pcemu::reset();
    pcemu::set_mode(c.mode);
    pcemu::set_rows(c.rows);
    fill_page(c.page);
    if (c.page > 0) fill_page(uint8_t(c.page - 1));
    pcemu::select_page(c.page);
    set_cursor(c.page, c.row, c.col);
    const int cols = pcemu::columns(), last = c.rows - 1;
    // Read before the call, since the scroll moves the row away. The column is where the cursor
    // stands at the scroll: its own for a line feed and 0 for a wrap. The value is used only in
    // the cases that scroll.
    const uint16_t fill_attr =
        pcemu::cell(c.page, last, c.ch == 0x0A ? c.col : 0) & 0xFF00;
    int10({.ax = uint16_t(0x0E00 | c.ch)});
    EXPECT_EQ(pcemu::cursor(c.page).row, c.end_row);
    EXPECT_EQ(pcemu::cursor(c.page).col, c.end_col);
    for (int r = 0; r < c.rows; ++r) {
      for (int col = 0; col < cols; ++col) {
        uint16_t want = pattern(c.page, r, col);
        if (c.ch >= 0x20 && r == c.row && col == c.col) {
          want = uint16_t((want & 0xFF00) | c.ch);
        }
        // After a scroll each row shows the pattern of the row below it, and a printed character
        // has moved up with its row: the 'A' put at row 24, column 39 is looked for at row 23. The
        // last row is blank in the attribute read above.
        if (c.scrolls) {
          want = r == last ? uint16_t(fill_attr | 0x20)
                           : pattern(c.page, r + 1, col);
          if (c.ch >= 0x20 && r == c.row - 1 && col == c.col) {
            want = uint16_t((want & 0xFF00) | c.ch);
          }
        }
        ASSERT_EQ(pcemu::cell(c.page, r, col), want)
            << "first differing cell: row " << r << ", column " << col;
      }
    }
    // The page before the active one ends right below it in memory, so a scroll that started one
    // row too early would spoil its last row.
    if (c.page > 0) {
      EXPECT_EQ(pcemu::cell(uint8_t(c.page - 1), last, 0),
                pattern(c.page - 1, last, 0))
          << "the page below is untouched";
    }
  }
}

// Writes of 09h and 0Ah from the last cell of a page or of text memory,
// in each geometry: the offsets they land on, and nothing else.
struct EdgeCase {
  const char* name;
  uint8_t mode;
  int rows;
  uint8_t page, row, col;
  uint16_t count;
  uint16_t first;    // offset of the first cell written
  uint16_t written;  // cells that land in text memory
};

TEST_F(VideoBios, WritesAtTheEdgesStayInsideTextMemory) {
  const EdgeCase cases[] = {
      // 7 * 800h + (24 * 40 + 39) * 2
      {"40 columns, last cell of the last page", 1, 25, 7, 24, 39, 3, 0x3FCE,
       3},
      {"40 columns, row 255 column 255", 0, 25, 0, 255, 255, 1, 0x51AE, 1},
      // 2 * 1BE0h + (42 * 80 + 79) * 2: into the 100h after the page
      {"43 rows, last cell of page 2", 3, 43, 2, 42, 79, 2, 0x529E, 2},
      // 3 * 2040h + (49 * 80 + 79) * 2 is the last cell of text memory
      {"50 rows, last cell of page 3", 3, 50, 3, 49, 79, 3, 0x7FFE, 1},
      {"50 rows, page 4 lies beyond text memory", 3, 50, 4, 0, 0, 5, 0x8100, 0},
      // 7 * 2040h + 1F3Eh is 100FEh: the offset wraps at 16 bits to 00FEh.
      {"50 rows, the last page's offset wraps to page 0", 2, 50, 7, 49, 79,
       0x200, 0x00FE, 0x200},
      {"monochrome, last cell of the last page", 7, 25, 7, 24, 79, 0x40, 0x7F9E,
       0x31},
      // 7 * 800h + (255 * 40 + 255) * 2 = 89AEh, beyond text memory; after
      // 3B29h cells the run wraps at 16 bits to offset 0.
      {"40 columns, a run past FFFFh goes on at offset 0", 1, 25, 7, 255, 255,
       0x3B29 + 3, 0x89AE, 3},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint16_t ah : {0x09, 0x0A}) {
      pcemu::reset();
      pcemu::set_mode(c.mode);
      pcemu::set_rows(c.rows);
      const uint32_t text = c.mode == 7 ? kMonoText : kColourText;
      // Fills the window by address and not by page, so that the spare bytes between pages also
      // hold a known value.
      for (uint32_t off = 0; off < pcemu::kTextMemSize; off += 2) {
        pcemu::pokew(text + off, 0x1700 | 'x');
      }
      set_cursor(c.page, c.row, c.col);
      std::vector<uint8_t> want = memory_copy();
      uint32_t landed = 0;
      for (uint32_t i = 0; i < c.count; ++i) {
        // A small model of the run: the cast wraps the offset at 16 bits, and offsets outside the
        // window are skipped. In the last case 89AEh + 2 * 3B29h is 10000h, so the cell after
        // 3B29h skipped ones lands at offset 0.
        const uint16_t off = uint16_t(c.first + 2 * i);
        if (off >= pcemu::kTextMemSize) continue;
        ++landed;
        want[text + off] = 'Q';
        if (ah == 0x09) want[text + off + 1] = 0x4E;
      }
      // Tests the table against the model before the BIOS is called. A failure here means a wrong
      // row in the table and says nothing of the BIOS.
      EXPECT_EQ(landed, c.written);
      int10({.ax = uint16_t(ah << 8 | 'Q'),
             .bx = uint16_t(c.page << 8 | 0x4E),
             .cx = c.count});
      const std::vector<uint8_t> got = memory_copy();
      for (uint32_t a = 0; a < got.size(); ++a) {
        ASSERT_EQ(got[a], want[a])
            << "function " << ah << ", first differing byte at " << std::hex
            << a;
      }
    }
  }
}

// ---- Function 11h: font loads -------------------------------------------

struct FontCase {
  const char* name;
  uint8_t mode, al;
  int rows;
  uint16_t page_size, char_height, cursor_shape;
};

TEST_F(VideoBios, FontLoadsRecalculateRowsPageSizeAndCursor) {
  // Unlike pcemu::set_rows(25), a load of the 8x16 font gives a page of 25 * 160 + 100h bytes,
  // 10A0h. The row count follows the height of the font: 400 lines hold 50 rows of 8, 28 of 14 or
  // 25 of 16.
  const FontCase cases[] = {
      {"8x14 in mode 3", 3, 0x11, 28, 28 * 160 + 0x100, 14, 0x0B0C},
      {"8x8 in mode 3", 3, 0x12, 50, 50 * 160 + 0x100, 8, 0x0607},
      {"8x16 in mode 3", 3, 0x14, 25, 25 * 160 + 0x100, 16, 0x0D0E},
      {"8x8 in 40 columns", 1, 0x12, 50, 50 * 80 + 0x100, 8, 0x0607},
      {"8x14 in 40 columns", 0, 0x11, 28, 28 * 80 + 0x100, 14, 0x0B0C},
      {"8x8 in mode 2", 2, 0x12, 50, 50 * 160 + 0x100, 8, 0x0607},
      {"8x8 in monochrome", 7, 0x12, 50, 50 * 160 + 0x100, 8, 0x0607},
      {"8x16 in monochrome", 7, 0x14, 25, 25 * 160 + 0x100, 16, 0x0D0E},
  };
  for (const FontCase& c : cases) {
    SCOPED_TRACE(c.name);
    pcemu::reset();
    pcemu::set_mode(c.mode);
    const uint32_t text = c.mode == 7 ? kMonoText : kColourText;
    // A mark in the last cell of the window. Together with the cell at row 3, column 4 it shows
    // that the load leaves text memory alone from one end to the other.
    pcemu::pokew(text + 0x7FFE, 0x1E41);
    pcemu::set_cell(0, 3, 4, 0x1E42);
    for (uint8_t p = 0; p < 8; ++p) set_cursor(p, 3, 5);
    pcemu::select_page(2);
    const pcregs r = int10({.ax = uint16_t(0x1100 | c.al),
                            .bx = 0x0000,
                            .cx = 0x1234,
                            .dx = 0x5678});
    EXPECT_EQ(r.ax, 0x1100 | c.al);
    EXPECT_EQ(r.cx, 0x1234);
    EXPECT_EQ(r.dx, 0x5678);
    EXPECT_EQ(bda8(0x84), c.rows - 1);
    EXPECT_EQ(pcemu::rows(), c.rows);
    EXPECT_EQ(bda16(0x85), c.char_height);
    EXPECT_EQ(bda16(0x4C), c.page_size);
    EXPECT_EQ(bda16(0x60), c.cursor_shape);
    EXPECT_EQ(bda8(0x49), c.mode);
    // As a mode set that keeps text memory: page 0, every cursor home.
    EXPECT_EQ(bda8(pc::bda::kActivePage), 0);
    EXPECT_EQ(bda16(0x4E), 0);
    for (uint8_t p = 0; p < 8; ++p) {
      EXPECT_EQ(bda16(uint16_t(0x50 + 2 * p)), 0) << "cursor of page " << +p;
    }
    EXPECT_EQ(pcemu::peekw(text + 0x7FFE), 0x1E41);
    // Worked out from the column count in the data area. Page 0 starts at offset 0 whatever the
    // page size, so the cell has not moved although the size has.
    EXPECT_EQ(pcemu::peekw(text + (3 * bda16(0x4A) + 4) * 2), 0x1E42);
  }
}

TEST_F(VideoBios, AProgramReaches50RowsThroughGdosint) {
  intregs r{};
  r.ah = 0x11;
  r.al = 0x12;
  gdosint(0x10, &r, &r);
  EXPECT_EQ(pcemu::rows(), 50);
  // The teletype now scrolls at row 49, and page 1 starts at 2040h.
  fill_page(0);
  set_cursor(0, 49, 0);
  int10({.ax = 0x0E0A});
  EXPECT_EQ(pcemu::cursor(0).row, 49);
  EXPECT_EQ(pcemu::cell(0, 48, 0), pattern(0, 49, 0));
  set_cursor(1, 0, 0);
  int10({.ax = 0x0941, .bx = 0x011E, .cx = 1});
  EXPECT_EQ(pcemu::peekw(kColourText + 0x2040), 0x1E41);
  // And back to 25 rows.
  r.ah = 0x11;
  // r was also the place for the results of the first call, so both halves of AX are set again and
  // nothing is assumed of what came back.
  r.al = 0x14;
  gdosint(0x10, &r, &r);
  EXPECT_EQ(pcemu::rows(), 25);
}

TEST_F(VideoBios, OtherCharacterGeneratorFunctionsChangeNothing) {
  fill_page(0);
  set_cursor(0, 3, 3);
  const std::vector<uint8_t> before = memory_copy();
  // 10h and 13h are next to the numbers that do load a font, 11h, 12h and 14h, so a test for a
  // range instead of the exact values would fail.
  for (const uint8_t al : {0x00, 0x01, 0x02, 0x03, 0x04, 0x10, 0x13, 0x20, 0x22,
                           0x24, 0x30, 0xFF}) {
    int10({.ax = uint16_t(0x1100 | al), .bx = 0x0800, .cx = 0x100});
    EXPECT_TRUE(memory_copy() == before) << "AL " << int(al);
  }
  // A program that left a mode number the BIOS does not know gets none.
  pcemu::pokeb(pcemu::linear(0x40, 0x49), 0x13);
  const std::vector<uint8_t> poked = memory_copy();
  // AL 12h loads the 8x8 font in the modes the BIOS knows. Here the mode byte is 13h, so the load
  // must be refused before anything is written.
  int10({.ax = 0x1112});
  EXPECT_TRUE(memory_copy() == poked);
}

// ---- Bounds ---------------------------------------------------------------

TEST_F(VideoBios, PageNumbersOfEightOrMoreNameNoPage) {
  fill_page(0);
  // 8 is the first number past the last page; 80h and FFh would show a page taken as signed or
  // masked to three bits.
  for (const uint8_t page : {8, 9, 0x80, 0xFF}) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::vector<uint8_t> before = memory_copy();
    const uint16_t bx = uint16_t(page << 8 | 0x1E);
    int10({.ax = 0x0200, .bx = bx, .dx = 0x0102});
    int10({.ax = uint16_t(0x0500 | page)});
    int10({.ax = 0x0941, .bx = bx, .cx = 10});
    int10({.ax = 0x0A41, .bx = bx, .cx = 10});
    EXPECT_FALSE(pcemu::select_page(page));
    pcemu::set_cell(page, 0, 0, 0x1E41);
    EXPECT_TRUE(memory_copy() == before);

    // DX goes in as 5555h, so the 0 that comes back must have been written by the call. The cursor
    // shape does not belong to a page and is still reported.
    const pcregs r3 = int10({.ax = 0x0300, .bx = bx, .dx = 0x5555});
    EXPECT_EQ(r3.dx, 0);
    EXPECT_EQ(r3.cx, 0x0607);
    EXPECT_EQ(int10({.ax = 0x0800, .bx = bx}).ax, 0);
    EXPECT_EQ(pcemu::cursor(page).row, 0);
    EXPECT_EQ(pcemu::cursor(page).col, 0);
    EXPECT_EQ(pcemu::cell(page, 0, 0), 0);

    // Written into the data area by a program, it still names no page.
    pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), page);
    const std::vector<uint8_t> poked = memory_copy();
    int10({.ax = 0x0E41});
    int10({.ax = 0x0E0A});
    int10({.ax = 0x0600, .bx = 0x0700, .dx = 0x184F});
    EXPECT_TRUE(memory_copy() == poked);
    // Function 0Fh passes the byte on as it finds it, even though the drawing functions above
    // refuse to use it.
    EXPECT_EQ(int10({.ax = 0x0F00}).bx >> 8, page);
    // Page 0 is made active again, so the next number starts from a valid data area.
    pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 0);
  }
}

TEST_F(VideoBios, NoDataAreaOrArgumentReachesOutsideTextMemory) {
  // Whatever a program leaves in the data area, and whatever it passes,
  // only the data area and text memory change.
  struct {
    uint8_t mode;
    uint16_t columns;
    uint8_t last_row;
    uint16_t page_size;
    uint8_t page;
  } geometries[] = {
      {3, 0, 24, 0x1000, 0},       {3, 1, 255, 0xFFFF, 7},
      {3, 0xFFFF, 255, 0xFFFF, 7}, {7, 0xFFFF, 255, 0x0001, 3},
      {0x55, 255, 0, 0x7FFF, 1},   {3, 80, 255, 0, 0},
  };
  const uint16_t words[] = {0x0000, 0x00FF, 0x7FFF, 0x8000, 0xFFFF};
  for (const auto& g : geometries) {
    SCOPED_TRACE("columns " + std::to_string(g.columns) + ", page size " +
                 std::to_string(g.page_size));
    pcemu::reset();
    // The data area is poked directly, because set_mode() and set_rows() would refuse such values.
    // reset() comes first, so one geometry does not build on the last.
    pcemu::pokeb(pcemu::linear(0x40, 0x49), g.mode);
    pcemu::pokew(pcemu::linear(0x40, 0x4A), g.columns);
    pcemu::pokeb(pcemu::linear(0x40, 0x84), g.last_row);
    pcemu::pokew(pcemu::linear(0x40, 0x4C), g.page_size);
    pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), g.page);
    for (uint8_t p = 0; p < 8; ++p) set_cursor(p, 0xFF, 0xFF);
    const std::vector<uint8_t> before = memory_copy();
    for (const uint16_t ah : {0x02, 0x03, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0E}) {
      for (const uint16_t w : words) {
        // One word serves all registers, so windows, pages, counts and characters go to their
        // limits together. The low bytes are 00h and FFh, so function 0Eh is not given the bell,
        // which would hold each call for its tone.
        int10(
            {.ax = uint16_t(ah << 8 | (w & 0xFF)), .bx = w, .cx = w, .dx = w});
      }
      for (const uint8_t ch : {0x0A, 0x0D, 0x08, 0x41}) {
        // The cursor is put back in the far corner before each character, since the one before may
        // have moved it.
        set_cursor(g.page, 0xFF, 0xFF);
        int10({.ax = uint16_t(0x0E00 | ch)});
      }
    }
    const std::vector<std::string> text = pcemu::page_text(0xFF);
    // The last row is a byte, so 256 rows are the most it can stand for. The column count is a
    // word and may say FFFFh, so page_text() has to limit it to 255 by itself.
    EXPECT_LE(text.size(), 256u);
    for (const std::string& row : text) EXPECT_LE(row.size(), 255u);
    for (const int n : {INT_MIN, -1, 0, 255, 0x10000, INT_MAX}) {
      // The page is cut to a byte, so 10000h becomes page 0 while the row and column keep their
      // full value. The two calls after it push one coordinate at a time out of range on a page
      // that exists.
      pcemu::set_cell(uint8_t(n), n, n, 0x4141);
      pcemu::set_cell(0, n, 0, 0x4141);
      pcemu::set_cell(0, 0, n, 0x4141);
      EXPECT_EQ(pcemu::cell(0xFF, n, n), 0);
    }
    const std::vector<uint8_t> after = memory_copy();
    for (uint32_t a = 0; a < pcemu::kMemorySize; ++a) {
      const bool data_area = a >= 0x400 && a < 0x500;
      // One range covers both windows, because the colour window starts where the monochrome one
      // ends.
      const bool text_memory =
          a >= kMonoText && a < kColourText + pcemu::kTextMemSize;
      if (!data_area && !text_memory) {
        ASSERT_EQ(after[a], before[a]) << "address " << std::hex << a;
      }
    }
  }
}

TEST_F(VideoBios, PageTextShowsEachRowsCharacters) {
  pcemu::set_mode(1);
  pcemu::set_cell(2, 0, 0, 0x0741);
  pcemu::set_cell(2, 24, 39, 0x1E00);  // 00h shows as a blank
  pcemu::set_cell(2, 24, 38, 0x07B0);
  const std::vector<std::string> text = pcemu::page_text(2);
  ASSERT_EQ(text.size(), 25u);
  EXPECT_EQ(text[0], "A" + std::string(39, ' '));
  // The byte B0h comes through as it is, without conversion, and the blank after it is the 00h
  // cell. Trailing blanks are kept, so the row is 40 characters long.
  EXPECT_EQ(text[24], std::string(38, ' ') + "\xB0 ");
}

// The BIOS keeps copies of the mode-select and palette registers that it
// programs on a mode set.
TEST_F(VideoBios, ModeSetsSetTheModeSelectAndPaletteCopies) {
  struct {
    // In these values bit 0 is set in the 80-column modes, and bit 2 in modes 0 and 2: mode 1 has
    // 28h, mode 3 has 29h and mode 2 has 2Dh.
    uint8_t mode, mode_select;
  } const cases[] = {{0, 0x2C}, {1, 0x28}, {2, 0x2D}, {3, 0x29}, {7, 0x29}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    // FFh is none of the expected values, so a mode set that skipped either copy would be seen.
    pcemu::pokeb(pcemu::linear(0x40, pc::bda::kModeSelect), 0xFF);
    pcemu::pokeb(pcemu::linear(0x40, pc::bda::kPalette), 0xFF);
    int10({.ax = c.mode});
    EXPECT_EQ(bda8(pc::bda::kModeSelect), c.mode_select);
    EXPECT_EQ(bda8(pc::bda::kPalette), 0x30);
  }
}

}  // namespace
