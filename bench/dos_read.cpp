// dos_read - cmds.dat read record by record through the emulated DOS, as
// a program finds message n: 42h to record n, 3Fh of its 258 bytes, the
// bytes copied out of the program's segment. Prints the bytes read a
// second of the fastest of three passes.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "machine.h"
#include "pcemu.h"
#include "pcfacts.h"

namespace {

constexpr uint16_t kRecord = 258;
constexpr uint16_t kBuffer = 0x1000;  // in the program segment

pcregs dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pcregs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.ds = r.es = pc_dataseg();
  pc_int(pc::vec::kDos, &r);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const char* name = argc == 2 ? argv[1] : "cmds.dat";
  pcemu::set_console(-1);
  const uint16_t at = pc_nearz(name);
  const pcregs opened = dos(0x3D00, 0, 0, at);
  if (opened.carry) {
    std::fprintf(stderr, "dos_read: cannot open %s: DOS error %u\n", name,
                 opened.ax);
    return 1;
  }
  const uint16_t h = opened.ax;
  static char record[kRecord];
  const uint8_t* from = pcemu::memory() + pcemu::linear(pc_dataseg(), kBuffer);
  double best = 0;
  uint64_t bytes = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    bytes = 0;
    for (uint32_t n = 0;; ++n) {
      const uint32_t pos = n * uint32_t(kRecord);
      dos(0x4200, h, uint16_t(pos >> 16), uint16_t(pos));
      const pcregs got = dos(0x3F00, h, kRecord, kBuffer);
      if (got.carry || got.ax == 0) break;
      std::memcpy(record, from, got.ax);
      bytes += got.ax;
    }
    const std::chrono::duration<double> took =
        std::chrono::steady_clock::now() - start;
    if (bytes / took.count() > best) best = double(bytes) / took.count();
  }
  dos(0x3E00, h);
  std::printf("%llu %.0f\n", static_cast<unsigned long long>(bytes), best);
  return 0;
}
