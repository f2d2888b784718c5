// speaker.cpp - timer channel 2 and the speaker behind port 61h.
//
// Follows what the timer and the speaker do as the ports are written and
// tells the host's audio each time what is heard changes. Bit 0 of port
// 61h gates channel 2, bit 1 connects its output to the speaker: only with
// both set, and a count loaded in mode 3, is there a tone. With bit 1
// alone the output stands high (a click). The count's reads are not
// emulated.
#include "audio.h"
#include "internal.h"

namespace pcemu {
namespace {

using audio::Wave;

using pc::pit::kFullCount;
using pc::pit::kGateBit;
using pc::pit::kSpeakerBit;

struct Channel2 {
  uint8_t mode = 3;
  uint8_t access = 3;  // 1 low byte, 2 high byte, 3 low then high
  bool high_next = false;
  uint8_t low = 0;
  uint32_t count = kFullCount;
  bool loaded = false;  // a count since the last control byte
};

Channel2 ch2;
uint8_t port61 = 0;
Wave heard = Wave::kOff;

void hear(Wave wave, bool restart) {
  if (wave == heard && !(restart && wave == Wave::kSquare)) return;
  heard = wave;
  audio::post({detail::monotonic_ns(), wave, ch2.count});
}

// What the speaker does now. restart: the timer starts a new cycle.
void update(bool restart) {
  if (!(port61 & kSpeakerBit)) return hear(Wave::kOff, false);
  // Modes 2 and 3 hold the output high while the gate is low or no count
  // has come; the other modes are not used for tones.
  const bool tone = (port61 & kGateBit) && ch2.loaded && ch2.mode == 3;
  hear(tone ? Wave::kSquare : Wave::kHeld, restart);
}

void load(uint16_t value) {
  ch2.count = value == 0 ? kFullCount : value;
  const bool counting = ch2.loaded;
  ch2.loaded = true;
  if (counting && heard == Wave::kSquare) {
    audio::post({detail::monotonic_ns(), Wave::kRetune, ch2.count});
  } else {
    update(true);
  }
}

}  // namespace

namespace detail {

void speaker_reset() {
  ch2 = {};
  port61 = 0;
  update(false);
}

void speaker_write(uint16_t port, uint8_t value) {
  switch (port) {
    case pc::port::kPitControl: {
      if (value >> 6 != 2) return;  // another channel, or read-back
      const uint8_t access = value >> 4 & 3;
      if (access == 0) return;  // a latch of the count changes nothing
      ch2.access = access;
      ch2.mode = value >> 1 & 7;
      if (ch2.mode >= 6) ch2.mode -= 4;  // 6 and 7 are 2 and 3
      ch2.high_next = false;
      ch2.loaded = false;  // the output goes high and counting stops
      update(false);
      return;
    }
    case pc::port::kPitChannel2:
      switch (ch2.access) {
        case 1:
          return load(value);
        case 2:
          return load(uint16_t(value << 8));
        default:
          if (!ch2.high_next) {
            ch2.low = value;
            ch2.high_next = true;
            return;
          }
          ch2.high_next = false;
          return load(uint16_t(value << 8 | ch2.low));
      }
    case pc::port::kSystemControl: {
      // A rising gate starts the count again from the top.
      const bool rising = !(port61 & kGateBit) && (value & kGateBit);
      port61 = value;
      update(rising);
      return;
    }
    default:
      return;
  }
}

}  // namespace detail
}  // namespace pcemu
