// ctz.cpp - the count of trailing zero bits of a 64-bit number, which the
// compiler calls for std::countr_zero on 32-bit code. libgcc's would do,
// but nothing of libgcc is linked (see toolchain.cmake).
extern "C" int __ctzdi2(unsigned long long x) {
  const auto low = static_cast<unsigned>(x);
  return low != 0 ? __builtin_ctz(low)
                  : 32 + __builtin_ctz(static_cast<unsigned>(x >> 32));
}
