// memory.cpp - the emulated PC's real-mode memory and its power-on.
#include <cstring>

#include "internal.h"

namespace pcemu {
namespace {

uint8_t ram[kMemorySize];
bool powered = false;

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
  std::memset(ram, 0, sizeof ram);
  detail::vectors_reset();
  detail::ports_reset();
  detail::dos_reset();
  detail::video_reset();
  detail::console_reset();
}

}  // namespace pcemu
