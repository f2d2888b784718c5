// The library's screen settings, cursor, mode and clear-screen primitives
// on the emulated PC.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

using testing_support::set_cursor;

// A snapshot of ten of the library's globals. The defaulted == compares them all, so a single
// EXPECT_EQ shows that a call changed none of them. Values are given by position, both in
// settings() and in the literal of the first test, so the member order matters.
struct Settings {
  int16_t rows, cols, snow, tab, mouse, menu, dlg, capslk, numlk, bac16;
  bool operator==(const Settings&) const = default;
};

Settings settings() {
  // The order must be that of the members: all ten are int16_t, so two swapped names would still
  // compile. A new setting needs its place here, in the struct and in restore().
  return {zul_rows,  zul_cols, zul_snow,  zul_tab,  zulmouse,
          menulevel, dlg_mult, capslk_sw, numlk_sw, zul_bac16};
}

void restore(const Settings& s) {
  zul_rows = s.rows;
  zul_cols = s.cols;
  zul_snow = s.snow;
  zul_tab = s.tab;
  zulmouse = s.mouse;
  menulevel = s.menu;
  dlg_mult = s.dlg;
  capslk_sw = s.capslk;
  numlk_sw = s.numlk;
  zul_bac16 = s.bac16;
}

// Every cell of the eight pages, as cell() reads them (0 beyond memory).
std::vector<uint16_t> all_pages() {
  // The order is page, row, column, and the length follows the current mode and row count. Two
  // snapshots can be compared only while both stay the same.
  std::vector<uint16_t> cells;
  for (uint8_t p = 0; p < 8; ++p) {
    for (int r = 0; r < pcemu::rows(); ++r) {
      for (int c = 0; c < pcemu::columns(); ++c) {
        cells.push_back(pcemu::cell(p, r, c));
      }
    }
  }
  return cells;
}

class Screen : public testing_support::EmulatedPc {
 protected:
  // The settings are the library's globals: every test leaves them as it
  // found them.
  void TearDown() override {
    restore(saved_);
    EmulatedPc::TearDown();
  }

 private:
  // Read when the fixture is constructed, before SetUp() and the test body. googletest builds a
  // new fixture for each test, so this holds what that test found.
  Settings saved_ = settings();
};

// ---- Settings --------------------------------------------------------------

TEST_F(Screen, SettingsStartWithTheirInitialValues) {
  // Holds in any test order only because TearDown() puts the settings back.
  EXPECT_EQ(settings(), (Settings{24, 79, 1, 8, 0, 0, 1, 0, 0, 0}));
}

TEST_F(Screen, ZulCulChangesNothing) {
  const Settings before = settings();
  const std::vector<uint16_t> cells = all_pages();
  zul_cul();
  EXPECT_EQ(settings(), before);
  EXPECT_EQ(all_pages(), cells);
}

// ---- clrscrn ---------------------------------------------------------------

struct ClearCase {
  const char* name;
  uint8_t mode;
  int rows;
  // zul_rows is the last row to clear, counted from 0, while cleared_rows is a count: the low byte
  // of zul_rows plus one, at most the rows of the screen. 10 gives 11; 256 has the low byte 0 and
  // gives 1; -1 becomes 255 and is cut to the 43 rows there are. cleared_cols follows the mode's
  // width whatever zul_cols says.
  int16_t zul_rows, zul_cols;
  uint8_t page;
  int cleared_rows, cleared_cols;
};

TEST_F(Screen, ClrscrnBlanksRowsUpToZulRowsOfTheActivePage) {
  const ClearCase cases[] = {
      {"80x25, initial settings", 3, 25, 24, 79, 0, 25, 80},
      {"40 columns", 1, 25, 24, 79, 0, 25, 40},
      {"monochrome", 7, 25, 24, 79, 0, 25, 80},
      {"50 rows, zul_rows 24", 3, 50, 24, 79, 0, 25, 80},
      {"50 rows, zul_rows 49", 3, 50, 49, 79, 0, 50, 80},
      {"zul_cols 10 has no effect", 3, 25, 24, 10, 0, 25, 80},
      {"zul_cols 200 has no effect", 1, 25, 24, 200, 0, 25, 40},
      {"page 1 active", 3, 25, 24, 79, 1, 25, 80},
      {"page 7 of 40 columns", 0, 25, 24, 79, 7, 25, 40},
      {"zul_rows 10", 3, 25, 10, 79, 0, 11, 80},
      {"zul_rows beyond the screen", 3, 25, 100, 79, 0, 25, 80},
      {"zul_rows 256 reaches the BIOS as 0", 3, 25, 256, 79, 0, 1, 80},
      {"zul_rows -1 reaches the BIOS as 255", 3, 43, -1, 79, 0, 43, 80},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.name);
    pcemu::reset();
    pcemu::set_mode(c.mode);
    pcemu::set_rows(c.rows);
    pcemu::select_page(c.page);
    zul_rows = c.zul_rows;
    zul_cols = c.zul_cols;
    // Taken once the mode and the row count are set, since the loops below and all_pages() must
    // cover the same cells.
    const int rows = pcemu::rows(), cols = pcemu::columns();
    for (uint8_t p = 0; p < 8; ++p) {
      for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < cols; ++col) {
          // Attribute 1Eh with a letter that changes from cell to cell: row 2, column 3 holds 'F',
          // 0x1E46. No such cell equals the blank 0x0720, so a cell that was missed or wrongly
          // cleared shows.
          pcemu::set_cell(p, r, col, uint16_t(0x1E00 | ('A' + (r + col) % 26)));
        }
      }
      // Away from (0, 0), so that the homed cursor of the active page can be told from those that
      // must stay.
      set_cursor(p, 7, 9);
    }
    // Starts from what is read back, because cells beyond memory read as 0 and not as the pattern.
    // Only the cleared rectangle is then replaced; i steps on for the other cells too, in the
    // order of all_pages().
    std::vector<uint16_t> want = all_pages();
    size_t i = 0;
    for (uint8_t p = 0; p < 8; ++p) {
      for (int r = 0; r < rows; ++r) {
        for (int col = 0; col < cols; ++col, ++i) {
          if (p == c.page && r < c.cleared_rows && col < c.cleared_cols) {
            // A space (20h) with attribute 07h, light grey on black.
            want[i] = 0x0720;
          }
        }
      }
    }

    EXPECT_EQ(clrscrn(), 0);
    EXPECT_TRUE(all_pages() == want);
    for (uint8_t p = 0; p < 8; ++p) {
      const pcemu::Cursor at = pcemu::cursor(p);
      EXPECT_EQ(at.row, p == c.page ? 0 : 7) << "page " << int(p);
      EXPECT_EQ(at.col, p == c.page ? 0 : 9) << "page " << int(p);
    }
    // A clear done by setting the mode anew would go back to page 0, which the cases on pages 1
    // and 7 would show.
    EXPECT_EQ(pcemu::video_mode(), c.mode);
    EXPECT_EQ(pcemu::active_page(), c.page);

    // A second call leaves the same screen.
    EXPECT_EQ(clrscrn(), 0);
    EXPECT_TRUE(all_pages() == want);
    EXPECT_EQ(pcemu::cursor(c.page).row, 0);
  }
}

