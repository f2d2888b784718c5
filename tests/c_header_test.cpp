// The public header works from C.
#include <gtest/gtest.h>

#include "support/emulated_pc.h"

// Keep in step with c_header.c: with C linkage, mismatched parameter types still link.
extern "C" int zul_from_c(int16_t* row, int16_t* col);

class CHeader : public testing_support::EmulatedPc {};

TEST_F(CHeader, CallsTheLibraryFromC) {
  // Start at -1 so that results never written fail below.
  int16_t row = -1, col = -1;
  EXPECT_EQ(zul_from_c(&row, &col), 0);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 4);
}
