// tone_player - sounds the tones its arguments name, for the tests that
// listen to them through SDL's audio drivers.
//
//   tone_player [--aligned] [FREQ:TICKS | beep | ports | siren | fork] ...
//
// --aligned waits for a tick to begin and then half a tick more, so that
// the first tone starts in the middle of a tick. "ports" writes port 61h
// without sounding anything. "siren" starts a tone of about 1000 Hz and
// loads a new count 100000 times, as fast as it can, then holds the tone
// for four ticks. "fork" sounds a tone while a forked child ends by exit();
// the program fails (status 3) unless the child ends at once and well. For
// every argument it prints the wall time that the call took, in
// microseconds, one a line.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace {

void load_count(uint16_t divisor) {
  pc_outb(pc::port::kPitChannel2, uint8_t(divisor));
  pc_outb(pc::port::kPitChannel2, uint8_t(divisor >> 8));
}

void speaker_on(uint16_t divisor) {
  pc_outb(pc::port::kPitControl, pc::pit::kChannel2Square);
  load_count(divisor);
  pc_outb(pc::port::kSystemControl,
          pc_inb(pc::port::kSystemControl) | pc::pit::kSpeakerBits);
}

// A child that ends while the parent sounds: whether it ended by itself,
// at once and well.
bool fork_while_sounding() {
  speaker_on(1193);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);  // a child that hangs ends here
    std::exit(0);
  }
  int status = 0;
  const bool ok = child > 0 && waitpid(child, &status, 0) == child &&
                  WIFEXITED(status) && WEXITSTATUS(status) == 0;
  sound1(0, 1);
  return ok;
}

}  // namespace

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
    } else if (std::strcmp(argv[i], "siren") == 0) {
      speaker_on(1193);
      for (int k = 0; k < 100000; ++k) load_count(uint16_t(1193 + k % 2));
      sound1(0, 4);
    } else if (std::strcmp(argv[i], "fork") == 0) {
      if (!fork_while_sounding()) return 3;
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
