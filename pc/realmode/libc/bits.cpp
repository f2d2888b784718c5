// bits.cpp - the helpers of libgcc that GCC calls from 32-bit code for
// std::popcount, std::countl_zero and 64-bit division (unoptimised, or
// where no instruction does it). libgcc's own cannot be linked (see
// toolchain.cmake); these are built with the program's flags.
#include <stdint.h>

namespace {

// Shift and subtract, a bit at a time: no call of the helpers below.
uint64_t divide(uint64_t n, uint64_t d, uint64_t* rest) {
  uint64_t q = 0;
  uint64_t r = 0;
  for (int i = 63; i >= 0; --i) {
    r = r << 1 | (n >> i & 1);
    if (r >= d) {
      r -= d;
      q |= uint64_t{1} << i;
    }
  }
  *rest = r;
  return q;
}

}  // namespace

extern "C" {

int __popcountsi2(uint32_t x) {
  x = x - (x >> 1 & 0x55555555u);
  x = (x & 0x33333333u) + (x >> 2 & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return int(x * 0x01010101u >> 24);
}

int __popcountdi2(uint64_t x) {
  return __popcountsi2(uint32_t(x)) + __popcountsi2(uint32_t(x >> 32));
}

int __clzsi2(uint32_t x) {
  int n = 0;
  for (uint32_t bit = 0x80000000u; bit != 0 && (x & bit) == 0; bit >>= 1) ++n;
  return n;
}

int __clzdi2(uint64_t x) {
  const auto high = uint32_t(x >> 32);
  return high != 0 ? __clzsi2(high) : 32 + __clzsi2(uint32_t(x));
}

uint64_t __udivdi3(uint64_t n, uint64_t d) {
  uint64_t r;
  return divide(n, d, &r);
}

uint64_t __umoddi3(uint64_t n, uint64_t d) {
  uint64_t r;
  divide(n, d, &r);
  return r;
}

// The signed ones truncate toward zero; the rest has the dividend's sign.
int64_t __divdi3(int64_t n, int64_t d) {
  uint64_t r;
  const uint64_t q = divide(n < 0 ? 0 - uint64_t(n) : uint64_t(n),
                            d < 0 ? 0 - uint64_t(d) : uint64_t(d), &r);
  return (n < 0) != (d < 0) ? int64_t(0 - q) : int64_t(q);
}

int64_t __moddi3(int64_t n, int64_t d) {
  uint64_t r;
  divide(n < 0 ? 0 - uint64_t(n) : uint64_t(n),
         d < 0 ? 0 - uint64_t(d) : uint64_t(d), &r);
  return n < 0 ? int64_t(0 - r) : int64_t(r);
}

}  // extern "C"
