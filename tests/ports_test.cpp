// I/O ports and the clock behind the BIOS tick count.
#include <gtest/gtest.h>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"

namespace {

class Ports : public testing_support::EmulatedPc {
 protected:
  void TearDown() override {
    pcemu::set_clock({});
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

}  // namespace
