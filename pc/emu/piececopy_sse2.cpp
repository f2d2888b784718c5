// piececopy_sse2.cpp - a piece copied with streaming stores (SSE2, on
// every x86-64 processor).
#include <emmintrin.h>

#include "piececopy.h"

namespace pcemu::detail {

void copy_piece(uint8_t* to, const uint8_t* from) {
  auto* d = reinterpret_cast<__m128i*>(to);
  const auto* s = reinterpret_cast<const __m128i*>(from);
  // A line (four stores) at a time: streaming stores fill a line in the
  // processor's write buffers, which go out whole.
  for (std::size_t i = 0; i < kPiece / sizeof(__m128i); i += 4) {
    const __m128i a = _mm_load_si128(s + i), b = _mm_load_si128(s + i + 1),
                  c = _mm_load_si128(s + i + 2), e = _mm_load_si128(s + i + 3);
    _mm_stream_si128(d + i, a);
    _mm_stream_si128(d + i + 1, b);
    _mm_stream_si128(d + i + 2, c);
    _mm_stream_si128(d + i + 3, e);
  }
  // Streaming stores are not ordered with other stores: this makes them
  // visible before the block is handed on.
  _mm_sfence();
}

}  // namespace pcemu::detail
