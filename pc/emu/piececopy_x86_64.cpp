// piececopy_x86_64.cpp - a piece copied with streaming stores: SSE2, which
// every x86-64 processor has, or AVX2 where the processor has it (half
// the instructions, on the program's own thread).
#include <immintrin.h>
#include <sys/platform/x86.h>

#include "piececopy.h"

namespace pcemu::detail {
namespace {

// Four stores a round, a line with SSE2 and two with AVX2: streaming
// stores fill a line in the processor's write buffers, which go out whole.
// Streaming stores are not ordered with other stores: the fence makes them
// visible before the block is handed on.
void copy_sse2(uint8_t* to, const uint8_t* from) {
  auto* d = reinterpret_cast<__m128i*>(to);
  const auto* s = reinterpret_cast<const __m128i*>(from);
  for (std::size_t i = 0; i < kPiece / sizeof(__m128i); i += 4) {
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
  for (std::size_t i = 0; i < kPiece / sizeof(__m256i); i += 4) {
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
// compiler's own probe would run at every start, before main, and in a
// virtual machine each of its CPUID instructions leaves to the host.
const bool kAvx2 = CPU_FEATURE_ACTIVE(AVX2);

}  // namespace

void copy_piece(uint8_t* to, const uint8_t* from) {
  if (kAvx2) {
    copy_avx2(to, from);
  } else {
    copy_sse2(to, from);
  }
}

}  // namespace pcemu::detail
