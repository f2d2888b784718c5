// buffercopy_x86_64.cpp - the buffer copied with non-temporal stores:
// SSE2, which every x86-64 processor has, or AVX2 where the processor has
// it (half the instructions, on the program's own thread).
#include <immintrin.h>
#include <sys/platform/x86.h>

#include "buffercopy.h"

namespace pcemu::detail {
namespace {

// Four stores a round, a cache line with SSE2 and two with AVX2:
// non-temporal stores gather in the processor's write-combining buffers,
// which go to memory a whole line at a time. They are not ordered with
// other stores: the fence makes them visible before the block is handed on.
void copy_sse2(uint8_t* to, const uint8_t* from) {
  auto* d = reinterpret_cast<__m128i*>(to);
  const auto* s = reinterpret_cast<const __m128i*>(from);
  for (std::size_t i = 0; i < kBufferSize / sizeof(__m128i); i += 4) {
    const __m128i a = _mm_load_si128(s + i), b = _mm_load_si128(s + i + 1),
                  c = _mm_load_si128(s + i + 2), e = _mm_load_si128(s + i + 3);
    _mm_stream_si128(d + i, a);
    _mm_stream_si128(d + i + 1, b);
    _mm_stream_si128(d + i + 2, c);
    _mm_stream_si128(d + i + 3, e);
  }
  _mm_sfence();
}

[[gnu::target("avx2")]] void copy_avx2(uint8_t* to, const uint8_t* from) {
  auto* d = reinterpret_cast<__m256i*>(to);
  const auto* s = reinterpret_cast<const __m256i*>(from);
  for (std::size_t i = 0; i < kBufferSize / sizeof(__m256i); i += 4) {
    const __m256i a = _mm256_load_si256(s + i),
                  b = _mm256_load_si256(s + i + 1),
                  c = _mm256_load_si256(s + i + 2),
                  e = _mm256_load_si256(s + i + 3);
    _mm256_stream_si256(d + i, a);
    _mm256_stream_si256(d + i + 1, b);
    _mm256_stream_si256(d + i + 2, c);
    _mm256_stream_si256(d + i + 3, e);
  }
  _mm_sfence();
}

// Asked of the C library, which probed the processor at start-up: the
// compiler's own probe would run CPUID again before main, and in a virtual
// machine each CPUID traps to the host.
const bool kAvx2 = CPU_FEATURE_ACTIVE(AVX2);

}  // namespace

void copy_buffer(uint8_t* to, const uint8_t* from) {
  if (kAvx2) {
    copy_avx2(to, from);
  } else {
    copy_sse2(to, from);
  }
}

}  // namespace pcemu::detail
