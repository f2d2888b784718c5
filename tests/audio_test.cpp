// The speaker as a user hears it: a program sounds tones and SDL's disk
// driver writes what would have reached the audio device into a file
// (signed 16-bit mono samples, 48000 a second), which is then measured.
// Without a working device the program must stay silent, quiet and on
// time. Each case runs the program afresh, since SDL's state is per
// process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"
#include "support/wave.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

constexpr double kRate = 48000;
constexpr double kTickMs = 65536.0 * 1000 / 1193180;

struct Played {
  RunResult run;
  std::vector<int16_t> samples;
  std::vector<long> call_us;  // what each call took, as the program saw it
};

Played play(const std::vector<std::string>& args, const TempDir& dir) {
  std::vector<std::string> argv = {TONE_PLAYER};
  argv.insert(argv.end(), args.begin(), args.end());
  RunOptions options;
  options.env = {"SDL_AUDIODRIVER=disk",
                 "SDL_DISKAUDIOFILE=" + (dir / "out.raw").string()};
  Played p;
  p.run = testing_support::run(argv, options);
  const std::string raw = dir.exists("out.raw") ? dir.read("out.raw") : "";
  p.samples.resize(raw.size() / 2);
  for (std::size_t i = 0; i < p.samples.size(); ++i) {
    p.samples[i] = int16_t(uint8_t(raw[2 * i]) | uint8_t(raw[2 * i + 1]) << 8);
  }
  std::istringstream lines(p.run.out);
  for (long us; lines >> us;) p.call_us.push_back(us);
  return p;
}

// Sound is what is louder than a quarter of the wave's amplitude (8000):
// the speaker's return to rest after a tone is not counted.
bool loud(int16_t v) { return std::abs(v) > 2000; }

// Where the sound lies in the samples: from its first loud sample to just
// after its last.
struct Extent {
  std::size_t begin = 0, end = 0;
  double ms() const { return double(end - begin) * 1000 / kRate; }
};

Extent extent(const std::vector<int16_t>& s) {
  Extent e;
  while (e.begin < s.size() && !loud(s[e.begin])) ++e.begin;
  e.end = s.size();
  while (e.end > e.begin && !loud(s[e.end - 1])) --e.end;
  return e;
}

// The frequency of the square wave between two samples.
double frequency(const std::vector<int16_t>& s, std::size_t from,
                 std::size_t to) {
  return testing_support::frequency(testing_support::crossings(s, from, to),
                                    kRate);
}

struct Tone {
  const char* name;
  unsigned freq, ticks;
  unsigned divisor;
};

class SpeakerTone : public testing::TestWithParam<Tone> {};

