// gdosint against hooked vectors: how a register image becomes a service's
// registers, and how the status and the output image come back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "pcemu.h"
#include "support/emulated_pc.h"
#include "zul.h"

namespace {

// A user vector that nothing built in answers.
constexpr uint8_t kVector = 0x60;

// Compares the whole record byte by byte, so a wrong value in any field fails. This relies on
// intregs having no padding bytes.
bool same(const intregs& a, const intregs& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Each 16-bit field reads 0xA5A5, so an output field that gdosint fails to write shows up instead
// of passing as a plausible zero.
intregs garbage() {
  intregs r;
  std::memset(&r, 0xA5, sizeof r);
  return r;
}

// The PC's reset afterwards keeps a hook from outliving the test whose
// locals it refers to.
class Gdosint : public testing_support::EmulatedPc {
 protected:
  // Hooks vector n with a service that records what it got and then
  // leaves the registers as `act` makes them.
  void serve(uint8_t n, std::function<void(pcregs&)> act = {}) {
    // The registers are copied into seen before act runs, so seen holds what gdosint passed in,
    // not what the service left. The hook keeps its own copy of act, but refers to the fixture.
    pcemu::hook(n, [this, act](pcregs& r) {
      seen.push_back(r);
      if (act) act(r);
    });
  }

  // One entry per service call, oldest first. Tests that loop and count calls clear it before each
  // case.
  std::vector<pcregs> seen;
};

// With carry clear the status is 0 whatever AX holds, even 0xFFFF. With carry set it is AX read as
// signed, so 0x8000 gives -32768. Carry with AX 0 gives 99, which keeps that failure distinct from
// success. AH and AL come back in every case.
TEST_F(Gdosint, StatusComesFromCarryAndAx) {
  struct Case {
    uint16_t carry, ax;
    int16_t status;
    uint16_t ah, al;
  } const cases[] = {
      {0, 0x0000, 0, 0x00, 0x00},   {0, 0x1234, 0, 0x12, 0x34},
      {0, 0xFFFF, 0, 0xFF, 0xFF},   {1, 0x0005, 5, 0x00, 0x05},
      {1, 0x0100, 256, 0x01, 0x00}, {1, 0xFFFF, -1, 0xFF, 0xFF},
      {1, 0x8000, -32768, 0x80, 0}, {1, 0x0000, 99, 0x00, 0x00},
  };
  for (const Case& c : cases) {
    serve(kVector, [&c](pcregs& r) {
      r.ax = c.ax;
      r.carry = c.carry;
    });
    const intregs in{};
    intregs out = garbage();
    EXPECT_EQ(gdosint(kVector, &in, &out), c.status) << c.ax;
    EXPECT_EQ(out.ah, c.ah) << c.ax;
    EXPECT_EQ(out.al, c.al) << c.ax;
  }
}

TEST_F(Gdosint, CarryIsClearWhenTheServiceStarts) {
  // As the hook never writes carry, both the 0 status and the recorded flag depend on what gdosint
  // set before the call.
  serve(kVector);  // leaves the flag alone
  const intregs in{};
  intregs out;
  EXPECT_EQ(gdosint(kVector, &in, &out), 0);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].carry, 0);
}

// Each byte field to its own half of its own register.
struct ByteField {
  const char* name;
  uint16_t intregs::*field;
  uint16_t pcregs::*reg;
  int shift;  // 8 for the high byte
};
// The row order matters: OutputByteFieldsHoldOneRegisterHalfEach matches its expected values to
// these rows by index.
const ByteField kByteFields[] = {
    {"AH", &intregs::ah, &pcregs::ax, 8}, {"AL", &intregs::al, &pcregs::ax, 0},
    {"BH", &intregs::bh, &pcregs::bx, 8}, {"BL", &intregs::bl, &pcregs::bx, 0},
    {"CH", &intregs::ch, &pcregs::cx, 8}, {"CL", &intregs::cl, &pcregs::cx, 0},
    {"DH", &intregs::dh, &pcregs::dx, 8}, {"DL", &intregs::dl, &pcregs::dx, 0},
};

