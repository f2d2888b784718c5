// memory.cpp - the emulated PC's real-mode memory and its power-on.
//
// The memory is a private anonymous mapping: the system hands out zero
// pages as they are first touched, so power-on clears nothing and a run
// pays only for the pages it uses. reset() gives the pages back.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace pcemu {

uint8_t* detail::ram = nullptr;
bool detail::powered = false;
using detail::powered;
using detail::ram;

namespace {

// The exit status of a program whose emulated PC got no memory: above the
// MS-DOS error codes (1 to 99) and the tool's own statuses (100 to 103).
constexpr int kExitNoMemory = 104;

static_assert(kMemorySize == 1 << 20, "the message below says 1 MiB");

// No machine without memory, and nothing the program could do about it:
// the program ends, saying why, rather than by a signal with no word.
[[noreturn]] void no_memory(int error) {
  // _exit, not exit: exit handlers, the program's own among them, could
  // call back into a machine that has no memory. What the program printed
  // is flushed by hand first, so that the line below comes after it.
  std::fflush(nullptr);
  static constexpr char kWhat[] =
      "zul: cannot get the emulated PC's 1 MiB of memory: ";
  const char* const reason = std::strerror(error);
  char line[sizeof kWhat + 128];
  std::size_t n = sizeof kWhat - 1;
  std::memcpy(line, kWhat, n);
  const std::size_t length = std::min(std::strlen(reason), sizeof line - n - 1);
  std::memcpy(line + n, reason, length);
  n += length;
  line[n++] = '\n';
  if (::write(STDERR_FILENO, line, n) < 0) {
    // Nowhere left to say it; the status still tells.
  }
  ::_exit(kExitNoMemory);
}

// Every page of memory reads as zero afterwards.
void zero_memory() {
  if (ram == nullptr) {
    void* m = ::mmap(nullptr, kMemorySize, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) no_memory(errno);
    ram = static_cast<uint8_t*>(m);
  } else if (::madvise(ram, kMemorySize, MADV_DONTNEED) != 0) {
    std::memset(ram, 0, kMemorySize);
  }
}

// The timer count (a dword at 006Ch) and the midnight flag (0470h) follow
// the clock: they are brought up to date once per read that touches them,
// so that a word read never tears.
void refresh_timer(uint32_t addr, uint32_t length) {
  constexpr uint32_t count = linear(kBdaSeg, bda::kTicks);
  constexpr uint32_t flag = linear(kBdaSeg, bda::kMidnight);
  if (addr + length > count && addr <= flag) {
    const detail::TimerCount t = detail::timer_read();
    for (int i = 0; i < 4; ++i) ram[count + i] = uint8_t(t.ticks >> 8 * i);
    if (t.midnight) ram[flag] = 1;
  } else {
    detail::timer_activity();  // a program that reads elsewhere is busy
  }
}

}  // namespace

uint8_t* memory() {
  detail::ensure_on();
  return ram;
}

uint8_t peekb(uint32_t addr) {
  detail::ensure_on();
  addr &= kMemorySize - 1;
  refresh_timer(addr, 1);
  return ram[addr];
}

uint16_t peekw(uint32_t addr) {
  detail::ensure_on();
  addr &= kMemorySize - 1;
  refresh_timer(addr, 2);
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
  detail::keyboard_reset();
  detail::mouse_reset();
}

}  // namespace pcemu
