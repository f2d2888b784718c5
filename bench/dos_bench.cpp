// What the tool's calls into DOS and the BIOS cost on the emulated PC.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pcemu.h"
#include "pcfacts.h"
#include "zul.h"

namespace {

// One 258-byte writefil per record, onto a host file, as the tool makes
// them: the bytes are held back and written in blocks, so this is the
// rate at which records reach the file.
void record_writes(benchmark::State& state) {
  pcemu::reset();
  pcemu::set_console(-1);
  char name[] = "/tmp/zul-bench-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) {
    state.SkipWithError("mkstemp");
    return;
  }
  close(fd);
  uint16_t handle = 0, actual = 0;
  if (creatfil(name, 0, &handle) != 0) {
    state.SkipWithError("creatfil");
    return;
  }
  char record[258] = {};
  for (auto _ : state) {
    benchmark::DoNotOptimize(writefil(handle, sizeof record, record, &actual));
  }
  closefil(handle);
  std::remove(name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof record));
}
BENCHMARK(record_writes)->UseRealTime();

// The call path alone: one writefil of a record to the null device AUX,
// through the seam, the gateway and the emulated INT 21h dispatch.
void writefil_call(benchmark::State& state) {
  pcemu::reset();
  pcemu::set_console(-1);
  char record[258] = {};
  uint16_t actual = 0;
  constexpr uint16_t kAux = 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(writefil(kAux, sizeof record, record, &actual));
  }
}
BENCHMARK(writefil_call);

// One INT 10h call through the gateway: function 0Fh, the video mode.
void int10_call(benchmark::State& state) {
  pcemu::reset();
  pcemu::set_console(-1);
  for (auto _ : state) {
    intregs r{};
    r.ah = 0x0F;
    benchmark::DoNotOptimize(gdosint(pc::vec::kVideo, &r, &r));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(int10_call);

}  // namespace
