// The public header works from C.
#include <gtest/gtest.h>

#include "pcemu.h"

extern "C" int zul_from_c(int16_t* row, int16_t* col);

TEST(CHeader, CallsTheLibraryFromC) {
  pcemu::reset();
  pcemu::set_console(-1);
  int16_t row = -1, col = -1;
  EXPECT_EQ(zul_from_c(&row, &col), 0);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 4);
}