TEST_F(Gdosint, OnlyTheLowByteOfAByteFieldTravels) {
  serve(kVector);
  for (const ByteField& f : kByteFields) {
    // 0xFFFF shows a high byte spilling into the other half: in AL it must give AX 0x00FF. 0x1234
    // shows which byte was taken.
    for (const uint16_t value : {uint16_t(0xFFFF), uint16_t(0x1234)}) {
      seen.clear();
      intregs in{};
      in.*f.field = value;
      intregs out;
      gdosint(kVector, &in, &out);
      ASSERT_EQ(seen.size(), 1u);
      const pcregs& r = seen[0];
      // All four registers are checked for each field, so a byte that also lands in a wrong
      // register fails.
      for (const uint16_t pcregs::*reg :
           {&pcregs::ax, &pcregs::bx, &pcregs::cx, &pcregs::dx}) {
        // For BH and 0x1234 this is 0x34 << 8, so BX must be 0x3400 and the other three 0.
        const uint16_t want =
            reg == f.reg ? uint16_t((value & 0xFF) << f.shift) : 0;
        EXPECT_EQ(r.*reg, want) << f.name << " " << value;
      }
    }
  }
}

TEST_F(Gdosint, OutputByteFieldsHoldOneRegisterHalfEach) {
  // The halves differ, so a swap shows. Those with the top bit set, such as 0xFE, would come back
  // as 0xFFFE if they were sign-extended.
  serve(kVector, [](pcregs& r) {
    r.ax = 0x0102;
    r.bx = 0x0304;
    r.cx = 0xFFFE;
    r.dx = 0x80FF;
  });
  const intregs in{};
  intregs out = garbage();
  gdosint(kVector, &in, &out);
  const uint16_t want[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE, 0x80, 0xFF};
  for (size_t i = 0; i < std::size(kByteFields); ++i) {
    EXPECT_EQ(out.*kByteFields[i].field, want[i]) << kByteFields[i].name;
  }
}

TEST_F(Gdosint, OneRecordServesAsInputAndOutput) {
  serve(kVector, [](pcregs& r) {
    r.ax = 0xA1A2;
    r.bx = 0xB1B2;
    r.cx = 0xC1C2;
    r.dx = 0xD1D2;
    r.si = 0x5150;
    r.di = 0xD1D0;
    r.ds = 0x0DDD;
    r.es = 0x0EEE;
  });
  // The 0xFF high bytes must be dropped on the way in: 0xFF01 and 0xFF02 together make AX 0x0102.
  intregs rec{0x2222, 0x3333, 0x4444, 0x5555, 0xFF01, 0xFF02,
              0xFF03, 0xFF04, 0xFF05, 0xFF06, 0xFF07, 0xFF08};
  gdosint(kVector, &rec, &rec);

  ASSERT_EQ(seen.size(), 1u);
  const pcregs& r = seen[0];
  EXPECT_EQ(r.ax, 0x0102);
  EXPECT_EQ(r.bx, 0x0304);
  EXPECT_EQ(r.cx, 0x0506);
  EXPECT_EQ(r.dx, 0x0708);
  EXPECT_EQ(r.si, 0x4444);
  EXPECT_EQ(r.di, 0x5555);
  EXPECT_EQ(r.ds, 0x2222);
  EXPECT_EQ(r.es, 0x3333);

  // DS is the data segment, not the 0x0DDD the service left, while ES is the service's 0x0EEE. No
  // input value may survive in the shared record.
  const intregs want{pc_dataseg(), 0x0EEE, 0x5150, 0xD1D0, 0xA1, 0xA2,
                     0xB1,         0xB2,   0xC1,   0xC2,   0xD1, 0xD2};
  EXPECT_TRUE(same(rec, want));
}

