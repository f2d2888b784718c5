// Whatever way a program ends, every record that writefil took is in its
// file.
//
// durability_writer (tests/durability_writer.cpp) writes numbered records
// to out.dat and counts, in a shared mapping that outlives it, the records
// that writefil took. Each case ends it in one way (a signal at a random
// moment, a handler, abort, pthread_exit, a failing last write, a call
// from a second thread) and then judges the outcome: out.dat holds records 0,
// 1, 2... each whole and right, at least as many as were taken, with nothing
// else (at most a cut piece of the record that was being written); and the
// program ended as it should have.
//
// The moments are random: each trial's seed is shown when it fails, and
// DURABILITY_SEED=S makes trial k of every case use seed S + k again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::TempDir;

// As durability_writer makes them: the record size, the slots of its
// `count` file and the tag of the record its handler writes.
constexpr std::size_t kRecord = 258;
enum Slot : std::size_t {
  kAccepted = 0,
  kHandlerCall = 1,
  kAcceptedBy = 2,
  kTimes = 8,
};
constexpr std::size_t kTimedRecords = 4096;
constexpr std::size_t kSlots = kTimes + kTimedRecords;
constexpr uint64_t kFinalTag = ~uint64_t{0};
constexpr int kExitedInHandler = 5;
constexpr int kNothingHeld = 6;

// How long a program that should end by itself is given.
constexpr auto kTimeout = 10s;

uint64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

std::string ms(double v) {
  char s[32];
  std::snprintf(s, sizeof s, "%.1f ms", v);
  return s;
}

std::string signal_name(int signo) {
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) {
    return signo == SIGRTMAX ? "SIGRTMAX"
                             : "SIGRTMIN+" + std::to_string(signo - SIGRTMIN);
  }
  const char* abbrev = sigabbrev_np(signo);
  return abbrev != nullptr ? std::string("SIG") + abbrev
                           : "signal " + std::to_string(signo);
}

// ---- The records -------------------------------------------------------

// Byte j of a record, from 8 on, is 1 + (tag * 31 + j) % 255: a window of
// this table.
struct Pattern {
  uint8_t bytes[512];
  Pattern() {
    for (int k = 0; k < 512; ++k) bytes[k] = uint8_t(1 + k % 255);
  }
};
const Pattern pattern;

// How many of the n bytes at p agree with the start of tag's record.
std::size_t agreeing(const uint8_t* p, std::size_t n, uint64_t tag) {
  n = std::min(n, kRecord);
  uint8_t head[8];
  for (int b = 0; b < 8; ++b) head[b] = uint8_t(tag >> (8 * b));
  const uint8_t* rest = pattern.bytes + (tag * 31 % 255);
  for (std::size_t j = 0; j < n; ++j) {
    if (p[j] != (j < 8 ? head[j] : rest[j])) return j;
  }
  return n;
}

// Whether the kRecord bytes at p are tag's record.
bool is_record(const uint8_t* p, uint64_t tag) {
  return std::memcmp(p + 8, pattern.bytes + (tag * 31 % 255) + 8,
                     kRecord - 8) == 0 &&
         agreeing(p, 8, tag) == 8;
}

// A file's bytes, mapped read-only; none when it is absent.
class Bytes {
 public:
  explicit Bytes(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
      void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE,
                       fd, 0);
      if (p != MAP_FAILED) {
        data_ = static_cast<const uint8_t*>(p);
        size_ = std::size_t(st.st_size);
      }
    }
    ::close(fd);
  }
  ~Bytes() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), size_);
  }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  const uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// out.dat read as records 0, 1, 2...: how many are there whole and right,
// and what follows them.
struct Stream {
  uint64_t whole = 0;
  std::size_t rest = 0;    // bytes after the whole records
  std::size_t agrees = 0;  // of those, how many begin record `whole`
};

Stream read_stream(const Bytes& dat) {
  Stream s;
  const std::size_t records = dat.size() / kRecord;
  while (s.whole < records &&
         is_record(dat.data() + s.whole * kRecord, s.whole)) {
    ++s.whole;
  }
  s.rest = dat.size() - s.whole * kRecord;
  if (s.rest > 0) {
    s.agrees = agreeing(dat.data() + s.whole * kRecord, s.rest, s.whole);
  }
  return s;
}

// What is wrong in the bytes after the whole records, when they are not a
// piece of the next one.
std::string describe_rest(const Bytes& dat, const Stream& s) {
  std::ostringstream m;
  const uint8_t* at = dat.data() + s.whole * kRecord;
  const std::size_t in_record = std::min(s.rest, kRecord);
  m << "record " << s.whole << " departs from what was written at its byte "
    << s.agrees;
  if (std::all_of(at + s.agrees, at + in_record,
                  [](uint8_t b) { return b == 0; })) {
    m << " (zeros from there)";
  }
  uint64_t tag = 0;
  if (s.rest >= 8) {
    for (int b = 0; b < 8; ++b) tag |= uint64_t(at[b]) << (8 * b);
    m << "; it is tagged " << tag;
  }
  return m.str();
}

