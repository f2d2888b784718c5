// seam.cpp - the machine seam on the emulated PC.
//
// pc_int lives with the vector table (vectors.cpp). Addresses that a
// service takes in DS:DX are staged into the program data segment of the
// emulated memory, as DOS extenders do with their transfer buffer: the
// service reads the bytes from there, never from host memory.
#include <algorithm>
#include <cstring>

#include "internal.h"

using namespace pcemu;

extern "C" uint8_t pc_peekb(uint16_t seg, uint16_t off) {
  return peekb(linear(seg, off));
}

extern "C" uint16_t pc_peekw(uint16_t seg, uint16_t off) {
  // A word at offset FFFFh takes its high byte from offset 0 of the same
  // segment, as the processor does.
  if (off == 0xFFFF) {
    return uint16_t(peekb(linear(seg, off)) | peekb(linear(seg, 0)) << 8);
  }
  return peekw(linear(seg, off));
}

extern "C" uint16_t pc_dataseg(void) { return kDataSeg; }

// Staged bytes always start at offset 0, so that a block of any 16-bit
// length fits in the segment. A block may already lie in emulated memory,
// even in the data segment itself, overlapping where it goes: hence
// memmove. Kept out of line: inlined with a known count, the copy becomes
// a string instruction that takes longer to start than the library's
// copy takes to finish.
extern "C" [[gnu::noinline]] uint16_t pc_near(const void* p, uint16_t n) {
  // An empty block may come with no pointer at all.
  if (n != 0 && detail::may_stage(uintptr_t(__builtin_frame_address(0)))) {
    std::memmove(memory() + linear(kDataSeg, 0), p, n);
  }
  return 0;
}

extern "C" uint16_t pc_nearz(const char* s) {
  // A string with no NUL in the whole segment is cut at the segment's end;
  // the service then finds no NUL and refuses the name.
  std::size_t n = strnlen(s, 0x10000);
  if (n < 0x10000) ++n;
  if (detail::may_stage(uintptr_t(__builtin_frame_address(0)))) {
    std::memmove(memory() + linear(kDataSeg, 0), s, n);
  }
  return 0;
}

extern "C" void pc_fetch(void* p, uint16_t off, uint16_t n) {
  if (n == 0) return;
  const uint8_t* seg = memory() + linear(kDataSeg, 0);
  // A block that runs past the segment's end goes on at its start, as a
  // 16-bit offset does.
  const uint16_t first = uint16_t(std::min<uint32_t>(n, 0x10000u - off));
  std::memmove(p, seg + off, first);
  if (first < n) std::memmove(static_cast<uint8_t*>(p) + first, seg, n - first);
}

extern "C" void pc_show(void) {
  pcemu::detail::ensure_on();
  pcemu::detail::show();
}
