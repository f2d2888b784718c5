// memory.cpp - the emulated PC's real-mode memory and its power-on.
//
// The memory is a private anonymous mapping: the system hands out zero
// pages as they are first touched, so power-on clears nothing and a run
// pays only for the pages it uses. reset() gives the pages back.
#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

#include "internal.h"

namespace pcemu {
namespace {

uint8_t* ram = nullptr;
bool powered = false;

// Every page of memory reads as zero afterwards.
void zero_memory() {
  if (ram == nullptr) {
    void* m = ::mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();  // no machine without memory
    ram = static_cast<uint8_t*>(m);
  } else if (::madvise(ram, kMemorySize, MADV_DONTNEED) != 0) {
    std::memset(ram, 0, kMemorySize);
  }
}

// The tick word follows the host clock: it is brought up to date whenever
// a read touches it, once per read so that a word read never tears.
void refresh_ticks(uint32_t addr, uint32_t length) {
  constexpr uint32_t ticks = linear(kBdaSeg, bda::kTicks);
  if (addr + length > ticks && addr < ticks + 2) {
    uint16_t t = detail::tick_word();
    ram[ticks] = uint8_t(t);
    ram[ticks + 1] = uint8_t(t >> 8);
  }
}

}  // namespace

namespace detail {

void ensure_on() {
  if (!powered) reset();
}

}  // namespace detail

uint8_t* memory() {
  detail::ensure_on();
  return ram;
}

uint8_t peekb(uint32_t addr) {
  detail::ensure_on();
  addr &= kMemorySize - 1;
  refresh_ticks(addr, 1);
  return ram[addr];
}

uint16_t peekw(uint32_t addr) {
  detail::ensure_on();
  addr &= kMemorySize - 1;
  refresh_ticks(addr, 2);
  return uint16_t(ram[addr] | ram[(addr + 1) & (kMemorySize - 1)] << 8);
}

void pokeb(uint32_t addr, uint8_t v) {
  detail::ensure_on();
  ram[addr & (kMemorySize - 1)] = v;
}

void pokew(uint32_t addr, uint16_t v) {
  pokeb(addr, uint8_t(v));
  pokeb(addr + 1, uint8_t(v >> 8));
}

void reset() {
  powered = true;
  zero_memory();
  detail::vectors_reset();
  detail::ports_reset();
  detail::dos_reset();
  detail::video_reset();
  detail::console_reset();
}

}  // namespace pcemu
