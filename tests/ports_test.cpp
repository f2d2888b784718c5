// I/O ports and the clock behind the BIOS tick count.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <thread>

#include "arith.h"
#include "internal.h"
#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"

namespace {

class Ports : public testing_support::EmulatedPc {
 protected:
  void TearDown() override {
    pcemu::set_clock({});
    pcemu::detail::set_wall_clock({});
    EmulatedPc::TearDown();
  }
};

TEST_F(Ports, LogKeepsEveryAccessInOrder) {
  pc_outb(pc::port::kSystemControl, 0x4F);
  const uint8_t back = pc_inb(0x61);
  pc_outb(0x43, 0xB6);
  EXPECT_EQ(back, 0x4F);
  const std::vector<pcemu::PortAccess> want = {
      {0x61, 0x4F, true}, {0x61, 0x4F, false}, {0x43, 0xB6, true}};
  EXPECT_EQ(pcemu::port_log(), want);
  pcemu::reset();
  EXPECT_TRUE(pcemu::port_log().empty());
}

TEST_F(Ports, LogStaysBoundedAndKeepsTheLatest) {
  for (uint32_t i = 0; i < 200000; ++i) pc_outb(0x42, uint8_t(i));
  ASSERT_LE(pcemu::port_log().size(), 70000u);
  EXPECT_EQ(pcemu::port_log().back().value, uint8_t(199999));
}

// A tick every 65536 / 1193180 s; the word holds the low 16 bits of the
// count since midnight.
TEST_F(Ports, TickWordFollowsTheClock) {
  struct {
    uint64_t ns;
    uint16_t ticks;
  } cases[] = {
      {0, 0},
      {54925000, 0},                // just before the first tick
      {54926000, 1},                // just after it
      {1000000000, 18},             // 18.2 ticks a second
      {3600000000000ull, 7},        // 65543 ticks in an hour: the word wrapped
      {86399990000000ull, 0x00AF},  // the last tick of the day, 1800AFh
      {86399999999999ull, 0},       // 1800B0h is a new day
  };
  for (const auto& c : cases) {
    pcemu::set_clock([ns = c.ns] { return ns; });
    EXPECT_EQ(pc_peekw(0x0040, 0x006C), c.ticks) << c.ns;
    EXPECT_EQ(pc_peekb(0x0040, 0x006C), uint8_t(c.ticks)) << c.ns;
  }
}

// The ticks of a time of day, as the BIOS counts them.
uint32_t ticks_of(uint64_t ns) {
  return uint32_t(
      pcemu::detail::mul_div(ns, pc::pit::kClockHz, 65536ull * 1000000000ull));
}

uint32_t timer_count() {
  return pc_peekw(0x0040, 0x006C) | uint32_t(pc_peekw(0x0040, 0x006E)) << 16;
}

// The count starts from the time of day at power-on, like a BIOS reading
// its real-time clock at boot, and then follows the monotonic clock: a
// host whose clock is set an hour on meanwhile does not move it.
TEST_F(Ports, CountTakesTheTimeOfDayAtPowerOnOnly) {
  // The middle of a tick a little after 10:00.
  uint64_t wall =
      (2 * 655400ull + 1) * 65536ull * 1000000000ull / (2 * pc::pit::kClockHz);
  pcemu::detail::set_wall_clock([&wall] { return wall; });
  pcemu::reset();
  // A tick may pass between the power-on and the read on a busy host.
  const uint32_t at_boot = timer_count();
  EXPECT_LE(at_boot - ticks_of(wall), 1u);
  wall += 3600ull * 1000000000ull;
  EXPECT_LT(timer_count() - at_boot, 100u) << "an hour is 65543 ticks";
  pcemu::reset();
  EXPECT_LE(timer_count() - ticks_of(wall), 1u)
      << "a new power-on reads it again";
}

TEST_F(Ports, CountFollowsTheHostsLocalTimeAndRunsOn) {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  const uint64_t secs = uint64_t(ts.tv_sec + local.tm_gmtoff) % 86400;
  pcemu::reset();
  const uint32_t now = ticks_of(secs * 1000000000ull + uint64_t(ts.tv_nsec));
  const uint32_t at_boot = timer_count();
  EXPECT_LE(at_boot - now, 1u) << "a tick at most between the two reads";
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  const uint32_t later = timer_count() - at_boot;
  EXPECT_GE(later, 2u);
  EXPECT_LE(later, 40u);
}

}  // namespace
