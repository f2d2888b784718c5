// arith.h - arithmetic that comes out the same on every host: products
// wider than 64 bits without a 128-bit type (32-bit hosts have none), and
// host file sizes and offsets as DOS's 32-bit counts.
#ifndef PCEMU_ARITH_H
#define PCEMU_ARITH_H

#include <concepts>
#include <cstdint>

namespace pcemu::detail {

// a * b / c rounded down, exactly, with its remainder, for c > 0 and a
// quotient that fits in 64 bits: the product is formed in two 64-bit
// halves and divided one bit at a time.
constexpr uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c,
                           uint64_t* remainder = nullptr) {
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
  const uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi;
  const uint64_t hl = a_hi * b_lo, hh = a_hi * b_hi;
  const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
  const uint64_t hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  uint64_t lo = (mid << 32) | (ll & 0xFFFFFFFFu);
  uint64_t rem = 0, q = 0;
  if (hi == 0) {
    q = lo / c;
    rem = lo % c;
  } else {
    // Long division of hi:lo by c. The remainder stays below c, so a bit
    // shifted out of it (c above 2^63) means it is c or more.
    rem = hi % c;
    for (int i = 0; i < 64; ++i) {
      const bool carry = rem >> 63;
      rem = rem << 1 | lo >> 63;
      lo <<= 1;
      q <<= 1;
      if (carry || rem >= c) {
        rem -= c;
        q |= 1;
      }
    }
  }
  if (remainder) *remainder = rem;
  return q;
}

// a * b / c rounded up, for c > 0.
constexpr uint64_t mul_div_up(uint64_t a, uint64_t b, uint64_t c) {
  uint64_t rem = 0;
  const uint64_t q = mul_div(a, b, c, &rem);
  return q + (rem != 0);
}

// a * b / c rounded toward zero, as C++ divides, for c > 0.
constexpr int64_t mul_div(int64_t a, int64_t b, int64_t c) {
  const auto mag = [](int64_t v) {
    return v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  };
  const uint64_t q = mul_div(mag(a), mag(b), uint64_t(c));
  return (a < 0) != (b < 0) ? int64_t(0 - q) : int64_t(q);
}

// A host size or offset as a DOS 32-bit count: at most 4294967295. Off is
// whatever off_t is on the host, 32 bits wide on some, where a bound of
// UINT32_MAX taken as an off_t would be -1.
template <std::signed_integral Off>
constexpr uint32_t dos_count(Off v) {
  if (v <= 0) return 0;
  return uint64_t(v) > UINT32_MAX ? UINT32_MAX : uint32_t(v);
}

}  // namespace pcemu::detail

#endif  // PCEMU_ARITH_H
