// ports.cpp - I/O ports and the clock behind the BIOS tick count.
#include <ctime>
#include <utility>

#include "internal.h"

namespace pcemu {
namespace {

std::vector<PortAccess> log;
uint8_t port61 = 0;
std::function<uint64_t()> clock_ns;

// The host's real-time clock, in nanoseconds since local midnight.
uint64_t host_clock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  int64_t secs = (int64_t(ts.tv_sec) + local.tm_gmtoff) % 86400;
  if (secs < 0) secs += 86400;
  return uint64_t(secs) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The log keeps the latest accesses only, so a program that runs for
// hours does not grow it without end.
constexpr std::size_t kLogLimit = 1 << 16;

void record(PortAccess access) {
  if (log.size() >= kLogLimit) {
    log.erase(log.begin(), log.begin() + kLogLimit / 2);
  }
  log.push_back(access);
}

}  // namespace

namespace detail {

void ports_reset() {
  log.clear();
  port61 = 0;
}

uint16_t tick_word() {
  uint64_t ns = clock_ns ? clock_ns() : host_clock();
  // A tick every 65536 / 1193180 s. The count goes back to 0 when it
  // reaches 1800B0h, which falls 2 ms before midnight.
  const unsigned __int128 ticks = (unsigned __int128)ns * pc::pit::kClockHz /
                                  (65536ull * 1000000000ull) %
                                  pc::pit::kTicksPerDay;
  return uint16_t(ticks);
}

}  // namespace detail

const std::vector<PortAccess>& port_log() { return log; }
void clear_port_log() { log.clear(); }
void set_clock(std::function<uint64_t()> clock) { clock_ns = std::move(clock); }

}  // namespace pcemu

extern "C" uint8_t pc_inb(uint16_t port) {
  pcemu::detail::ensure_on();
  uint8_t v = port == pc::port::kSystemControl ? pcemu::port61 : 0xFF;
  pcemu::record({port, v, false});
  return v;
}

extern "C" void pc_outb(uint16_t port, uint8_t value) {
  pcemu::detail::ensure_on();
  if (port == pc::port::kSystemControl) pcemu::port61 = value;
  pcemu::record({port, value, true});
}