TEST_F(Gdosint, SegmentsOf0MeanTheDataSegmentAndOnlyEsComesBack) {
  struct Case {
    const char* label;
    uint16_t ds_in, es_in;
    // Empty means the service leaves the register alone, which differs from setting it to 0 as the
    // last row does.
    std::optional<uint16_t> ds_left, es_left;  // what the service sets
    uint16_t ds_seen, es_seen, es_out;
  } const cases[] = {
      {"both 0", 0, 0, {}, {}, pc_dataseg(), pc_dataseg(), pc_dataseg()},
      {"both given", 0x2000, 0x3000, {}, {}, 0x2000, 0x3000, 0x3000},
      {"service moves DS and ES", 0x2000, 0, 0x7777, 0x8888, 0x2000,
       pc_dataseg(), 0x8888},
      {"service moves DS to 0", 0, 0x3000, 0x0000, 0x0000, pc_dataseg(), 0x3000,
       0x0000},
  };
  for (const Case& c : cases) {
    seen.clear();
    serve(kVector, [&c](pcregs& r) {
      if (c.ds_left) r.ds = *c.ds_left;
      if (c.es_left) r.es = *c.es_left;
    });
    intregs in{};
    in.ds = c.ds_in;
    in.es = c.es_in;
    intregs out = garbage();
    gdosint(kVector, &in, &out);
    ASSERT_EQ(seen.size(), 1u) << c.label;
    EXPECT_EQ(seen[0].ds, c.ds_seen) << c.label;
    EXPECT_EQ(seen[0].es, c.es_seen) << c.label;
    // Holds in every row, whether DS went in as 0x2000 or the service changed it to 0x7777.
    EXPECT_EQ(out.ds, pc_dataseg()) << c.label;
    EXPECT_EQ(out.es, c.es_out) << c.label;
  }
}

TEST_F(Gdosint, IndexRegistersGoInAndComeBackAsTheServiceLeftThem) {
  struct Case {
    uint16_t si_in, di_in, si_left, di_left;
  } const cases[] = {
      {0x0000, 0x0000, 0x0000, 0x0000},
      {0xFFFF, 0x8001, 0xFFFF, 0x8001},  // a service that keeps them
      {0x1234, 0x5678, 0xFEDC, 0x0001},
  };
  // The last row's values all differ, so handing the input back or swapping SI with DI fails.
  for (const Case& c : cases) {
    seen.clear();
    serve(kVector, [&c](pcregs& r) {
      r.si = c.si_left;
      r.di = c.di_left;
    });
    intregs in{};
    in.si = c.si_in;
    in.di = c.di_in;
    intregs out = garbage();
    gdosint(kVector, &in, &out);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].si, c.si_in);
    EXPECT_EQ(seen[0].di, c.di_in);
    EXPECT_EQ(out.si, c.si_left);
    EXPECT_EQ(out.di, c.di_left);
  }
}

TEST_F(Gdosint, InterruptNumberZeroIssuesNothing) {
  // Hooked only to catch a call: seen must still be empty at the end.
  serve(0x00);
  const intregs in = garbage();
  // Expected output is zero in every field but DS, the status being 0 as well.
  intregs want{};
  want.ds = pc_dataseg();

  intregs out = garbage();
  EXPECT_EQ(gdosint(0, &in, &out), 0);
  EXPECT_TRUE(same(out, want));  // nothing of the input was taken
  EXPECT_TRUE(same(in, garbage()));

  // With one record for both, the garbage input must be cleared too.
  intregs rec = garbage();
  EXPECT_EQ(gdosint(0, &rec, &rec), 0);
  EXPECT_TRUE(same(rec, want));
  EXPECT_TRUE(seen.empty());
}

TEST_F(Gdosint, OnlyTheLowByteOfTheInterruptNumberCounts) {
  struct Case {
    int16_t intno;
    uint8_t vector;
  } const cases[] = {
      {0x21, 0x21}, {0x121, 0x21},       {0x7F10, 0x10},
      {0xFF, 0xFF}, {int16_t(-1), 0xFF}, {0x100, 0x00},
  };
  // 0x100 is not 0 as a whole, so it does run vector 0, unlike a plain 0. -1 has the low byte
  // 0xFF.
  for (const Case& c : cases) {
    pcemu::reset();
    pcemu::set_console(-1);
    std::vector<uint8_t> ran;
    // These are all the vectors the table expects, so a call that goes to another of them is
    // recorded under its own number.
    for (const uint8_t n : {0x00, 0x10, 0x21, 0xFF}) {
      pcemu::hook(n, [&ran, n](pcregs& r) {
        ran.push_back(n);
        r.carry = 0;
      });
    }
    const intregs in{};
    intregs out;
    gdosint(c.intno, &in, &out);
    // Equality with a one-element list also fails if the service ran twice or not at all.
    EXPECT_EQ(ran, std::vector<uint8_t>{c.vector}) << c.intno;
  }
}

}  // namespace