std::string holding(const Stream& s) {
  std::ostringstream m;
  m << "out.dat holds " << s.whole << " whole records";
  if (s.rest > 0) m << " and " << s.rest << " bytes more";
  return m.str();
}

// Records 0, 1, 2... whole and right, at least `needed` of them, no more
// than the `taken` and the one that may have been under way, with nothing
// after them: a call that did not return wrote all of its record or none
// of it. Only a death that runs no code at all (SIGKILL) may leave a
// piece of the next record, where the host took part of a write.
void expect_records(const fs::path& file, uint64_t needed, uint64_t taken,
                    bool piece_allowed = false) {
  const Bytes dat(file);
  const Stream s = read_stream(dat);
  EXPECT_GE(s.whole, needed)
      << holding(s) << " of the " << taken << " that writefil took: record "
      << s.whole << " is the first missing";
  if (piece_allowed) {
    EXPECT_TRUE(s.agrees == s.rest && s.rest < kRecord)
        << holding(s) << "; " << describe_rest(dat, s);
  } else {
    EXPECT_EQ(s.rest, 0u) << holding(s) << ", not whole records only; "
                          << describe_rest(dat, s);
  }
  EXPECT_LE(s.whole * kRecord + s.rest, (taken + 1) * kRecord)
      << holding(s) << ", more than the " << taken << " taken and one more";
}

void expect_taken_records(const fs::path& file, uint64_t taken) {
  expect_records(file, taken, taken);
}

// Exactly the n records taken.
void expect_exactly(const fs::path& file, uint64_t n) {
  const Bytes dat(file);
  const Stream s = read_stream(dat);
  EXPECT_EQ(s.whole, n) << holding(s) << " of the " << n
                        << " that writefil took: record " << s.whole
                        << " is the first missing or wrong";
  EXPECT_EQ(s.rest, 0u) << holding(s) << "; " << describe_rest(dat, s);
}

// file holds whole records of the streams listed (stream t's record i is
// tagged (t + 1) << 40 | i), each stream's in order, none of those the
// writer counted as taken (slot kAcceptedBy + t) missing, at most a piece
// of some stream's next record after them, and nothing else.
class Writer;
void expect_streams(const fs::path& file, const std::vector<int>& streams,
                    const Writer& w);

// ---- The writer ----------------------------------------------------------

struct Ending {
  bool hung = false;  // still running at the timeout, then killed
  int status = 0;     // as waitpid gives it
};

std::string describe(const Ending& e) {
  if (e.hung) return "hung (killed after the timeout)";
  if (WIFSIGNALED(e.status))
    return "died of " + signal_name(WTERMSIG(e.status));
  return "exited with status " + std::to_string(WEXITSTATUS(e.status));
}

bool died_of(const Ending& e, int signo) {
  return !e.hung && WIFSIGNALED(e.status) && WTERMSIG(e.status) == signo;
}

bool exited_with(const Ending& e, int code) {
  return !e.hung && WIFEXITED(e.status) && WEXITSTATUS(e.status) == code;
}

// The sanitizers' own handlers of SIGSEGV, SIGBUS and SIGFPE would report
// a signal sent by kill() as a crash and end the writer by SIGABRT: they
// are turned off, so that the writer meets those signals as a user's
// program does.
std::string writer_asan_options() {
  std::string options;
  if (const char* inherited = std::getenv("ASAN_OPTIONS")) {
    options = std::string(inherited) + ":";
  }
  return options + "handle_segv=0:handle_sigbus=0:handle_sigfpe=0";
}

// durability_writer with args, started in a fresh directory with every
// signal at its default and none blocked, as a shell starts a program.
class Writer {
 public:
  explicit Writer(const std::vector<std::string>& args) {
    // The mapping is made before the writer starts, so that its first
    // records can be watched for.
    const fs::path count = dir_ / "count";
    const int fd = ::open(count.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    const std::size_t size = kSlots * sizeof(uint64_t);
    if (fd < 0 || ::ftruncate(fd, off_t(size)) != 0) {
      ADD_FAILURE() << "cannot make " << count << ": " << std::strerror(errno);
      if (fd >= 0) ::close(fd);
      return;
    }
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED) {
      ADD_FAILURE() << "cannot map " << count << ": " << std::strerror(errno);
      return;
    }
    count_ = static_cast<std::atomic<uint64_t>*>(p);

    std::vector<std::string> argv{DURABILITY_WRITER};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.push_back(*e);
    }
    env.push_back("ASAN_OPTIONS=" + writer_asan_options());
    std::vector<char*> args_c, env_c;
    for (std::string& a : argv) args_c.push_back(a.data());
    for (std::string& e : env) env_c.push_back(e.data());
    args_c.push_back(nullptr);
    env_c.push_back(nullptr);
    const std::string out = (dir_ / "stdout").string();
    const std::string err = (dir_ / "stderr").string();
    const std::string cwd = dir_.path().string();

