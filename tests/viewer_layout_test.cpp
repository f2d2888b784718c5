// Where the viewer puts a message's bytes: as DOS's console output does,
// from the top left corner of a screen that never scrolls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout.h"

namespace {

struct LayoutCase {
  const char* name;
  // Built from a string literal through a C string, so a zero byte in a case's text would end it
  // there.
  std::string text;
  uint16_t cols;
  // Compared exactly, trailing blanks included. A row appears only once a cell in it, or in a row
  // below it, is written.
  std::vector<std::string> rows;  // what the rows show, blanks for gaps
  // Can exceed the number of rows listed: "abcdef" in 3 columns fills two rows but covers 3, as
  // the cursor has moved on to the next.
  uint16_t covered;               // rows the message takes
  uint16_t bells;
};

// Runs the layout and rebuilds the screen from its cell writes alone; the counts come back through
// laid, which must not be null.
std::vector<std::string> laid_rows(const LayoutCase& c, view::Laid* laid) {
  std::vector<std::string> rows;
  *laid = view::lay_out(reinterpret_cast<const uint8_t*>(c.text.data()),
                        uint16_t(c.text.size()), c.cols,
                        [&](uint16_t row, uint16_t col, uint8_t ch) {
                          if (rows.size() <= row) rows.resize(row + 1);
                          // Grows a row only as far as the cell written, so skipped columns become
                          // blanks: "ab\ncd" first writes row 1 at column 2, which gives "  cd".
                          if (rows[row].size() <= col)
                            rows[row].resize(col + 1, ' ');
                          // A later write to the same cell replaces the earlier one, which is how
                          // "abc\rX" comes out as "Xbc".
                          rows[row][col] = char(ch);
                        });
  return rows;
}

// 78 columns of text, two short of a row.
const std::string kFullRowLessTwo(78, 'a');

class ViewerLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ViewerLayout, PlacesTheBytesAsDosPrintsThem) {
  const LayoutCase& c = GetParam();
  view::Laid laid{};
  // Has to come before the checks on laid, which this call fills.
  const std::vector<std::string> rows = laid_rows(c, &laid);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(laid.rows, c.covered) << "rows covered";
  EXPECT_EQ(laid.bells, c.bells) << "bells";
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ViewerLayout,
    testing::Values(
        LayoutCase{"OneWord", "Hello", 80, {"Hello"}, 1, 0},
        LayoutCase{"CrLfStartsALine", "one\r\ntwo", 80, {"one", "two"}, 2, 0},
        // The cursor ends on the row below: a program's next print goes
        // there.
        LayoutCase{"CrLfAtTheEndTakesARow", "one\r\n", 80, {"one"}, 2, 0},
        LayoutCase{
            "LineFeedKeepsTheColumn", "ab\ncd", 80, {"ab", "  cd"}, 2, 0},
        LayoutCase{"CarriageReturnWritesOver", "abc\rX", 80, {"Xbc"}, 1, 0},
        LayoutCase{"BackspaceStopsAtColumn0", "\b\bab\bX", 80, {"aX"}, 1, 0},
        LayoutCase{"TabToTheNextMultipleOf8",
                   "a\tb\t\tc",
                   80,
                   {"a       b               c"},
                   1,
                   0},
        LayoutCase{"TabAtAStopStillMoves",
                   "12345678\tx",
                   80,
                   {"12345678        x"},
                   1,
                   0},
        LayoutCase{"BellShowsNothing", "\aa\a\ab", 80, {"ab"}, 1, 3},
        LayoutCase{
            "WrapsAtTheRowsEnd", "abcdefg", 3, {"abc", "def", "g"}, 3, 0},
        LayoutCase{
            "AFullRowPutsTheCursorBelow", "abcdef", 3, {"abc", "def"}, 3, 0},
        LayoutCase{"TabWrapsLikeText",
                   kFullRowLessTwo + "\tz",
                   80,
                   {kFullRowLessTwo + "  ", "z"},
                   2,
                   0},
        LayoutCase{"OtherControlBytesAreGlyphs",
                   "\x01\x1B\x7F\xFF",
                   80,
                   {"\x01\x1B\x7F\xFF"},
                   1,
                   0}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
      // Becomes the end of the test's name, so each case needs its own, made of letters, digits or
      // underscores.
      return std::string(info.param.name);
    });

}  // namespace
