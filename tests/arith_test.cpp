// Arithmetic that must come out the same on 32- and 64-bit hosts: wide
// products for the clocks, and host sizes as DOS's 32-bit counts.
#include "arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

using pcemu::detail::dos_count;
using pcemu::detail::mul_div;
using pcemu::detail::mul_div_up;

TEST(MulDiv, KeepsEveryBitOfAProductWiderThan64Bits) {
  struct {
    uint64_t a, b, c, quotient, remainder;
  } cases[] = {
      {7, 3, 2, 10, 1},  // a product that fits
      // The last nanosecond of a day in ticks of the 1193180 Hz clock.
      {86399999999999, 1193180, 65536000000000, 1573040, 2559998806820},
      // The start of the day's last tick in nanoseconds.
      {1573039, 65536000000000, 1193180, 86399942928979, 836780},
      {UINT64_MAX, UINT64_MAX, UINT64_MAX, UINT64_MAX, 0},
      // A divisor above 2^63: the remainder's top bit shifts out.
      {UINT64_MAX, 9223372036854775813u, 9223372036854775815u,
       18446744073709551611u, 30},
      {10000000000000000000u, 10000000000000000000u, 18446744073709551557u,
       5421010862427522187u, 6932391181562104841u},
  };
  for (const auto& c : cases) {
    uint64_t rem = 0;
    EXPECT_EQ(mul_div(c.a, c.b, c.c, &rem), c.quotient)
        << c.a << " * " << c.b << " / " << c.c;
    EXPECT_EQ(rem, c.remainder) << c.a << " * " << c.b << " % " << c.c;
    EXPECT_EQ(mul_div_up(c.a, c.b, c.c), c.quotient + (c.remainder != 0))
        << c.a << " * " << c.b << " / " << c.c << " rounded up";
  }
}

TEST(MulDiv, SignedRoundsTowardZero) {
  struct {
    int64_t a, b, c, quotient;
  } cases[] = {
      {-7, 3, 2, -10},
      {7, -3, 2, -10},
      {-7, -3, 2, 10},
      {-86399999999999, 1193180, 65536000000000, -1573040},
      {INT64_MIN, 1, 1, INT64_MIN},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mul_div(c.a, c.b, c.c), c.quotient)
        << c.a << " * " << c.b << " / " << c.c;
  }
}

#ifdef __SIZEOF_INT128__
// Where the compiler has a 128-bit type, it is the reference.
TEST(MulDiv, AgreesWithA128BitProduct) {
  std::mt19937_64 random(31);
  for (int i = 0; i < 100000; ++i) {
    const uint64_t c = random() >> (random() % 64) | 1;
    const uint64_t a = random() >> (random() % 64);
    uint64_t b = random() >> (random() % 64);
    // Only quotients that fit: the product's high half below c.
    while (b != 0 && (unsigned __int128)a * b / c > UINT64_MAX) b >>= 1;
    const auto want = uint64_t((unsigned __int128)a * b / c);
    ASSERT_EQ(mul_div(a, b, c), want) << a << " * " << b << " / " << c;
  }
}
#endif

// off_t is 32 bits wide on some hosts: a bound of UINT32_MAX taken as that
// type is -1, and would make every size 4294967295.
TEST(DosCount, TakesSizesOfEveryOffsetWidth) {
  EXPECT_EQ(dos_count(int32_t(0)), 0u);
  EXPECT_EQ(dos_count(int32_t(1290)), 1290u);  // five records
  EXPECT_EQ(dos_count(int32_t(INT32_MAX)), uint32_t(INT32_MAX));
  EXPECT_EQ(dos_count(int32_t(-1)), 0u);
  EXPECT_EQ(dos_count(int64_t(1290)), 1290u);
  EXPECT_EQ(dos_count(int64_t(UINT32_MAX) - 1), UINT32_MAX - 1);
  EXPECT_EQ(dos_count(int64_t(UINT32_MAX)), UINT32_MAX);
  EXPECT_EQ(dos_count(int64_t(UINT32_MAX) + 1), UINT32_MAX);
  EXPECT_EQ(dos_count(INT64_MAX), UINT32_MAX);
  EXPECT_EQ(dos_count(int64_t(-1)), 0u);
}

}  // namespace
