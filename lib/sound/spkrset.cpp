// spkrset - program timer channel 2 and connect it to the speaker.
#include "spkrset.h"

#include "machine.h"
#include "pcfacts.h"

namespace zul {

void spkrset(uint16_t divisor) {
  using pc::pit::kSpeakerBits;
  const uint8_t off = pc_inb(pc::port::kSystemControl) & ~kSpeakerBits;
  pc_outb(pc::port::kSystemControl, off);
  pc_outb(pc::port::kPitControl, pc::pit::kChannel2Square);
  if (divisor == 0) return;
  pc_outb(pc::port::kPitChannel2, uint8_t(divisor));
  pc_outb(pc::port::kPitChannel2, uint8_t(divisor >> 8));
  const uint8_t on = pc_inb(pc::port::kSystemControl) | kSpeakerBits;
  pc_outb(pc::port::kSystemControl, on);
}

}  // namespace zul