    pid_ = ::fork();
    if (pid_ == 0) {
      // Only async-signal-safe calls from here to the exec.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 ||
          ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0) {
        ::_exit(126);
      }
      ::execve(args_c[0], args_c.data(), env_c.data());
      ::_exit(127);
    }
    if (pid_ < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  }

  ~Writer() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (count_ != nullptr) ::munmap(count_, kSlots * sizeof(uint64_t));
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  uint64_t slot(std::size_t s) const {
    if (count_ == nullptr) return 0;
    return count_[s].load(std::memory_order_acquire);
  }

  // Waits until writefil has taken n records; false when the writer ended
  // first or the time ran out.
  bool wait_for_records(uint64_t n, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (slot(kAccepted) < n) {
      if (pid_ <= 0 || poll_end() || std::chrono::steady_clock::now() > until) {
        return false;
      }
      std::this_thread::sleep_for(100us);
    }
    return true;
  }

  void signal(int signo) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signo);
  }

  // Waits for the writer to end, killing it after the timeout.
  Ending wait(std::chrono::milliseconds timeout = kTimeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && !poll_end()) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
        ending_.hung = true;
        break;
      }
      std::this_thread::sleep_for(200us);
    }
    return ending_;
  }

  fs::path out_dat() const { return dir_ / "out.dat"; }

  std::string err() const {
    std::ifstream in(dir_ / "stderr", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  bool ended() { return pid_ <= 0 || poll_end(); }

 private:
  bool poll_end() {
    if (ended_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    ended_ = true;
    ending_.status = status;
    return true;
  }

  TempDir dir_;
  // Atomics, 8-byte aligned as the mapping is (a plain uint64_t is only
  // 4-byte aligned on 32-bit hosts).
  std::atomic<uint64_t>* count_ = nullptr;
  pid_t pid_ = -1;
  bool ended_ = false;
  Ending ending_;
};

void expect_streams(const fs::path& file, const std::vector<int>& streams,
                    const Writer& w) {
  const Bytes dat(file);
  const std::string name = file.filename().string();
  uint64_t next[2] = {0, 0};
  const auto tag_of = [&next](int t) {
    return (uint64_t(t + 1) << 40) | next[t];
  };
  std::size_t at = 0;
  for (; at + kRecord <= dat.size(); at += kRecord) {
    const uint8_t* p = dat.data() + at;
    const auto t = std::find_if(streams.begin(), streams.end(),
                                [&](int t) { return is_record(p, tag_of(t)); });
    if (t == streams.end()) break;
    ++next[*t];
  }
  const auto piece_of_next = [&](std::size_t from) {
    const std::size_t n = dat.size() - from;
    return std::any_of(streams.begin(), streams.end(), [&](int t) {
      return agreeing(dat.data() + from, n, tag_of(t)) == n;
    });
  };
  uint64_t tag = 0;
  for (int b = 0; b < 8 && at + b < dat.size(); ++b) {
    tag |= uint64_t(dat.data()[at + b]) << (8 * b);
  }
  EXPECT_TRUE(at == dat.size() ||
              (dat.size() - at < kRecord && piece_of_next(at)))
      << name << " holds " << dat.size() << " bytes; at byte " << at
      << ", after " << next[0] << " records of stream 0 and " << next[1]
      << " of stream 1, comes no stream's next record (it is tagged "
      << (tag >> 40) << " << 40 | " << (tag & ((uint64_t{1} << 40) - 1)) << ")";
  for (int t : streams) {
    const uint64_t taken = w.slot(kAcceptedBy + std::size_t(t));
    EXPECT_GE(next[t], taken)
        << name << " holds " << next[t] << " records of stream " << t
        << ", of the " << taken << " taken";
  }
}

std::string standard_error(const Writer& w) {
  const std::string err = w.err();
  return err.empty() ? "" : "; its standard error:\n" + err;
}

// ---- Trials at random moments -------------------------------------------

uint32_t base_seed() {
  static const uint32_t seed = [] {
    if (const char* s = std::getenv("DURABILITY_SEED")) {
      return uint32_t(std::strtoul(s, nullptr, 10));
    }
    return uint32_t(std::random_device{}());
  }();
  return seed;
}

// When a trial's signal goes, at random from lo to hi: in milliseconds
// from the first record, more of them early than late (log-uniform), or
// in records that writefil has taken, evenly (most of a run is steady
// writing).
struct Moments {
  double lo;
  double hi;
  bool in_records;
};

struct Trial {
  int number = 0;
  uint32_t seed = 0;
  double at = 0;  // ms or records, as the Moments count
  std::unique_ptr<Writer> writer;
  uint64_t first_ns = 0;  // when its first record was seen
  uint64_t sent_ns = 0;   // when the signal went
  uint64_t taken = 0;     // records taken when it went
};

// Trials run a few at a time: most of a trial is waiting for its moment.
// Not those whose moment is a count of records: while one is judged, the
// others would write far past theirs.
constexpr int kInFlight = 3;

// Runs `trials` writers of args, kInFlight at a time; sends each signo at
// its moment and hands it to judge once it has ended. Stops at the first
// trial judged wrong.
void run_trials(
    const std::vector<std::string>& args, int signo, int trials,
    const Moments& moments,
    const std::function<void(Writer&, const Ending&, const Trial&)>& judge) {
  const int in_flight = moments.in_records ? 1 : kInFlight;
  std::vector<Trial> flying;
  int started = 0;
  while (started < trials || !flying.empty()) {
    while (started < trials && int(flying.size()) < in_flight) {
      Trial t;
      t.number = started++;
      t.seed = base_seed() + uint32_t(t.number);
      std::mt19937 random(t.seed);
      if (moments.in_records) {
        t.at = std::uniform_real_distribution<double>(moments.lo,
                                                      moments.hi)(random);
      } else {
        t.at = std::exp(std::uniform_real_distribution<double>(
            std::log(moments.lo), std::log(moments.hi))(random));
      }
      t.writer = std::make_unique<Writer>(args);
      if (!t.writer->wait_for_records(1, kTimeout)) {
        const Ending e = t.writer->wait(0ms);
        FAIL() << "the writer took no record: it " << describe(e)
               << standard_error(*t.writer);
      }
      t.first_ns = now_ns();
      flying.push_back(std::move(t));
    }
    const auto due = [&moments](Trial& t) {
      if (!moments.in_records) return now_ns() - t.first_ns >= t.at * 1e6;
      return double(t.writer->slot(kAccepted)) >= t.at || t.writer->ended() ||
             now_ns() - t.first_ns >= 1e9 * kTimeout.count();
    };
    const auto next = std::find_if(flying.begin(), flying.end(), due);
    if (next == flying.end()) {
      std::this_thread::sleep_for(50us);
      continue;
    }
    next->sent_ns = now_ns();
    next->taken = next->writer->slot(kAccepted);
    next->writer->signal(signo);
    const Ending e = next->writer->wait();
    {
      SCOPED_TRACE(testing::Message()
                   << "trial " << next->number << " of " << trials << ", seed "
                   << next->seed << " (DURABILITY_SEED=" << base_seed()
                   << "): " << signal_name(signo) << " "
                   << ms((next->sent_ns - next->first_ns) / 1e6)
                   << " after the first record, when writefil had taken "
                   << next->taken << " records");
      judge(*next->writer, e, *next);
    }
    flying.erase(next);
    if (testing::Test::HasFailure()) return;
  }
}

// ---- A death by signal -----------------------------------------------------

struct FatalSignal {
  const char* name;
  int number;
};

// Every signal whose default is to end the process, SIGKILL aside (it
// cannot be seen to; AKillOfASlowWriter below).
std::vector<FatalSignal> fatal_signals() {
  return {
      {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},     {"SIGQUIT", SIGQUIT},
      {"SIGILL", SIGILL},   {"SIGTRAP", SIGTRAP},   {"SIGABRT", SIGABRT},
      {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},     {"SIGUSR1", SIGUSR1},
      {"SIGSEGV", SIGSEGV}, {"SIGUSR2", SIGUSR2},   {"SIGPIPE", SIGPIPE},
      {"SIGALRM", SIGALRM}, {"SIGTERM", SIGTERM},   {"SIGSTKFLT", SIGSTKFLT},
      {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ},   {"SIGVTALRM", SIGVTALRM},
      {"SIGPROF", SIGPROF}, {"SIGIO", SIGIO},       {"SIGPWR", SIGPWR},
      {"SIGSYS", SIGSYS},   {"SIGRTMIN", SIGRTMIN}, {"SIGRTMAX", SIGRTMAX},
  };
}

void PrintTo(const FatalSignal& s, std::ostream* os) { *os << s.name; }

class ADeathBySignal : public testing::TestWithParam<FatalSignal> {};

TEST_P(ADeathBySignal, KeepsEveryRecordWritefilTook) {
  const int signo = GetParam().number;
  run_trials({"fast"}, signo, 24, {0.2, 300, false},
             [signo](Writer& w, const Ending& e, const Trial&) {
               EXPECT_TRUE(died_of(e, signo))
                   << "the writer " << describe(e) << standard_error(w);
               expect_taken_records(w.out_dat(), w.slot(kAccepted));
             });
}

INSTANTIATE_TEST_SUITE_P(Durability, ADeathBySignal,
                         testing::ValuesIn(fatal_signals()),
                         [](const testing::TestParamInfo<FatalSignal>& info) {
                           return std::string(info.param.name);
                         });

// ---- Time: what a program that is killed may lose ------------------------

// SIGKILL cannot be seen to: what was taken more than 100 ms before it is
// in the file all the same.
TEST(Durability, AKillOfASlowWriterLosesNoRecordTakenOver100msBefore) {
  run_trials(
      {"slow"}, SIGKILL, 8, {200, 1000, false},
      [](Writer& w, const Ending& e, const Trial& t) {
        EXPECT_TRUE(died_of(e, SIGKILL)) << "the writer " << describe(e);
        const uint64_t taken = w.slot(kAccepted);
        // The records are taken in order, so the old ones come first.
        const uint64_t before = t.sent_ns - 100000000;
        uint64_t old = 0;
        while (old < taken && old < kTimedRecords &&
               w.slot(kTimes + old) < before) {
          ++old;
        }
        SCOPED_TRACE(
            testing::Message()
            << old << " records were taken more than 100 ms before "
            << "the kill, the last of them "
            << ms(old > 0 ? (t.sent_ns - w.slot(kTimes + old - 1)) / 1e6 : 0)
            << " before");
        expect_records(w.out_dat(), old, taken, true);
      });
}

// Nor does a program that is waiting, outside the library or inside DOS
// for a key: records taken 150 ms ago are on the disk already, from the
// few of a file's start to many.
TEST(Durability, RecordsReachTheDiskWithin150msWhileTheProgramWaits) {
  for (const char* mode : {"pause", "wait-in-dos"})
    for (uint64_t n : {3, 100, 3000}) {
      SCOPED_TRACE(testing::Message()
                   << n << " records, then the writer waits (" << mode << ")");
      Writer w({mode, std::to_string(n)});
      ASSERT_TRUE(w.wait_for_records(n, kTimeout))
          << "the writer " << describe(w.wait(0ms)) << standard_error(w);
      const uint64_t last = w.slot(kTimes + n - 1);
      const uint64_t now = now_ns();
      if (last + 150000000 > now) {
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(last + 150000000 - now));
      }
      expect_exactly(w.out_dat(), n);
    }
}

// The first burst of a process is bound as every later one: nothing that
// is set up on first use (membarrier) holds its first write-out back.
TEST(Durability, AKillSoonAfterTheFirstBurstLosesNothingTaken40msBefore) {
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    Writer w({"pause", "2000"});
    ASSERT_TRUE(w.wait_for_records(2000, kTimeout))
        << "the writer " << describe(w.wait(0ms)) << standard_error(w);
    const uint64_t last = w.slot(kTimes + 1999);
    const uint64_t now = now_ns();
    if (last + 40000000 > now) {
      std::this_thread::sleep_for(
          std::chrono::nanoseconds(last + 40000000 - now));
    }
    w.signal(SIGKILL);
    const Ending e = w.wait();
    EXPECT_TRUE(died_of(e, SIGKILL)) << "the writer " << describe(e);
    expect_exactly(w.out_dat(), 2000);
    if (HasFailure()) return;
  }
}

