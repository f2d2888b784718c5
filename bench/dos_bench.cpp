// What one record write through the emulated DOS costs, as the tool makes
// it: one 258-byte writefil per record, onto a host file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pcemu.h"
#include "zul.h"

namespace {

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

BENCHMARK(record_writes);

}  // namespace