TEST_P(SpeakerTone, IsASquareWaveOfTheTimersFrequencyForItsTicks) {
  const Tone& t = GetParam();
  TempDir dir;
  const Played p = play(
      {"--aligned", std::to_string(t.freq) + ":" + std::to_string(t.ticks)},
      dir);
  ASSERT_EQ(p.run.status, 0) << p.run.err;
  EXPECT_EQ(p.run.err, "");
  ASSERT_EQ(p.call_us.size(), 1u);
  const Extent e = extent(p.samples);
  ASSERT_GT(e.end, e.begin) << "no sound in " << p.samples.size() << " samples";
  EXPECT_GE(e.ms(), (t.ticks - 1) * kTickMs);
  EXPECT_LE(e.ms(), t.ticks * kTickMs);
  EXPECT_NEAR(e.ms(), double(p.call_us[0]) / 1000, 5)
      << "as long as the call took";
  const double want = 1193180.0 / t.divisor;
  EXPECT_NEAR(frequency(p.samples, e.begin, e.end), want, want / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Tones, SpeakerTone,
    testing::Values(Tone{"Beep500HzFor4", 500, 4, 2386},
                    Tone{"Tone1000HzFor18", 1000, 18, 1193}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Speaker, TonesBackToBackMeetWithoutAGap) {
  TempDir dir;
  const Played p = play({"--aligned", "500:4", "1000:4"}, dir);
  ASSERT_EQ(p.run.status, 0) << p.run.err;
  ASSERT_EQ(p.call_us.size(), 2u);
  const Extent e = extent(p.samples);
  ASSERT_GT(e.end, e.begin);
  for (std::size_t i = e.begin; i + 1 < e.end; ++i) {
    ASSERT_TRUE(loud(p.samples[i]) || loud(p.samples[i + 1]))
        << "a gap at " << double(i - e.begin) * 1000 / kRate << " ms";
  }
  const std::size_t join =
      e.begin + std::size_t(double(p.call_us[0]) * kRate / 1e6);
  const std::size_t margin = 5 * 48;  // 5 ms either side of the join
  EXPECT_NEAR(frequency(p.samples, e.begin, join - margin), 1193180.0 / 2386,
              5);
  EXPECT_NEAR(frequency(p.samples, join + margin, e.end), 1193180.0 / 1193, 10);
  EXPECT_NEAR(e.ms(), double(p.call_us[0] + p.call_us[1]) / 1000, 5);
}

// Many changes in a short time (here new counts) outrun the device, above
// all while it is still opening: the tone they change still sounds.
TEST(Speaker, ATonePlaysThroughAStormOfNewCounts) {
  TempDir dir;
  const Played p = play({"siren"}, dir);
  ASSERT_EQ(p.run.status, 0) << p.run.err;
  const Extent e = extent(p.samples);
  ASSERT_GT(e.end, e.begin) << "no sound in " << p.samples.size() << " samples";
  EXPECT_GE(e.ms(), 3 * kTickMs);
  EXPECT_NEAR(frequency(p.samples, e.end - 4800, e.end), 1000, 10);
}

// A forked child has no audio thread of its own: ending, it neither waits
// for the sound nor touches the parent's device.
TEST(Speaker, AForkedChildEndsAtOnceWhileTheParentSounds) {
  TempDir dir;
  const Played p = play({"fork"}, dir);
  EXPECT_EQ(p.run.status, 0) << "the child hung or failed";
  EXPECT_GT(extent(p.samples).ms(), 50) << "the parent's tone did not sound";
}

TEST(Speaker, ProgramThatNeverSoundsOpensNoAudio) {
  TempDir dir;
  const Played p = play({"0:1", "ports"}, dir);
  EXPECT_EQ(p.run.status, 0);
  EXPECT_EQ(p.run.err, "");
  EXPECT_FALSE(dir.exists("out.raw")) << "the audio device was opened";
}

struct NoDevice {
  const char* name;
  std::vector<std::string> env;
};

class WithoutAudio : public testing::TestWithParam<NoDevice> {};

// No sound card, no audio server, a driver that does not exist: the beeps
// are silent, nothing is printed, and each lasts its four ticks only.
TEST_P(WithoutAudio, BeepIsSilentQuietAndOnTime) {
  RunOptions options;
  options.env = GetParam().env;
  const RunResult r =
      testing_support::run({TONE_PLAYER, "beep", "beep", "beep"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  std::istringstream lines(r.out);
  int beeps = 0;
  for (long us; lines >> us; ++beeps) {
    EXPECT_LE(double(us) / 1000, 4 * kTickMs + 100) << "beep " << beeps + 1;
  }
  EXPECT_EQ(beeps, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, WithoutAudio,
    testing::Values(NoDevice{"NoSuchDriver", {"SDL_AUDIODRIVER=nosuchdriver"}},
                    NoDevice{"AlsaWithoutCard", {"SDL_AUDIODRIVER=alsa"}},
                    NoDevice{"NoPulseServer",
                             {"SDL_AUDIODRIVER=pulseaudio",
                              "PULSE_SERVER=unix:/nonexistent/socket"}},
                    NoDevice{"UnwritableDiskFile",
                             {"SDL_AUDIODRIVER=disk",
                              "SDL_DISKAUDIOFILE=/nonexistent/dir/out.raw"}},
                    NoDevice{"DefaultDriver", {"SDL_AUDIODRIVER="}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
