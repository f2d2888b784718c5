// A program whose own names are those of the library's insides: with the
// static library it must still link, and each part use its own.
#include <zul.h>

#include <cstdint>
#include <cstdio>

extern "C" int quiet_alsa = 7;
extern "C" int quiet_sdl(int x) { return x + 1; }
namespace pcemu::detail {
uint32_t console_touch(uint32_t a, uint32_t b) { return a * b; }
uint64_t monotonic_ns() { return 42; }
}  // namespace pcemu::detail

int main() {
  int16_t row = -1, col = -1;
  clrscrn();
  curlocat(5, 10);
  curget(&row, &col);
  std::printf("cursor %d %d own %d %d %u %u\n", row, col, quiet_alsa,
              quiet_sdl(1), unsigned(pcemu::detail::console_touch(2, 3)),
              unsigned(pcemu::detail::monotonic_ns()));
  return 0;
}
