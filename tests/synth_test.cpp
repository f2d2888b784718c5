// The speaker's synthesiser: events at host times become samples at the
// same distances, with the timer's exact frequency and no seams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio.h"
#include "support/wave.h"

namespace {

using pcemu::audio::Event;
using pcemu::audio::kAmplitude;
using pcemu::audio::kRate;
using pcemu::audio::Synth;
using pcemu::audio::Wave;

constexpr uint64_t kT0 = 5000000000;  // host time of the first buffer
constexpr uint64_t kMs = 1000000;
// The first buffer renders the host's time 10 ms before it was asked for.
constexpr double kFirstSampleMs = -10;

// Renders `ms` milliseconds of the events in buffers of `buffer` samples,
// asked for at the pace of a device that plays them.
std::vector<int16_t> render(const std::vector<Event>& events, int ms,
                            int buffer = pcemu::audio::kBufferSamples) {
  Synth synth;
  for (const Event& e : events) synth.add(e);
  std::vector<int16_t> out(std::size_t(ms) * kRate / 1000);
  for (std::size_t at = 0; at < out.size(); at += std::size_t(buffer)) {
    synth.render(out.data() + at, std::size_t(buffer),
                 kT0 + at * 1000000000ull / kRate);
  }
  return out;
}

// After the speaker is switched off, its cone falls below a quarter of the
// amplitude within this time (a quarter of a millisecond per 1/e).
constexpr double kToRestMs = 0.25 * 1.386;

// Sample index of host time kT0 + ms.
double sample_at(double ms) { return (ms - kFirstSampleMs) * kRate / 1000; }

using testing_support::crossings;

double frequency(const std::vector<std::size_t>& at) {
  return testing_support::frequency(at, kRate);
}

// Sound is what is louder than a quarter of the amplitude: the cone's
// return to rest after the end is not counted.
bool loud(int16_t v) { return std::abs(v) > kAmplitude / 4; }

std::size_t first_sound(const std::vector<int16_t>& s) {
  std::size_t i = 0;
  while (i < s.size() && !loud(s[i])) ++i;
  return i;
}

std::size_t end_of_sound(const std::vector<int16_t>& s) {
  std::size_t i = s.size();
  while (i > 0 && !loud(s[i - 1])) --i;
  return i;
}

TEST(Synth, SquareWaveHasTheTimersFrequencyAndTheEventsLength) {
  const auto s = render(
      {{kT0 + 1 * kMs, Wave::kSquare, 2386}, {kT0 + 201 * kMs, Wave::kOff, 0}},
      400);
  EXPECT_NEAR(double(first_sound(s)), sample_at(1), 1);
  EXPECT_NEAR(double(end_of_sound(s)), sample_at(201 + kToRestMs), 1);
  EXPECT_EQ(s[std::size_t(sample_at(1.5))], kAmplitude) << "a high half first";
  const auto at = crossings(s, 0, s.size());
  EXPECT_NEAR(frequency(at), 1193180.0 / 2386, 0.05);
}

TEST(Synth, BufferSizeChangesNoSample) {
  const std::vector<Event> events = {{kT0 + 3 * kMs, Wave::kSquare, 1193},
                                     {kT0 + 50 * kMs, Wave::kRetune, 3000},
                                     {kT0 + 90 * kMs, Wave::kOff, 0},
                                     {kT0 + 130 * kMs, Wave::kSquare, 700},
                                     {kT0 + 170 * kMs, Wave::kOff, 0}};
  EXPECT_EQ(render(events, 200, 240), render(events, 200, 48));
}

TEST(Synth, ToneAfterToneJoinsWithoutAGap) {
  const uint64_t join = kT0 + 100 * kMs;
  const auto s = render({{kT0, Wave::kSquare, 2386},
                         {join, Wave::kOff, 0},
                         {join + 3000, Wave::kSquare, 1193},
                         {kT0 + 200 * kMs, Wave::kOff, 0}},
                        300);
  const std::size_t j = std::size_t(sample_at(100));
  for (std::size_t i = first_sound(s); i + 1 < end_of_sound(s); ++i) {
    ASSERT_FALSE(std::abs(s[i]) < kAmplitude / 4 &&
                 std::abs(s[i + 1]) < kAmplitude / 4)
        << "silence at sample " << i;
  }
  EXPECT_EQ(s[j + 2], kAmplitude) << "the new tone starts high";
  EXPECT_NEAR(frequency(crossings(s, 0, j)), 1193180.0 / 2386, 0.5);
  EXPECT_NEAR(frequency(crossings(s, j, s.size())), 1193180.0 / 1193, 1);
}

// A count written while the timer runs, with no control byte before it,
// takes over when the half cycle under way ends: no half cycle is cut.
TEST(Synth, NewCountTakesOverAtTheEndOfTheHalfCycle) {
  const auto s = render({{kT0, Wave::kSquare, 1000},
                         {kT0 + 10100000, Wave::kRetune, 500},
                         {kT0 + 100 * kMs, Wave::kOff, 0}},
                        150);
  const auto at = crossings(s, 0, s.size());
  const double old_half = 500.0 * kRate / 1193180;
  const double new_half = 250.0 * kRate / 1193180;
  std::size_t retuned = 0;
  for (std::size_t k = 1; k < at.size(); ++k) {
    const double half = double(at[k] - at[k - 1]);
    if (at[k - 1] < std::size_t(sample_at(10.1))) {
      EXPECT_NEAR(half, old_half, 1) << "before the new count, at " << at[k];
    } else {
      EXPECT_NEAR(half, new_half, 1) << "after the new count, at " << at[k];
      ++retuned;
    }
  }
  EXPECT_GT(retuned, 100u);
}

// A device that opened late still plays the first sound whole.
TEST(Synth, SoundThatWaitedForTheDevicePlaysWhole) {
  const auto s = render(
      {{kT0 - 100 * kMs, Wave::kSquare, 2386}, {kT0 - 50 * kMs, Wave::kOff, 0}},
      100);
  EXPECT_EQ(first_sound(s), 0u);
  EXPECT_NEAR(double(end_of_sound(s)), (50 + kToRestMs) * kRate / 1000, 1);
}

// Bit 1 of port 61h alone: the speaker clicks and comes back to rest.
TEST(Synth, HeldSpeakerClicksAndComesToRest) {
  const auto s = render({{kT0, Wave::kHeld, 0}}, 60);
  const std::size_t at = std::size_t(sample_at(0));
  EXPECT_GT(s[at + 1], kAmplitude * 3 / 4);
  EXPECT_EQ(s[at + std::size_t(sample_at(5) - sample_at(0))], 0);
}

}  // namespace
