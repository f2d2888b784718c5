// sound1 - a tone of freq hertz for ticks changes of the BIOS tick count.
#include "machine.h"
#include "pcfacts.h"
#include "spkrset.h"
#include "zul.h"

extern "C" void sound1(uint16_t freq, uint16_t ticks) {
  if (freq != 0) {
    // Below 19 Hz the quotient does not fit the timer's 16 bits: the
    // lowest tone it can give, about 18.2 Hz, comes instead.
    const uint32_t divisor = pc::pit::kClockHz / freq;
    zul::spkrset(divisor > 0xFFFF ? 0xFFFF : uint16_t(divisor));
  }
  if (ticks != 0) {
    // Inequality only: a count that goes back (midnight) ends the wait
    // early, and a jump forward counts as that many changes.
    uint16_t expected = pc_peekw(pc::seg::kBda, pc::bda::kTicks);
    for (uint16_t i = 0; i != ticks; ++i) {
      while (pc_peekw(pc::seg::kBda, pc::bda::kTicks) == expected) {
      }
      ++expected;
    }
  }
  zul::spkrset(0);
}
