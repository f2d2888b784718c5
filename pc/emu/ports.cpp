// ports.cpp - I/O ports: the port log, and the timer and speaker behind
// ports 42h, 43h and 61h.
#include "internal.h"

namespace pcemu {
namespace {

std::vector<PortAccess> log;
uint8_t port61 = 0;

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
  timer_reset();
  speaker_reset();
}

}  // namespace detail

const std::vector<PortAccess>& port_log() { return log; }
void clear_port_log() { log.clear(); }

}  // namespace pcemu

extern "C" uint8_t pc_inb(uint16_t port) {
  pcemu::detail::owner_only();
  pcemu::detail::ensure_on();
  pcemu::detail::timer_activity();
  // Port 61h gives back the byte last written.
  uint8_t v = port == pc::port::kSystemControl ? pcemu::port61 : 0xFF;
  pcemu::record({port, v, false});
  return v;
}

extern "C" void pc_outb(uint16_t port, uint8_t value) {
  pcemu::detail::owner_only();
  pcemu::detail::ensure_on();
  pcemu::detail::timer_activity();
  if (port == pc::port::kSystemControl) pcemu::port61 = value;
  pcemu::record({port, value, true});
  pcemu::detail::speaker_write(port, value);
}
