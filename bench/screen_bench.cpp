// What a printed line costs: colrprts of 80 characters, three BIOS calls a
// character, with the terminal mirror off and with it drawing (onto
// /dev/null) once per call.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pcemu.h"
#include "zul.h"

namespace {

void print_line(benchmark::State& state) {
  pcemu::reset();
  const bool mirrored = state.range(0) != 0;
  // A terminal that takes escapes, whatever the benchmark was started in.
  setenv("TERM", "xterm", 1);
  unsetenv("NO_COLOR");
  const int fd = mirrored ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;
  pcemu::set_console(fd);
  const std::string line(80, 'x');
  int16_t colour = 0;
  for (auto _ : state) {
    curlocat(3, 0);
    // A new colour each time, so that the mirror has every cell to send.
    colrprts(line.c_str(), colour, 1);
    colour = int16_t((colour + 1) & 15);
  }
  pcemu::set_console(-1);
  if (fd >= 0) close(fd);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

BENCHMARK(print_line)->ArgName("mirrored")->Arg(0)->Arg(1);

}  // namespace
