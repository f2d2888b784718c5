// tone_player - sounds the tones its arguments name, for the tests that
// listen to them through SDL's audio drivers.
//
//   tone_player [--aligned] [FREQ:TICKS | beep | ports] ...
//
// --aligned waits for a tick to begin and then half a tick more, so that
// the first tone starts in the middle of a tick. "ports" writes port 61h
// without sounding anything. For every argument it prints the wall time
// that the call took, in microseconds, one a line.
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const auto start = std::chrono::steady_clock::now();
    if (std::strcmp(argv[i], "--aligned") == 0) {
      sound1(0, 1);
      std::this_thread::sleep_for(std::chrono::microseconds(27000));
      continue;
    }
    if (std::strcmp(argv[i], "beep") == 0) {
      beep();
    } else if (std::strcmp(argv[i], "ports") == 0) {
      pc_outb(pc::port::kSystemControl,
              pc_inb(pc::port::kSystemControl) & 0xFC);
    } else {
      unsigned freq = 0, ticks = 0;
      if (std::sscanf(argv[i], "%u:%u", &freq, &ticks) != 2) return 2;
      sound1(uint16_t(freq), uint16_t(ticks));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf(
        "%lld\n",
        (long long)std::chrono::duration_cast<std::chrono::microseconds>(took)
            .count());
  }
  return 0;
}
