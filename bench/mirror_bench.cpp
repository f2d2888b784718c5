// The terminal mirror on a pseudo-terminal: painting a full 80x25 screen
// with colrprts, a colour per row, each row placed with curlocat.
//
// Reported per run: characters per second (items_per_second), bytes sent
// to the terminal per character painted, and terminal writes per library
// call. Every paint differs from the one before in every cell, so all of
// it is sent.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "pcemu.h"
#include "zul.h"

namespace {

constexpr int kRows = 25, kCols = 80;

// A pseudo-terminal of 80x25 whose other end a thread reads and drops, as
// a terminal emulator would draw it. It takes escapes and UTF-8, whatever
// the benchmark was started in.
class Pty {
 public:
  Pty() {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("NO_COLOR");
    winsize ws{};
    ws.ws_row = kRows;
    ws.ws_col = kCols;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    reader_ = std::thread([this] {
      char buf[65536];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0 && read(master_, buf, sizeof buf) <= 0) break;
      }
    });
  }
  ~Pty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1, slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

// Two screens of ASCII rows that differ in every cell and every colour.
std::string row_text(int row, int variant) {
  std::string s;
  for (int c = 0; c < kCols; ++c) {
    s += char('A' + (row + c + variant * 7) % 26 + (variant ? 32 : 0));
  }
  return s;
}

void paint(const std::string (&rows)[kRows], int variant) {
  for (int r = 0; r < kRows; ++r) {
    curlocat(int16_t(r), 0);
    colrprts(rows[r].c_str(), int16_t((r + variant) % 15 + 1),
             int16_t((r + variant * 3) % 8));
  }
}

void report(benchmark::State& state, const pcemu::ConsoleStats& before,
            int64_t paints) {
  const pcemu::ConsoleStats after = pcemu::console_stats();
  const double chars = double(paints) * kRows * kCols;
  const double calls = double(paints) * kRows * 2;
  state.SetItemsProcessed(int64_t(chars));
  state.counters["bytes_per_char"] = double(after.bytes - before.bytes) / chars;
  state.counters["writes_per_call"] =
      double(after.writes - before.writes) / calls;
}

void BM_PaintScreenOnPty(benchmark::State& state) {
  Pty pty;
  pcemu::reset();
  pcemu::set_console(pty.slave());
  std::string rows[2][kRows];
  for (int v = 0; v < 2; ++v) {
    for (int r = 0; r < kRows; ++r) rows[v][r] = row_text(r, v);
  }
  paint(rows[1], 1);
  const pcemu::ConsoleStats before = pcemu::console_stats();
  int64_t paints = 0;
  for (auto _ : state) {
    const int v = int(paints++ & 1);
    paint(rows[v], v);
  }
  report(state, before, paints);
  pcemu::set_console(-1);
}
BENCHMARK(BM_PaintScreenOnPty)->Unit(benchmark::kMicrosecond);

// The same without a terminal: what the mirror adds.
void BM_PaintScreenNoTerminal(benchmark::State& state) {
  pcemu::reset();
  pcemu::set_console(-1);
  std::string rows[2][kRows];
  for (int v = 0; v < 2; ++v) {
    for (int r = 0; r < kRows; ++r) rows[v][r] = row_text(r, v);
  }
  int64_t paints = 0;
  for (auto _ : state) {
    const int v = int(paints++ & 1);
    paint(rows[v], v);
  }
  state.SetItemsProcessed(paints * kRows * kCols);
}
BENCHMARK(BM_PaintScreenNoTerminal)->Unit(benchmark::kMicrosecond);

// The end of a library call that changed nothing, as after each of the
// tool's INT 21h calls, with the mirror on.
void BM_ShowWithNothingTouched(benchmark::State& state) {
  Pty pty;
  pcemu::reset();
  pcemu::set_console(pty.slave());
  for (auto _ : state) pc_show();
  pcemu::set_console(-1);
}
BENCHMARK(BM_ShowWithNothingTouched);

}  // namespace
