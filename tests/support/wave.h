// wave.h - measuring the speaker's square wave in recorded samples.
#ifndef ZUL_TESTS_SUPPORT_WAVE_H
#define ZUL_TESTS_SUPPORT_WAVE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testing_support {

// The samples in [from, to) at which the wave changes sign; silent samples
// (0) belong to neither half.
inline std::vector<std::size_t> crossings(const std::vector<int16_t>& s,
                                          std::size_t from, std::size_t to) {
  std::vector<std::size_t> at;
  int sign = 0;
  for (std::size_t i = from; i < to; ++i) {
    const int now = s[i] > 0 ? 1 : s[i] < 0 ? -1 : 0;
    if (now == 0) continue;
    if (sign != 0 && now != sign) at.push_back(i);
    sign = now;
  }
  return at;
}

// The frequency those crossings give at `rate` samples a second: half a
// cycle between neighbours; 0 when there are too few to tell.
inline double frequency(const std::vector<std::size_t>& at, double rate) {
  if (at.size() < 3) return 0;
  return double(at.size() - 1) / 2 * rate / double(at.back() - at.front());
}

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_WAVE_H