TEST_F(Screen, ClrscrnChangesNoSetting) {
  const Settings before = settings();
  clrscrn();
  EXPECT_EQ(settings(), before);
}

// ---- Cursor ----------------------------------------------------------------

TEST_F(Screen, CurlocatPassesTheLowBytesOn) {
  struct {
    int16_t row, col;
    // 300 is 0x012C and leaves 44, 1000 is 0x03E8 and leaves 232. Row 30 and column 100 lie
    // outside 80x25 and still pass unchanged: nothing is clamped to the screen.
    uint8_t want_row, want_col;
  } cases[] = {
      {0, 0, 0, 0},       {5, 10, 5, 10},       {24, 79, 24, 79},
      {256, -1, 0, 255},  {300, 1000, 44, 232}, {-256, 511, 0, 255},
      {30, 100, 30, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    // No case expects a 9, so a curlocat() that did nothing would fail.
    set_cursor(0, 9, 9);
    curlocat(c.row, c.col);
    EXPECT_EQ(pcemu::cursor(0).row, c.want_row);
    EXPECT_EQ(pcemu::cursor(0).col, c.want_col);
    // curget() must widen the bytes without a sign: column 255 comes back as 255, not as the -1
    // set here.
    int16_t row = -1, col = -1;
    curget(&row, &col);
    EXPECT_EQ(row, c.want_row);
    EXPECT_EQ(col, c.want_col);
    // Reading moves nothing.
    EXPECT_EQ(pcemu::cursor(0).col, c.want_col);
  }
}

TEST_F(Screen, CuradvAddsOneToTheColumnInEightBits) {
  struct {
    // The column wraps without a carry into the row: (5, 255) goes to (5, 0), where adding one to
    // row and column as a single word would give (6, 0). It does not wrap at the screen edge
    // either, so 79 goes to 80.
    uint8_t row, col, want_col;
  } cases[] = {{0, 0, 1},      {5, 78, 79}, {5, 79, 80},
               {24, 254, 255}, {5, 255, 0}, {255, 255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
    set_cursor(0, c.row, c.col);
    curadv();
    EXPECT_EQ(pcemu::cursor(0).row, c.row);
    EXPECT_EQ(pcemu::cursor(0).col, c.want_col);
  }
}

TEST_F(Screen, CursorFunctionsActOnTheActivePage) {
  // Page 0 gets a position of its own, checked again after the calls made with page 1 active.
  set_cursor(0, 3, 4);
  pcemu::select_page(1);
  curlocat(5, 6);
  EXPECT_EQ(pcemu::cursor(1).row, 5);
  EXPECT_EQ(pcemu::cursor(1).col, 6);
  curadv();
  EXPECT_EQ(pcemu::cursor(1).col, 7);
  int16_t row = 0, col = 0;
  curget(&row, &col);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(col, 7);
  int16_t mode = -1, cols = -1, page = -1;
  getscmod(&mode, &cols, &page);
  EXPECT_EQ(page, 1);
  EXPECT_EQ(pcemu::cursor(0).row, 3);
  EXPECT_EQ(pcemu::cursor(0).col, 4);

  // The page is read afresh from the data area at every call.
  pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kActivePage), 2);
  curlocat(8, 9);
  EXPECT_EQ(pcemu::cursor(2).row, 8);
  // Page 1 keeps its row from before the poke, so the move went to page 2 alone.
  EXPECT_EQ(pcemu::cursor(1).row, 5);
  curget(&row, &col);
  EXPECT_EQ(row, 8);
  EXPECT_EQ(col, 9);
}

TEST_F(Screen, GetscmodReportsModeColumnsAndPage) {
  struct {
    uint8_t mode, page;
    int16_t cols;
  } cases[] = {{3, 0, 80}, {1, 0, 40}, {0, 3, 40},
               {2, 0, 80}, {7, 0, 80}, {3, 7, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    pcemu::set_mode(c.mode);
    pcemu::select_page(c.page);
    int16_t mode = -1, cols = -1, page = -1;
    getscmod(&mode, &cols, &page);
    // The -1 start values match no case, so each result must really have been written.
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(cols, c.cols);
    EXPECT_EQ(page, c.page);
  }
}

}  // namespace
