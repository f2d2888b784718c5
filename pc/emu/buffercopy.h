// buffercopy.h - how a held block is filled: from a small buffer, with
// non-temporal stores where the machine has them.
//
// The writer thread reads each block on another processor, so every cache
// line of it sits in that processor's cache when the program fills the
// block again. With ordinary stores each line would first be fetched back
// from there, and the program waits for it; non-temporal stores write to
// memory without fetching the line. They only pay in whole aligned cache
// lines, so bytes are gathered in a buffer first.
#ifndef ZUL_PC_EMU_BUFFERCOPY_H
#define ZUL_PC_EMU_BUFFERCOPY_H

#include <cstddef>
#include <cstdint>

namespace pcemu::detail {

// Large enough that copying the buffer out is rare, small enough for the
// first-level cache.
inline constexpr std::size_t kBufferSize = 16 * 1024;

// Copies kBufferSize bytes; both addresses are 64-byte aligned. Visible to
// any thread that is told afterwards through a release store.
void copy_buffer(uint8_t* to, const uint8_t* from);

}  // namespace pcemu::detail

#endif  // ZUL_PC_EMU_BUFFERCOPY_H
