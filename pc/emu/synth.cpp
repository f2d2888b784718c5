// synth.cpp - the speaker's square wave, rendered sample by sample.
//
// Time in the stream is counted in units of 1 / (1193180 * 48000) s: a
// timer clock is a whole 48000 units and a sample a whole 1193180, so the
// wave's edges fall exactly where the timer puts them, however the samples
// lie. Each sample is the mean of the wave over its interval, which keeps
// partial half cycles and tones above half the sample rate from aliasing
// into loud noise. The wave's phase runs on across buffers and events.
#include <algorithm>

#include "arith.h"
#include "audio.h"
#include "internal.h"
#include "pcfacts.h"

namespace pcemu::audio {
namespace {

constexpr int64_t kUnitsPerClock = kRate;
constexpr int64_t kUnitsPerSample = pc::pit::kClockHz;
constexpr int64_t kUnitsPerSecond = kUnitsPerClock * pc::pit::kClockHz;
using detail::kNsPerSecond;
// The speaker's cone does not stop dead: left alone (disconnected, or
// held at one level) it comes back to rest in about a millisecond. So a
// tone that follows another within some microseconds joins it without a
// gap, and a tone's end is no harder a click than its edges.
constexpr double kRestUnits = 0.00025 * kUnitsPerSecond;
// A first sound that waited this long for the device (a slow audio
// server, a busy host) still plays whole, late.
constexpr uint64_t kCatchUpNs = kNsPerSecond;
// How far the stream may drift from the host's clock during a sound
// before it is put back in step: behind by as much as a first sound may
// wait, ahead by a little (the events then land at once, late).
constexpr int64_t kMaxLag = kUnitsPerSecond;
constexpr int64_t kMaxLead = kUnitsPerSecond / 50;

// The rest's fall is worked out here rather than with the maths library:
// every program that links the emulated PC would load that library at
// start, a large part of a short run's time.

// e^x for a small x, by its series (exact to the last bit of a double
// well before the last term).
constexpr double exp_small(double x) {
  double term = 1, sum = 1;
  for (int i = 1; i < 20; ++i) {
    term *= x / i;
    sum += term;
  }
  return sum;
}

// What is left of the level after one unit at rest.
constexpr double kFallPerUnit = exp_small(-1.0 / kRestUnits);

// e^(-n / kRestUnits): what is left after n units (n >= 0), by squaring;
// within a few parts in 10^8, far finer than a sample's step. Past 40
// times kRestUnits nothing is left that a sample could show.
double left_after(int64_t n) {
  if (n <= 0) return 1;
  if (n > int64_t(40 * kRestUnits)) return 0;
  double left = 1, fall = kFallPerUnit;
  for (auto m = uint64_t(n); m != 0; m >>= 1) {
    if ((m & 1) != 0) left *= fall;
    fall *= fall;
  }
  return left;
}

int64_t floor_mod(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

void Synth::add(const Event& e) {
  if (pending_.size() >= kMaxPending) {
    apply(pending_.front(), pos_);
    pending_.pop_front();
  }
  pending_.push_back(e);
}

bool Synth::quiet() const {
  return pending_.empty() && wave_ != Wave::kSquare && !retune_;
}

int64_t Synth::position_of(uint64_t ns) const {
  const auto d = int64_t(ns - anchor_ns_);
  return anchor_pos_ +
         detail::mul_div(d, kUnitsPerSecond, int64_t(kNsPerSecond));
}

uint64_t Synth::rendered_until_ns() const {
  const int64_t d = detail::mul_div(pos_ - anchor_pos_, int64_t(kNsPerSecond),
                                    kUnitsPerSecond);
  return anchor_ns_ + uint64_t(d);
}

void Synth::set_square(uint32_t divisor) {
  // Mode 3: high for the larger half of an odd count.
  period_ = int64_t(divisor) * kUnitsPerClock;
  high_ = int64_t((divisor + 1) / 2) * kUnitsPerClock;
}

void Synth::apply(const Event& e, int64_t at) {
  if (e.wave == Wave::kRetune) {
    if (wave_ != Wave::kSquare) return;
    if (!retune_) {
      // The count in use runs to the end of its half cycle.
      const int64_t r = floor_mod(at - origin_, period_);
      retune_to_low_ = r < high_;
      retune_at_ = at + (retune_to_low_ ? high_ - r : period_ - r);
      retune_ = true;
    }
    retune_divisor_ = e.divisor;
    return;
  }
  retune_ = false;
  switch (e.wave) {
    case Wave::kOff:
      rest_from_ = level_at(at);
      rest_at_ = at;
      wave_ = Wave::kOff;
      break;
    case Wave::kHeld:
      if (wave_ != Wave::kHeld) {
        rest_from_ = 1;
        rest_at_ = at;
      }
      wave_ = Wave::kHeld;
      break;
    case Wave::kSquare:
      wave_ = Wave::kSquare;
      origin_ = at;
      set_square(e.divisor);
      break;
    case Wave::kRetune:
      break;
  }
}

// The wave's level at x.
double Synth::level_at(int64_t x) const {
  switch (wave_) {
    case Wave::kOff:
    case Wave::kHeld:
      return rest_from_ * left_after(x - rest_at_);
    case Wave::kSquare:
      return floor_mod(x - origin_, period_) < high_ ? 1 : -1;
    case Wave::kRetune:
      break;
  }
  return 0;
}

// The wave's integral from a to b, in units (the level is -1 to 1).
double Synth::integral(int64_t a, int64_t b) const {
  switch (wave_) {
    case Wave::kOff:
    case Wave::kHeld:
      return rest_from_ * kRestUnits *
             (left_after(a - rest_at_) - left_after(b - rest_at_));
    case Wave::kRetune:
      return 0;
    case Wave::kSquare: {
      // The time spent high from the origin to x.
      auto high_until = [this](int64_t x) {
        const int64_t d = x - origin_;
        return (d / period_) * high_ + std::min(d % period_, high_);
      };
      return double(2 * (high_until(b) - high_until(a)) - (b - a));
    }
  }
  return 0;
}

void Synth::render(int16_t* out, std::size_t n, uint64_t now_ns) {
  const uint64_t ref = now_ns > kDelayNs ? now_ns - kDelayNs : 0;
  if (!anchored_) {
    // The first sound waited for the device to open: play it whole, late,
    // unless it waited too long.
    const bool whole = !pending_.empty() && pending_.front().at_ns < ref &&
                       pending_.front().at_ns + kCatchUpNs >= ref;
    anchor_ns_ = whole ? pending_.front().at_ns : ref;
    anchor_pos_ = pos_;
    anchored_ = true;
  } else if (quiet()) {
    // Between sounds the stream follows the host's clock afresh, so that
    // a device that runs a little fast or slow never adds up to a delay.
    anchor_ns_ = ref;
    anchor_pos_ = pos_;
  } else {
    const int64_t drift = pos_ - position_of(ref);
    if (drift > kMaxLead || drift < -kMaxLag) {
      anchor_ns_ = ref;
      anchor_pos_ = pos_;
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    int64_t a = pos_;
    const int64_t b = pos_ + kUnitsPerSample;
    double sum = 0;
    for (;;) {
      // The next change within this sample: a pending event (one that is
      // late lands at once) or a new count's edge, whichever comes first.
      int64_t next = b;
      bool event = false;
      if (!pending_.empty()) {
        const int64_t at = std::max(position_of(pending_.front().at_ns), a);
        if (at < next) {
          next = at;
          event = true;
        }
      }
      if (retune_ && retune_at_ < next) {
        next = std::max(retune_at_, a);
        event = false;
      }
      if (next >= b) break;
      sum += integral(a, next);
      a = next;
      if (event) {
        apply(pending_.front(), a);
        pending_.pop_front();
      } else {
        const bool to_low = retune_to_low_;
        retune_ = false;
        set_square(retune_divisor_);
        origin_ = to_low ? a - high_ : a;
      }
    }
    sum += integral(a, b);
    const double v = kAmplitude * sum / double(kUnitsPerSample);
    // To the nearest, halves away from zero (the conversion cuts).
    const double c = std::clamp(v, -32767.0, 32767.0);
    out[i] = int16_t(c < 0 ? c - 0.5 : c + 0.5);
    pos_ = b;
  }
}

}  // namespace pcemu::audio
