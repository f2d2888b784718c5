// timer.cpp - the BIOS timer count at 0040:006C and the clock behind it.
//
// A PC's BIOS reads the time of day from the real-time clock once, at
// boot, and from then on counts the timer's ticks. So does this machine:
// it takes the host's local time of day at power-on and advances with the
// host's monotonic clock, so that a later adjustment of the host's clock
// never moves the count.
#include <time.h>

#include <utility>

#include "arith.h"
#include "internal.h"

namespace pcemu {
namespace {

using detail::kNsPerSecond;
// Channel 0 counts from 0, the longest count, for each tick.
constexpr uint64_t kClocksPerTick = pc::pit::kFullCount;
// A program that reads the same count this many times in a row, with no
// other use of the machine in between, is waiting for the next tick.
constexpr unsigned kPollsBeforeSleep = 8;
// A count that a program has polled for this long without a change (a
// clock that stands still) moves on by one, as if the tick it waits for
// had come: two tick periods, about 110 ms.
constexpr uint64_t kStallNs =
    2 * kClocksPerTick * kNsPerSecond / pc::pit::kClockHz;

std::function<uint64_t()> injected;
std::function<uint64_t()> wall_clock;  // only for tests; else the host's

struct Timer {
  // The host's clock at power-on, and what it was in local time of day
  // (ns since local midnight), worked out when first asked for: the time
  // zone takes the C library a file read, which most runs never need.
  timespec boot_clock = {};
  bool boot_known = false;
  uint64_t boot_time_of_day = 0;
  uint64_t boot_monotonic = 0;
  uint64_t nudges = 0;  // ticks added to a clock that stood still
  bool read_before = false;
  uint32_t last_count = 0;
  uint64_t last_total = 0;
  uint64_t same_since = 0;  // monotonic ns when last_count first came
  unsigned polls = 0;       // reads of last_count in a row
} timer;

// Nanoseconds since local midnight at the host's time ts.
uint64_t time_of_day(const timespec& ts) {
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  int64_t secs = (int64_t(ts.tv_sec) + local.tm_gmtoff) % 86400;
  if (secs < 0) secs += 86400;
  return uint64_t(secs) * kNsPerSecond + uint64_t(ts.tv_nsec);
}

uint64_t boot_time_of_day() {
  if (!timer.boot_known) {
    timer.boot_time_of_day = time_of_day(timer.boot_clock);
    timer.boot_known = true;
  }
  return timer.boot_time_of_day;
}

uint64_t ticks_at(uint64_t ns) {
  return detail::mul_div(ns, pc::pit::kClockHz, kClocksPerTick * kNsPerSecond);
}

// The first nanosecond of tick k.
uint64_t start_of_tick(uint64_t k) {
  return detail::mul_div_up(k, kClocksPerTick * kNsPerSecond,
                            pc::pit::kClockHz);
}

// Nanoseconds since local midnight of the day the machine was powered on.
uint64_t now_ns() {
  if (injected) return injected();
  return boot_time_of_day() + detail::monotonic_ns() - timer.boot_monotonic;
}

void forget_reads() {
  timer.read_before = false;
  timer.polls = 0;
  timer.nudges = 0;
}

}  // namespace

namespace detail {

void timer_reset() {
  timer = {};
  if (wall_clock) {
    timer.boot_time_of_day = wall_clock();
    timer.boot_known = true;
  } else {
    clock_gettime(CLOCK_REALTIME, &timer.boot_clock);
  }
  timer.boot_monotonic = monotonic_ns();
}

void timer_activity() { timer.polls = 0; }

TimerCount timer_read() {
  uint64_t ns = now_ns();
  uint64_t total = ticks_at(ns) + timer.nudges;
  uint32_t count = uint32_t(total % pc::pit::kTicksPerDay);
  const uint64_t real = monotonic_ns();
  if (timer.read_before && count == timer.last_count) {
    if (++timer.polls >= kPollsBeforeSleep && !injected) {
      // Nothing can happen on this machine before the next tick but the
      // tick itself: sleep until it is due instead of spinning.
      sleep_until(timer.boot_monotonic + start_of_tick(ticks_at(ns) + 1) -
                  boot_time_of_day());
      ns = now_ns();
      total = ticks_at(ns) + timer.nudges;
      count = uint32_t(total % pc::pit::kTicksPerDay);
    } else if (real - timer.same_since >= kStallNs) {
      ++timer.nudges;
      ++total;
      count = uint32_t(total % pc::pit::kTicksPerDay);
    }
  }
  // The count went back, or a whole day went by: midnight has passed.
  const bool midnight =
      timer.read_before && (count < timer.last_count ||
                            total / pc::pit::kTicksPerDay >
                                timer.last_total / pc::pit::kTicksPerDay);
  if (!timer.read_before || count != timer.last_count) {
    timer.same_since = real;
    timer.polls = 0;
  }
  timer.read_before = true;
  timer.last_count = count;
  timer.last_total = total;
  return {count, midnight};
}

void set_wall_clock(std::function<uint64_t()> clock) {
  wall_clock = std::move(clock);
}

}  // namespace detail

void set_clock(std::function<uint64_t()> clock) {
  injected = std::move(clock);
  forget_reads();
}

}  // namespace pcemu