// ---- A handler that ends the program -------------------------------------

struct HandlerCase {
  const char* name;
  std::vector<std::string> args;
  int signo;
  int trials;
};

// The handlers interrupt writefil wherever it is; a call of the handler's
// own may be refused then, but it must neither hang nor crash, nor lose
// what was taken. The moments where a call is half done are few: hence
// the many trials.
std::vector<HandlerCase> handler_cases() {
  return {
      {"ThatCallsExitOnSIGINT", {"exit-in-handler", "INT"}, SIGINT, 160},
      {"ThatCallsExitOnSIGALRM", {"exit-in-handler", "ALRM"}, SIGALRM, 160},
      {"ThatClosesTheFileAndExits", {"closefil-in-handler"}, SIGINT, 160},
      {"ThatWritesARecordAndExits", {"writefil-in-handler"}, SIGINT, 120},
  };
}

void PrintTo(const HandlerCase& c, std::ostream* os) { *os << c.name; }

class AHandler : public testing::TestWithParam<HandlerCase> {};

TEST_P(AHandler, NeverHangsNorLosesARecord) {
  const HandlerCase& c = GetParam();
  const bool calls = c.args[0] != "exit-in-handler";
  const bool writes = c.args[0] == "writefil-in-handler";
  // While the main loop writes, wherever it is then: the moments are
  // counted in records, however fast the machine, and come within the
  // first 5 MB, far past the start of the file.
  run_trials(c.args, c.signo, c.trials, {1, 20000, true},
             [calls, writes](Writer& w, const Ending& e, const Trial&) {
               EXPECT_TRUE(exited_with(e, kExitedInHandler))
                   << "the writer " << describe(e) << standard_error(w);
               const uint64_t taken = w.slot(kAccepted);
               const uint64_t call = w.slot(kHandlerCall);
               if (calls) {
                 EXPECT_TRUE(call == 1 || call == 2)
                     << "the handler's call did " << call
                     << " (0 nothing, 1 taken, 2 refused, 3 short)";
               }
               if (!writes || call != 1) {
                 expect_taken_records(w.out_dat(), taken);
                 return;
               }
               // The handler's record was taken: it follows the main
               // loop's, every one of them whole.
               const Bytes dat(w.out_dat());
               const Stream s = read_stream(dat);
               EXPECT_GE(s.whole, taken)
                   << holding(s) << " of the " << taken << " taken";
               EXPECT_LE(s.whole, taken + 1) << holding(s);
               EXPECT_TRUE(s.rest == kRecord &&
                           is_record(dat.data() + s.whole * kRecord, kFinalTag))
                   << holding(s) << ", not followed by the handler's record "
                   << "alone; " << describe_rest(dat, s);
             });
}

