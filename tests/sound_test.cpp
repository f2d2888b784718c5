// The speaker tones: the port traffic of sound1 and beep, in its order, and
// the wait for changes of the tick count, on clocks that tests drive.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "arith.h"
#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

using pcemu::PortAccess;
constexpr uint16_t kSpk = pc::port::kSystemControl;
constexpr uint16_t kCtl = pc::port::kPitControl;
constexpr uint16_t kCh2 = pc::port::kPitChannel2;

// The middle of tick k, in nanoseconds since midnight.
uint64_t tick_ns(uint64_t k) {
  return pcemu::detail::mul_div(2 * k + 1, 65536ull * 1000000000,
                                2 * pc::pit::kClockHz);
}

uint16_t tick_word() { return pc_peekw(pc::seg::kBda, pc::bda::kTicks); }

class Sound : public testing_support::EmulatedPc {
 protected:
  // Port 61h starts with bits that are not the speaker's, which every
  // write must keep.
  static constexpr uint8_t kOther = 0x4C;

  void SetUp() override {
    EmulatedPc::SetUp();
    pc_outb(kSpk, kOther);
    pcemu::clear_port_log();
  }
  void TearDown() override {
    pcemu::set_clock({});
    EmulatedPc::TearDown();
  }

  // A clock that gives the ticks of `script` one read after the other,
  // then stays on the last.
  void script(std::vector<uint32_t> ticks) {
    script_ = std::move(ticks);
    reads_ = 0;
    pcemu::set_clock([this] {
      const std::size_t i = std::min(reads_++, script_.size() - 1);
      return tick_ns(script_[i]);
    });
  }
  // A clock that moves on by one tick at every read.
  void running_clock() {
    reads_ = 0;
    pcemu::set_clock([this] { return tick_ns(1000 + reads_++); });
  }

  static std::vector<PortAccess> tone_on(uint16_t divisor) {
    return {{kSpk, kOther, false},
            {kSpk, kOther, true},
            {kCtl, 0xB6, true},
            {kCh2, uint8_t(divisor), true},
            {kCh2, uint8_t(divisor >> 8), true},
            {kSpk, kOther, false},
            {kSpk, kOther | 3, true}};
  }
  static std::vector<PortAccess> off(uint8_t before) {
    return {{kSpk, before, false}, {kSpk, kOther, true}, {kCtl, 0xB6, true}};
  }

  std::vector<uint32_t> script_;
  std::size_t reads_ = 0;
};

struct Traffic {
  const char* name;
  bool beep;
  uint16_t freq, ticks;
  int divisor;  // -1: no tone is started
};

class SoundTraffic : public Sound,
                     public testing::WithParamInterface<Traffic> {};

// The ports in their order; the tick count is read once and then once per
// change (the clock moves on at every read).
TEST_P(SoundTraffic, WritesThePortsInOrderAndLeavesTheSpeakerOff) {
  const Traffic& c = GetParam();
  running_clock();
  if (c.beep) {
    beep();
  } else {
    sound1(c.freq, c.ticks);
  }
  std::vector<PortAccess> want;
  if (c.divisor >= 0) want = tone_on(uint16_t(c.divisor));
  const auto tail = off(c.divisor >= 0 ? kOther | 3 : kOther);
  want.insert(want.end(), tail.begin(), tail.end());
  EXPECT_EQ(pcemu::port_log(), want);
  EXPECT_EQ(reads_, c.ticks == 0 ? 0u : c.ticks + 1u);
  EXPECT_EQ(pc_inb(kSpk), kOther) << "the speaker must be off";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SoundTraffic,
    testing::Values(
        Traffic{"BeepIs500HzForFourTicks", true, 0, 4, 2386},
        Traffic{"Sound1000HzLoadsA9Then04", false, 1000, 3, 0x04A9},
        Traffic{"NoTicksSwitchesOnAndAtOnceOff", false, 500, 0, 2386},
        Traffic{"NoFrequencyOnlyWaitsAndSwitchesOff", false, 0, 2, -1},
        Traffic{"NothingAtAllStillSwitchesOff", false, 0, 0, -1},
        Traffic{"Frequency65535LoadsDivisor18", false, 0xFFFF, 1, 18},
        Traffic{"Frequency19IsTheLowestInRange", false, 19, 1, 62798},
        Traffic{"Frequency18GivesTheLowestTone", false, 18, 1, 0xFFFF},
        Traffic{"Frequency1GivesTheLowestTone", false, 1, 1, 0xFFFF},
        Traffic{"TicksMinus1Are65535Changes", false, 1000, 0xFFFF, 0x04A9}),
    [](const auto& info) { return std::string(info.param.name); });

