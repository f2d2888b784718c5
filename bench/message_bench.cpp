// How fast a read of cmds.txt turns into a record.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "message.h"

namespace {

void translate(benchmark::State& state, const std::string& line) {
  ReadBuffer tmp = {};
  _cdd rec;
  for (auto _ : state) {
    // The copy is made afresh each pass and is timed too; with its NUL, the line must fit in
    // ReadBuffer.
    std::memcpy(tmp, line.c_str(), line.size() + 1);
    benchmark::DoNotOptimize(xlatline(tmp, rec));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}

BENCHMARK_CAPTURE(translate, typical,
                  std::string("File_saved_as_C:\\\\ZENTHRA\\\\REPORT.TXT\r\n"));
// Sixty-four underscores, three two-character backslash escapes and a real CR LF: 72 bytes.
BENCHMARK_CAPTURE(translate, escapes,
                  std::string(64, '_') + std::string("\\n\\a\\r") + "\r\n");
// No line end here: 399 characters, 400 bytes with the NUL.
BENCHMARK_CAPTURE(translate, longest, std::string(399, 'x'));

}  // namespace
