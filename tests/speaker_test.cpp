// The speaker model: which port writes change what is heard, and how.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio.h"
#include "machine.h"
#include "pcemu.h"
#include "support/emulated_pc.h"

namespace {

using pcemu::audio::Event;
using pcemu::audio::Wave;

// An event cut down to what the tests compare. The listener puts 0 in divisor for the other waves,
// so equality never hangs on a count that has no meaning there.
struct Heard {
  Wave wave;
  uint32_t divisor;  // for kSquare and kRetune
  bool operator==(const Heard&) const = default;
};

std::string describe(const std::vector<Heard>& heard) {
  // Indexed by the value of Wave, so the order must stay that of the enum.
  static const char* const names[] = {"off", "held", "square", "retune"};
  std::string s;
  for (const Heard& h : heard) {
    s += names[int(h.wave)];
    if (h.wave == Wave::kSquare || h.wave == Wave::kRetune) {
      s += '(';
      s += std::to_string(h.divisor);
      s += ')';
    }
    s += " ";
  }
  return s;
}

// Port writes in the order they are made, and the complete list of events they must cause. A write
// that changes nothing heard adds no event.
struct Writes {
  const char* name;
  std::vector<std::pair<uint16_t, uint8_t>> ports;
  std::vector<Heard> heard;
};

class Speaker : public testing_support::EmulatedPc {
 protected:
  void SetUp() override {
    EmulatedPc::SetUp();
    // Set after the base class has reset the PC, so heard_ starts without events from that reset.
    // The lambda holds this and must be removed before the fixture goes.
    pcemu::audio::set_listener([this](const Event& e) {
      heard_.push_back(
          {e.wave,
           e.wave == Wave::kSquare || e.wave == Wave::kRetune ? e.divisor : 0});
    });
  }
  void TearDown() override {
    // This reset can still report an event, such as the end of a tone left sounding. The listener
    // is in place and heard_ still exists, and the test has already made its checks.
    EmulatedPc::TearDown();
    pcemu::audio::set_listener({});
  }
  std::vector<Heard> heard_;
};

class SpeakerModel : public Speaker,
                     public testing::WithParamInterface<Writes> {};

TEST_P(SpeakerModel, HearsWhatThePortsSay) {
  for (const auto& [port, value] : GetParam().ports) pc_outb(port, value);
  EXPECT_EQ(heard_, GetParam().heard)
      << "heard: " << describe(heard_)
      << "\nwant:  " << describe(GetParam().heard);
}

// At port 61h bit 0 is the gate of timer channel 2 and bit 1 lets its output reach the speaker, so
// 3 sounds a tone. Port 43h takes the control byte: 0xB6 selects channel 2, low byte then high
// byte, mode 3, the square wave. Port 42h takes the count.
constexpr uint16_t kSpk = 0x61, kCtl = 0x43, kCh2 = 0x42;

// Counts come low byte first: 0x52, 0x09 make 0x0952, which is 2386. With 0x96 the single byte is
// the low one, with 0xA6 the high one, so 0x10 counts as 0x1000. A new count while a tone sounds
// gives one kRetune, after its second byte, whereas raising the gate again gives a fresh kSquare.
// A control byte for channel 2 leaves the level held until a count follows; 0x36 addresses channel
// 0 and 0x80 only latches, so neither is heard.
INSTANTIATE_TEST_SUITE_P(
    Ports, SpeakerModel,
    testing::Values(
        Writes{"ToneAsTheLibrarySetsIt",
               {{kSpk, 0},
                {kCtl, 0xB6},
                {kCh2, 0x52},
                {kCh2, 0x09},
                {kSpk, 3},
                {kSpk, 0},
                {kCtl, 0xB6}},
               {{Wave::kSquare, 2386}, {Wave::kOff, 0}}},
        Writes{"CountZeroIs65536",
               {{kCtl, 0xB6}, {kCh2, 0}, {kCh2, 0}, {kSpk, 3}},
               {{Wave::kSquare, 65536}}},
        Writes{"SpeakerBitAloneHoldsTheLevelAndTheGateStartsTheTone",
               {{kCtl, 0xB6}, {kCh2, 0xA9}, {kCh2, 0x04}, {kSpk, 2}, {kSpk, 3}},
               {{Wave::kHeld, 0}, {Wave::kSquare, 1193}}},
        Writes{"GateAloneIsSilent",
               {{kCtl, 0xB6}, {kCh2, 0xA9}, {kCh2, 0x04}, {kSpk, 1}},
               {}},
        Writes{
            "GateRisingAgainRestartsTheCycle",
            {{kCtl, 0xB6},
             {kCh2, 0xA9},
             {kCh2, 0x04},
             {kSpk, 3},
             {kSpk, 2},
             {kSpk, 3}},
            {{Wave::kSquare, 1193}, {Wave::kHeld, 0}, {Wave::kSquare, 1193}}},
        Writes{"NewCountWhileSoundingRetunes",
               {{kCtl, 0xB6},
                {kCh2, 0xA9},
                {kCh2, 0x04},
                {kSpk, 3},
                {kCh2, 0x52},
                {kCh2, 0x09}},
               {{Wave::kSquare, 1193}, {Wave::kRetune, 2386}}},
        Writes{
            "ControlByteWhileSoundingStopsTheWave",
            {{kCtl, 0xB6}, {kCh2, 0xA9}, {kCh2, 0x04}, {kSpk, 3}, {kCtl, 0xB6}},
            {{Wave::kSquare, 1193}, {Wave::kHeld, 0}}},
        Writes{"OtherChannelsAndLatchesChangeNothing",
               {{kCtl, 0xB6},
                {kCh2, 0xA9},
                {kCh2, 0x04},
                {kSpk, 3},
                {kCtl, 0x36},
                {kCtl, 0x80},
                {0x40, 0x12}},
               {{Wave::kSquare, 1193}}},
        Writes{"LowByteOnlyCount",
               {{kCtl, 0x96}, {kCh2, 200}, {kSpk, 3}},
               {{Wave::kSquare, 200}}},
        Writes{"HighByteOnlyCount",
               {{kCtl, 0xA6}, {kCh2, 0x10}, {kSpk, 3}},
               {{Wave::kSquare, 0x1000}}},
        Writes{"Mode7IsMode3",
               {{kCtl, 0xBE}, {kCh2, 100}, {kCh2, 0}, {kSpk, 3}},
               {{Wave::kSquare, 100}}},
        Writes{"OtherModesGiveNoTone",
               {{kCtl, 0xB0}, {kCh2, 100}, {kCh2, 0}, {kSpk, 3}},
               {{Wave::kHeld, 0}}},
        Writes{"CountWithoutControlByteAfterPowerOnSounds",
               {{kCh2, 0xA9}, {kCh2, 0x04}, {kSpk, 3}},
               {{Wave::kSquare, 1193}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Speaker, PowerOnSilencesATone) {
  // No control byte is sent: after power-on the channel already takes a low and a high byte and
  // plays a square wave.
  for (uint8_t v : {0x52, 0x09}) pc_outb(kCh2, v);
  pc_outb(kSpk, 3);
  // The reset itself must report kOff, and the listener must outlive it to hear that. This is why
  // TearDown() removes the listener explicitly.
  pcemu::reset();
  const std::vector<Heard> want = {{Wave::kSquare, 2386}, {Wave::kOff, 0}};
  EXPECT_EQ(heard_, want) << describe(heard_);
}

}  // namespace
