// piececopy_sse2.cpp - a piece copied with streaming stores (SSE2, on
// every x86-64 processor).
#include <emmintrin.h>

#include "piececopy.h"

namespace pcemu::detail {

void copy_piece(uint8_t* to, const uint8_t* from) {
  auto* d = reinterpret_cast<__m128i*>(to);
  const auto* s = reinterpret_cast<const __m128i*>(from);
  for (std::size_t i = 0; i < kPiece / sizeof(__m128i); ++i) {
    _mm_stream_si128(d + i, _mm_load_si128(s + i));
  }
  // Streaming stores are not ordered with other stores: this makes them
  // visible before the block is handed on.
  _mm_sfence();
}

}  // namespace pcemu::detail