INSTANTIATE_TEST_SUITE_P(Durability, AHandler,
                         testing::ValuesIn(handler_cases()),
                         [](const testing::TestParamInfo<HandlerCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- Other ends ------------------------------------------------------------

// A few records (all in the file's start), some hundreds and some
// thousands (more than one block of the emulated DOS's).
constexpr uint64_t kEndAfter[] = {3, 1000, 5000};

TEST(Durability, PthreadExitFromMainEndsTheProcessWithEveryRecord) {
  for (uint64_t n : kEndAfter) {
    SCOPED_TRACE(testing::Message()
                 << "pthread_exit after " << n << " records");
    Writer w({"pthread-exit", std::to_string(n)});
    const Ending e = w.wait();
    EXPECT_TRUE(exited_with(e, 0))
        << "the writer " << describe(e) << standard_error(w);
    expect_exactly(w.out_dat(), n);
  }
}

TEST(Durability, AbortKeepsEveryRecordAndStillDiesOfSIGABRT) {
  for (uint64_t n : kEndAfter) {
    SCOPED_TRACE(testing::Message() << "abort after " << n << " records");
    Writer w({"abort", std::to_string(n)});
    const Ending e = w.wait();
    EXPECT_TRUE(died_of(e, SIGABRT))
        << "the writer " << describe(e) << standard_error(w);
    expect_exactly(w.out_dat(), n);
  }
}

// main returns without closefil, and the write of what was held fails
// (EIO): the program says so, naming the file, and its status says so.
TEST(Durability, AFailedWriteAtTheEndIsReportedByNameAndStatus) {
  int held = 0;
  for (uint64_t n : {100, 1000}) {
    SCOPED_TRACE(testing::Message() << "return from main after " << n
                                    << " records, the last write failing");
    Writer w({"return", std::to_string(n)});
    const Ending e = w.wait();
    // All of them on the disk before the end: no write at the end to fail.
    if (exited_with(e, kNothingHeld)) continue;
    ++held;
    EXPECT_TRUE(!e.hung && WIFEXITED(e.status) && WEXITSTATUS(e.status) != 0)
        << "the writer " << describe(e) << standard_error(w);
    const std::string err = w.err();
    EXPECT_TRUE(!err.empty() && err.find('\n') == err.size() - 1)
        << "not one line on standard error:\n"
        << err;
    EXPECT_NE(err.find("out.dat"), std::string::npos)
        << "the message does not name out.dat:\n"
        << err;
  }
  if (held == 0) GTEST_SKIP() << "nothing was held at the end of any run";
}

// The library belongs to the first thread that calls it: a call from a
// second thread (a DOS call or a screen call) ends the program with the
// rule said and SIGABRT, before the call touches anything (neither its
// record nor its file is made), and every record main was told was
// written is in out.dat, whole. Main is done and waits, or writes on
// while the call comes.
constexpr char kSecondThreadSaid[] =
    "zul: called from a second thread; the library is for the one thread "
    "that called it first\n";
constexpr int kSecondCameBack = 8;

TEST(Durability,
     ACallFromASecondThreadAbortsWithTheRuleBeforeItTouchesAnything) {
  std::vector<std::vector<std::string>> cases = {
      {"second-writes", "3"},
      {"second-writes", "5000"},
      {"second-creates", "1000"},
      {"second-clears", "1000"},
  };
  std::mt19937 random(base_seed());
  for (int trial = 0; trial < 12; ++trial) {
    const int ms = std::uniform_int_distribution<int>(0, 30)(random);
    cases.push_back({"second-races", std::to_string(ms)});
  }
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(testing::Message()
                 << args[0] << " " << args[1]
                 << " (DURABILITY_SEED=" << base_seed() << ")");
    Writer w(args);
    const Ending e = w.wait();
    EXPECT_TRUE(died_of(e, SIGABRT))
        << "the writer " << describe(e)
        << (exited_with(e, kSecondCameBack)
                ? ": the second thread's call came back"
                : "")
        << standard_error(w);
    EXPECT_EQ(w.err(), kSecondThreadSaid);
    EXPECT_EQ(w.slot(kHandlerCall), 0u)
        << "the second thread's call came back (1 taken, 2 refused)";
    EXPECT_FALSE(fs::exists(w.out_dat().parent_path() / "second.dat"))
        << "the second thread's creatfil made its file";
    if (args[0] == "second-races") {
      expect_taken_records(w.out_dat(), w.slot(kAccepted));
    } else {
      expect_exactly(w.out_dat(), std::stoull(args[1]));
    }
    if (HasFailure()) return;
  }
}

// ---- Ends the write-behind was not first built for -------------------------

// An exit handler that runs after the library's exit hook (registered
// before it) writes on: its records follow those the hook wrote.
TEST(Durability, AWriteAfterTheExitHookFollowsWhatTheHookWrote) {
  for (uint64_t n : kEndAfter) {
    SCOPED_TRACE(testing::Message() << n << " records, exit, then 10 more");
    Writer w({"after-exit", std::to_string(n)});
    const Ending e = w.wait();
    EXPECT_TRUE(exited_with(e, 0))
        << "the writer " << describe(e) << standard_error(w);
    expect_exactly(w.out_dat(), n + 10);
  }
}

// A child of fork writes through the handle it inherited, then the parent
// does: each one's records follow the other's, as with write(2).
TEST(Durability, AForkedChildsRecordsSurviveAndTheParentsFollowThem) {
  for (const char* mode : {"fork", "fork-thread"})
    for (uint64_t n : kEndAfter) {
      SCOPED_TRACE(testing::Message()
                   << mode << " after " << n
                   << " records; 1000 by the child, then 1000 by the parent");
      Writer w({mode, std::to_string(n)});
      const Ending e = w.wait();
      EXPECT_TRUE(exited_with(e, 0))
          << "the writer " << describe(e) << standard_error(w);
      expect_exactly(w.out_dat(), n + 2000);
    }
}

// The program's own alternate signal stack: the library's handler runs on
// it when the stack overflows, and writes out what was held.
TEST(Durability, AStackOverflowKeepsEveryRecord) {
  for (uint64_t n : kEndAfter) {
    SCOPED_TRACE(testing::Message() << n << " records, then a stack overflow");
    Writer w({"overflow", std::to_string(n)});
    const Ending e = w.wait();
    EXPECT_TRUE(died_of(e, SIGSEGV))
        << "the writer " << describe(e) << standard_error(w);
    expect_exactly(w.out_dat(), n);
  }
}

// Where no thread can be started the program's own thread writes, and a
// signal that ends it never leaves it hung.
TEST(Durability, WithoutThreadsASignalNeverHangsAndKeepsEveryRecord) {
  run_trials({"no-thread"}, SIGTERM, 12, {0.2, 300, false},
             [](Writer& w, const Ending& e, const Trial&) {
               EXPECT_TRUE(died_of(e, SIGTERM))
                   << "the writer " << describe(e) << standard_error(w);
               expect_taken_records(w.out_dat(), w.slot(kAccepted));
             });
}

// A signal that another thread of the program takes (main blocks them
// all), and exit() called by another thread: main is stopped first, then
// everything it was told was written reaches the file, in its place.
TEST(Durability, ASignalTakenByAnotherThreadKeepsEveryRecord) {
  for (int signo : {SIGTERM, SIGINT}) {
    run_trials({"elsewhere"}, signo, 12, {0.2, 300, false},
               [signo](Writer& w, const Ending& e, const Trial&) {
                 EXPECT_TRUE(died_of(e, signo))
                     << "the writer " << describe(e) << standard_error(w);
                 expect_taken_records(w.out_dat(), w.slot(kAccepted));
               });
    if (HasFailure()) return;
  }
}

TEST(Durability, ExitFromAnotherThreadKeepsEveryRecord) {
  for (int trial = 0; trial < 12; ++trial) {
    std::mt19937 random(base_seed() + uint32_t(trial));
    const int ms = std::uniform_int_distribution<int>(1, 40)(random);
    SCOPED_TRACE(testing::Message()
                 << "trial " << trial << ": exit() " << ms
                 << " ms after the first record (DURABILITY_SEED="
                 << base_seed() << ")");
    Writer w({"exit-elsewhere", std::to_string(ms)});
    const Ending e = w.wait();
    EXPECT_TRUE(exited_with(e, 0))
        << "the writer " << describe(e) << standard_error(w);
    expect_taken_records(w.out_dat(), w.slot(kAccepted));
    if (HasFailure()) return;
  }
}

// A handler that writes and returns, wherever main is in writefil, even
// between the staging of its bytes and its DOS call: each record lands
// once, in its file, whole; the handler's call may be refused (31).
TEST(Durability, AHandlerThatWritesAndReturnsNeitherOverwritesNorDuplicates) {
  for (const char* where : {"same", "other"}) {
    for (int trial = 0; trial < 3; ++trial) {
      SCOPED_TRACE(testing::Message()
                   << "trial " << trial << ", the handler writing to "
                   << (where[0] == 's' ? "out.dat" : "other.dat"));
      Writer w({"handler-writes", where});
      const Ending e = w.wait();
      EXPECT_TRUE(exited_with(e, 0))
          << "the writer " << describe(e) << standard_error(w);
      if (where[0] == 's') {
        expect_streams(w.out_dat(), {0, 1}, w);
      } else {
        expect_streams(w.out_dat(), {0}, w);
        expect_streams(w.out_dat().parent_path() / "other.dat", {1}, w);
      }
      if (HasFailure()) return;
    }
  }
}

// The kernel refuses membarrier (as before Linux 4.14): the library
// fences its own calls instead, and the same ends keep every record.
TEST(Durability, WithoutMembarrierTheSameEndsKeepEveryRecord) {
  ASSERT_EQ(::setenv("DURABILITY_NO_MEMBARRIER", "1", 1), 0);
  struct Unset {
    ~Unset() { ::unsetenv("DURABILITY_NO_MEMBARRIER"); }
  } unset;
  for (int signo : {SIGTERM, SIGSEGV}) {
    run_trials({"fast"}, signo, 12, {0.2, 300, false},
               [signo](Writer& w, const Ending& e, const Trial&) {
                 EXPECT_TRUE(died_of(e, signo))
                     << "the writer " << describe(e) << standard_error(w);
                 expect_taken_records(w.out_dat(), w.slot(kAccepted));
               });
  }
  run_trials({"elsewhere"}, SIGINT, 12, {0.2, 300, false},
             [](Writer& w, const Ending& e, const Trial&) {
               EXPECT_TRUE(died_of(e, SIGINT))
                   << "the writer " << describe(e) << standard_error(w);
               expect_taken_records(w.out_dat(), w.slot(kAccepted));
             });
  if (HasFailure()) return;
  for (const char* mode : {"handler-writes", "longjmp"}) {
    SCOPED_TRACE(mode);
    Writer w(mode[0] == 'h' ? std::vector<std::string>{mode, "same"}
                            : std::vector<std::string>{mode});
    const Ending e = w.wait();
    EXPECT_TRUE(exited_with(e, 0))
        << "the writer " << describe(e) << standard_error(w);
    if (mode[0] == 'h') {
      expect_streams(w.out_dat(), {0, 1}, w);
    } else {
      expect_exactly(w.out_dat(), 100000);
    }
  }
  // Inside DOS the writer reaches every byte without the barrier.
  Writer w({"wait-in-dos", "3000"});
  ASSERT_TRUE(w.wait_for_records(3000, kTimeout))
      << "the writer " << describe(w.wait(0ms)) << standard_error(w);
  const uint64_t last = w.slot(kTimes + 2999);
  const uint64_t now = now_ns();
  if (last + 150000000 > now) {
    std::this_thread::sleep_for(
        std::chrono::nanoseconds(last + 150000000 - now));
  }
  expect_exactly(w.out_dat(), 3000);
}

// A one-shot handler of the program's own (SA_RESETHAND) runs on the
// first SIGTERM; the second, 30 ms later, finds the library's handler put
// back, which writes everything out before the signal ends the program.
TEST(Durability, ASecondSignalAfterAOneShotHandlerKeepsEveryRecord) {
  for (int trial = 0; trial < 12; ++trial) {
    std::mt19937 random(base_seed() + uint32_t(trial));
    const int ms = std::uniform_int_distribution<int>(1, 30)(random);
    SCOPED_TRACE(testing::Message()
                 << "trial " << trial << ": SIGTERM " << ms
                 << " ms after the first record, and 30 ms after its handler "
                    "ran (DURABILITY_SEED="
                 << base_seed() << ")");
    Writer w({"resethand"});
    ASSERT_TRUE(w.wait_for_records(1, kTimeout))
        << "the writer " << describe(w.wait(0ms)) << standard_error(w);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    w.signal(SIGTERM);
    const auto until = std::chrono::steady_clock::now() + kTimeout;
    while (w.slot(kHandlerCall) == 0 && !w.ended() &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(w.slot(kHandlerCall), 1u) << "the program's handler did not run";
    std::this_thread::sleep_for(30ms);
    w.signal(SIGTERM);
    const Ending e = w.wait();
    EXPECT_TRUE(died_of(e, SIGTERM))
        << "the writer " << describe(e) << standard_error(w);
    expect_taken_records(w.out_dat(), w.slot(kAccepted));
    if (HasFailure()) return;
  }
}

// A handler that leaves by siglongjmp, wherever writefil is: DOS stays
// usable, and the file ends at a record's end, where 42h says.
TEST(Durability, SiglongjmpOutOfAHandlerLeavesDosUsableAndWholeRecords) {
  for (int trial = 0; trial < 5; ++trial) {
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    Writer w({"longjmp"});
    const Ending e = w.wait();
    EXPECT_TRUE(exited_with(e, 0))
        << "the writer " << describe(e)
        << " (7: the file ended inside a record; 3: a DOS call failed)"
        << standard_error(w);
    expect_exactly(w.out_dat(), 100000);
    if (HasFailure()) return;
  }
}

}  // namespace