struct Wait {
  const char* name;
  std::vector<uint32_t> ticks;  // what the clock gives, read by read
  uint16_t changes;
  std::size_t reads;  // reads until the wait ends
};

class SoundWait : public Sound, public testing::WithParamInterface<Wait> {};

// The wait ends at the read that sees the n-th change, and the speaker is
// switched off after it.
TEST_P(SoundWait, EndsAtTheNthChangeOfTheTickWord) {
  const Wait& c = GetParam();
  script(c.ticks);
  sound1(0, c.changes);
  EXPECT_EQ(reads_, c.reads);
  EXPECT_EQ(pcemu::port_log(), off(kOther));
}

INSTANTIATE_TEST_SUITE_P(
    Clocks, SoundWait,
    testing::Values(
        Wait{"SlowTicks", {7, 7, 7, 8, 8, 9, 9, 9, 9, 10, 11}, 3, 10},
        // The count goes back at midnight: every later pass ends at once.
        Wait{"MidnightEndsTheWaitEarly",
             {0x1800AE, 0x1800AE, 0x1800AF, 0x1800AF, 0, 0, 0, 0, 1},
             5,
             8},
        // A jump by 3 counts as three changes.
        Wait{"JumpForwardCountsAsManyChanges",
             {10, 10, 13, 13, 13, 13, 14, 15, 16},
             5,
             8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Sound, MidnightSetsTheFlagAndTheCountStartsAgain) {
  // Every read of the count or the flag takes the clock's next value.
  script({0x1800AF, 0x1800AF, 0});
  pcemu::pokeb(pcemu::linear(pc::seg::kBda, pc::bda::kMidnight), 0);
  EXPECT_EQ(tick_word(), 0x00AF);
  EXPECT_EQ(pc_peekb(pc::seg::kBda, pc::bda::kMidnight), 0);
  EXPECT_EQ(tick_word(), 0);
  EXPECT_EQ(pc_peekw(pc::seg::kBda, pc::bda::kTicks + 2), 0);
  EXPECT_EQ(pc_peekb(pc::seg::kBda, pc::bda::kMidnight), 1);
}

// A clock that stands still (the timer stopped) must not hang a program:
// a count polled for two tick periods without a change moves on by one.
TEST_F(Sound, ClockThatStandsStillEndsTheWaitAfterTwoTickPeriodsEach) {
  pcemu::set_clock([] { return tick_ns(500); });
  const uint16_t before = tick_word();
  const auto start = std::chrono::steady_clock::now();
  sound1(1000, 2);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(uint16_t(tick_word() - before), 2);
  EXPECT_GE(took, std::chrono::milliseconds(2 * 100));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(pc_inb(kSpk), kOther);
}

// On the host's clock the wait sleeps between ticks and still ends at the
// read that sees the second change.
TEST_F(Sound, WaitOnTheHostClockEndsAtTheChange) {
  const uint16_t before = tick_word();
  sound1(0, 2);
  EXPECT_EQ(uint16_t(tick_word() - before), 2);
}

// Reads of the tick word during one whole tick, from one change to the
// next, with `between` done after every read.
template <typename F>
int reads_in_a_tick(F between) {
  const uint16_t start = tick_word();
  while (tick_word() == start) between();
  const uint16_t first = tick_word();
  int reads = 1;
  for (; tick_word() == first; ++reads) between();
  return reads;
}

// A program that only polls the tick word sleeps until the next tick; one
// that does anything else with the machine in between keeps running.
TEST_F(Sound, PollingTheHostClockSleepsUntilTheNextTick) {
  EXPECT_LE(reads_in_a_tick([] {}), 10);
  EXPECT_GT(reads_in_a_tick([] { pc_inb(kSpk); }), 100);
  EXPECT_GT(reads_in_a_tick([] { pc_peekb(pc::seg::kBda, 0x62); }), 100);
}

}  // namespace
