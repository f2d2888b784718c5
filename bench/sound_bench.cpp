// What a tone costs the host's processor: sound1(440, 18) on the real
// clock, about a second, as processor time (all threads, the audio
// thread's synthesis included) over wall time. The wait sleeps between
// ticks, so the figure should stay well under 5%.
//
// The tone goes to whatever audio the environment gives; to count the
// synthesis without a sound card, run it with
//   SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>

#include "pcemu.h"
#include "zul.h"

namespace {

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void tone_440_for_18_ticks(benchmark::State& state) {
  pcemu::set_console(-1);
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    sound1(440, 18);
    wall +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0)
            .count();
    cpu += cpu_seconds() - cpu0;
  }
  state.counters["cpu_percent"] = 100 * cpu / wall;
}
BENCHMARK(tone_440_for_18_ticks)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
