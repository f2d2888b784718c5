// audio.h - the speaker's sound: what it does when, and its synthesis.
//
// The speaker model (speaker.cpp) turns port writes into changes of what
// the speaker does, each stamped with the host's monotonic time. The
// synthesiser renders them as samples, at the same distances in time as
// they happened, a fixed delay behind the host's clock. The host glue
// (audio.cpp) opens the host's audio device at the first sound and feeds
// the synthesiser from its callback.
#ifndef ZUL_PC_EMU_AUDIO_H
#define ZUL_PC_EMU_AUDIO_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>

namespace pcemu::audio {

enum class Wave : uint8_t {
  kOff,     // the speaker is disconnected: it comes to rest, silence
  kHeld,    // connected, but the timer holds its output high: a click
  kSquare,  // the timer's square wave, a new cycle starting now
  kRetune,  // a new count, taken up at the end of the current half cycle
};

struct Event {
  uint64_t at_ns;  // host monotonic time of the port write
  Wave wave;
  uint32_t divisor;  // kSquare, kRetune: 1 to 65536 timer clocks a cycle
};

// The samples that the synthesiser renders: signed 16-bit, mono.
inline constexpr int kRate = 48000;
// Samples per callback: 5 ms, a whole number of milliseconds (SDL's disk
// driver paces itself in whole milliseconds).
inline constexpr int kBufferSamples = 240;
inline constexpr int16_t kAmplitude = 8000;
// Events waiting at most, in the host's queue and in the synthesiser's: a
// device that stopped taking samples must not make either grow.
inline constexpr std::size_t kMaxPending = 8192;
// How far behind the host's clock the sound is rendered: two buffers, so
// that an event always lands in a buffer not yet rendered.
inline constexpr uint64_t kDelayNs = 10000000;

class Synth {
 public:
  // Events arrive in the order of their times.
  void add(const Event& e);
  // Renders the next n samples; now_ns is the host's monotonic time.
  void render(int16_t* out, std::size_t n, uint64_t now_ns);
  // Nothing is waiting and the speaker is silent or held.
  bool quiet() const;
  // The host time up to which the sound has been rendered.
  uint64_t rendered_until_ns() const;

 private:
  int64_t position_of(uint64_t ns) const;
  void apply(const Event& e, int64_t at);
  double level_at(int64_t x) const;
  double integral(int64_t a, int64_t b) const;
  void set_square(uint32_t divisor);

  std::deque<Event> pending_;
  Wave wave_ = Wave::kOff;
  int64_t origin_ = 0;  // a high half cycle starts here
  int64_t high_ = 0, period_ = 0;
  double rest_from_ = 0;  // off or held: the cone comes to rest from here
  int64_t rest_at_ = 0;
  bool retune_ = false;  // a new count waits for the next edge
  int64_t retune_at_ = 0;
  bool retune_to_low_ = false;
  uint32_t retune_divisor_ = 0;
  int64_t pos_ = 0;  // the start of the next sample
  bool anchored_ = false;
  uint64_t anchor_ns_ = 0;
  int64_t anchor_pos_ = 0;
};

// Hands an event to the host's audio. The first sound opens the audio
// device, in the background; without one, every event is dropped.
void post(const Event& e);

// Sends the events to `listener` instead of the host's audio (none: back
// to the host), for the tests of the speaker model.
void set_listener(std::function<void(const Event&)> listener);

}  // namespace pcemu::audio

#endif  // ZUL_PC_EMU_AUDIO_H
