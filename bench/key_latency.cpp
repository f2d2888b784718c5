// key_latency - how long a key takes from the terminal to the program.
//
//   bench_key_latency [KEYS]
//
// The keyboard reads a pseudo-terminal in raw mode, as it reads the
// controlling terminal. The program waits in INT 16h 00h; a second thread
// writes a key into the terminal's other end, as a terminal emulator does
// when a key is pressed, and the time from that write to the return of
// INT 16h is taken, KEYS times (default 2000) for each kind of key.
// Prints a line per kind: its name, then the median, the 99th percentile
// and the longest wait, in microseconds.
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "pcemu.h"

namespace {

uint64_t now_ns() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

struct Kind {
  const char* name;
  std::string bytes;
  uint16_t word;  // what INT 16h 00h returns for it
};

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 2000;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("bench_key_latency: openpty");
    return 1;
  }
  pcemu::reset();
  pcemu::set_console(-1);
  pcemu::set_keyboard(slave);

  const Kind kinds[] = {
      {"a letter", "a", 0x1E61},
      {"F1 (an escape sequence)", "\x1bOP", 0x3B00},
      {"Esc (a lone ESC)", "\x1b", 0x011B},
  };
  for (const Kind& k : kinds) {
    std::atomic<int> armed{-1};
    std::atomic<uint64_t> sent_at{0};
    std::thread typist([&] {
      for (int i = 0; i < keys; ++i) {
        while (armed.load() != i) std::this_thread::yield();
        // Long enough for the program to be asleep in its wait.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
        sent_at.store(now_ns());
        if (write(master, k.bytes.data(), k.bytes.size()) < 0) std::abort();
      }
    });
    std::vector<double> us;
    for (int i = 0; i < keys; ++i) {
      armed.store(i);
      pcregs r{};
      r.ax = 0x0000;
      pc_int(0x16, &r);
      const uint64_t got = now_ns();
      if (r.ax != k.word) {
        std::fprintf(stderr, "bench_key_latency: %s read as %04X\n", k.name,
                     r.ax);
        return 1;
      }
      us.push_back(double(got - sent_at.load()) / 1000.0);
    }
    typist.join();
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) {
      return us[std::min(us.size() - 1, size_t(q * double(us.size())))];
    };
    std::printf("%s\t%.1f\t%.1f\t%.1f\n", k.name, at(0.5), at(0.99), us.back());
  }
  pcemu::set_keyboard(-1);
  close(slave);
  close(master);
  return 0;
}
