// piececopy.h - how a held block is filled: a piece at a time, past the
// caches where the machine can do that.
//
// The writer thread reads each block on another processor, so every line
// of it sits in that processor's cache when the program fills the block
// again. Stored through the caches, each line would first have to be taken
// back from there, and the program waits for it; stores that go past the
// caches straight to memory need no line back. Such stores only pay in
// whole aligned lines, so bytes are gathered in a small piece first.
#ifndef ZUL_PC_EMU_PIECECOPY_H
#define ZUL_PC_EMU_PIECECOPY_H

#include <cstddef>
#include <cstdint>

namespace pcemu::detail {

// Large enough that handing a piece on is rare, small enough for the
// nearest cache.
inline constexpr std::size_t kPiece = 16 * 1024;

// Copies kPiece bytes; both addresses are 64-byte aligned. Done when it
// returns, for any thread that is told afterwards through a lock.
void copy_piece(uint8_t* to, const uint8_t* from);

}  // namespace pcemu::detail

#endif  // ZUL_PC_EMU_PIECECOPY_H
