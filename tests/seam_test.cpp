// The seam's staging of buffers into the program data segment, where the
// emulated DOS reads names and records from: a buffer that already lies in
// emulated memory, overlapping where it is staged, arrives intact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"

namespace {

using pcemu::kDataSeg;
using pcemu::linear;
using pcemu::memory;

struct Overlap {
  const char* name;
  int32_t from;  // where the buffer lies, relative to the data segment
  uint16_t length;
};

void PrintTo(const Overlap& c, std::ostream* os) { *os << c.name; }

class Staging : public testing_support::EmulatedPc,
                public testing::WithParamInterface<Overlap> {
 protected:
  // Fills the n bytes at `at` with a pattern no shift leaves unchanged,
  // and returns it.
  std::vector<uint8_t> fill(uint32_t at, std::size_t n) {
    std::vector<uint8_t> want(n);
    for (std::size_t i = 0; i < n; ++i) {
      want[i] = uint8_t(i * 7 + 1 + i / 251);
      memory()[at + i] = want[i];
    }
    return want;
  }

  // The first byte where the staged bytes differ, or -1.
  static long first_difference(const std::vector<uint8_t>& want) {
    const uint8_t* staged = memory() + linear(kDataSeg, 0);
    for (std::size_t i = 0; i < want.size(); ++i) {
      if (staged[i] != want[i]) return long(i);
    }
    return -1;
  }
};

TEST_P(Staging, BlockArrivesIntact) {
  const Overlap& c = GetParam();
  const uint32_t at = uint32_t(int32_t(linear(kDataSeg, 0)) + c.from);
  const std::vector<uint8_t> want = fill(at, c.length);
  const uint16_t addr = pc_near(memory() + at, c.length);
  EXPECT_EQ(first_difference(want), -1) << "staged at offset " << addr;
}

TEST_P(Staging, StringArrivesIntact) {
  const Overlap& c = GetParam();
  const uint32_t at = uint32_t(int32_t(linear(kDataSeg, 0)) + c.from);
  std::vector<uint8_t> want = fill(at, c.length);
  for (uint8_t& b : want) b = b == 0 ? 1 : b;
  for (std::size_t i = 0; i < want.size(); ++i) memory()[at + i] = want[i];
  memory()[at + c.length] = 0;
  want.push_back(0);
  const uint16_t addr = pc_nearz(reinterpret_cast<const char*>(memory() + at));
  EXPECT_EQ(first_difference(want), -1) << "staged at offset " << addr;
}

INSTANTIATE_TEST_SUITE_P(
    Seam, Staging,
    testing::Values(Overlap{"AlreadyInPlace", 0, 258},
                    Overlap{"JustAbove", 1, 258},
                    Overlap{"FurtherUpInTheSegment", 100, 258},
                    Overlap{"JustBelowTheSegment", -16, 258},
                    Overlap{"BelowTheSegment", -200, 1000}),
    [](const testing::TestParamInfo<Overlap>& info) {
      return info.param.name;
    });

}  // namespace
