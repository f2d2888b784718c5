// durability_writer - a program that writes numbered records through
// writefil and ends in one of the ways a program can end, for the tests
// that check what reached the file.
//
//   durability_writer MODE [ARG]
//
// creates out.dat in the current directory and writes records of 258
// bytes to it. Record i holds i in its first 8 bytes (little-endian) and
// 1 + (i * 31 + j) % 255 in byte j of the rest, never 0: any record, or a
// run of zeros in its place, can be told.
//
// After every writefil that took a whole record, the number of records
// taken so far goes into the file `count` of the current directory
// (created when absent), mapped shared: it survives any death of the
// program. `count` holds 64-bit slots:
//   0       records taken
//   1       what a handler's call did: 0 none, 1 taken, 2 refused, 3 short
//   2, 3    records taken by main and by a handler (handler-writes)
//   8 ...   the monotonic time, in ns, at which record i was taken
//           (the first 4096 records)
//
// Modes:
//   fast                  writes as fast as it can until a signal ends it
//                         (200,000 records at most, then it waits)
//   slow                  one record every 20 ms until a signal ends it
//   pause N               N records as fast as it can, then waits
//   exit-in-handler SIG   as fast, with a handler of SIG (INT or ALRM)
//                         that calls exit(5)
//   closefil-in-handler   as fast; the SIGINT handler calls closefil,
//                         then exit(5)
//   writefil-in-handler   as fast; the SIGINT handler writes one record
//                         more, tagged 2^64 - 1, then calls exit(5)
//   pthread-exit N        N records, then pthread_exit from main
//   abort N               N records, then abort()
//   return N              N records, then returns 0 from main without
//                         closefil, every write to out.dat failing with EIO
//                         from then on (status 6 when nothing was held)
//   second-writes N       N records, then a second thread calls writefil
//                         once (a record tagged 2 << 40) while main waits
//   second-creates N      the same, the second thread calling creatfil
//                         (second.dat)
//   second-clears N       the same, the second thread calling clrscrn
//   second-races MS       as fast, without end; a second thread calls
//                         writefil MS ms after the first record
//                         In the three, slot 1 says what the second
//                         thread's call did (1 taken, 2 refused), and the
//                         status is 8 when it came back.
//   after-exit N          N records, then exit(0); an exit handler that
//                         runs after the library's writes 10 more and
//                         closes the file
//   fork N                N records, then fork: the child writes 1000
//                         more through the same handle and exits, the
//                         parent waits for it, writes 1000 more and exits
//   fork-thread N         the same, forked from a second thread
//   no-thread             as fast, where no thread can be started
//                         (clone fails with EAGAIN)
//   overflow N            N records, then a stack overflow, with an
//                         alternate signal stack of the program's own
//   wait-in-dos N         N records, then waits for a key inside DOS
//                         (INT 21h 08h) on an input that never comes
//   elsewhere             as fast, with every signal blocked on main and
//                         taken by a second thread that only sleeps
//   exit-elsewhere MS     as fast, without end; a second thread calls
//                         exit(0) MS ms after the first record
//   handler-writes same|other
//                         main writes 100,000 records tagged 1 << 40 | i
//                         while a timer's handler, every 200 us, writes
//                         one tagged 2 << 40 | j into out.dat (same) or
//                         other.dat (other) and returns; a refused call
//                         of the handler's is not counted. Slots 2 and 3
//                         count each one's records taken.
//   resethand             bursts of 100 records a millisecond apart,
//                         without end, with a SIGTERM handler of its own
//                         installed SA_RESETHAND, which counts its runs in
//                         slot 1 and returns
//   longjmp               as fast, with a timer whose handler leaves by
//                         siglongjmp every 200 us of running, wherever
//                         main is;
//                         main goes on from where 42h says the file ends.
//                         Status 7 when that is not at a record's end, 3
//                         when a DOS call fails; 0 after 100,000 records.
// Status 3: the program could not do its part (the message says why).
//
// With DURABILITY_NO_MEMBARRIER=1 in the environment, membarrier fails
// with ENOSYS from before the library loads, as on a kernel older than
// Linux 4.14.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "zul.h"

namespace {

constexpr uint16_t kRecord = 258;
constexpr uint64_t kFinalTag = ~uint64_t{0};
// About 50 MB: written in some milliseconds, so that the tests' signals
// come both while a fast run writes and once it waits, and little enough
// to be read back quickly.
constexpr uint64_t kFastRecords = 200000;
constexpr std::size_t kTimedRecords = 4096;
constexpr int kExitedInHandler = 5;

enum Slot : std::size_t {
  kAccepted = 0,
  kHandlerCall = 1,
  kAcceptedBy = 2,
  kTimes = 8,
};
constexpr std::size_t kSlots = kTimes + kTimedRecords;

// The slots as atomics, 8-byte aligned as the mapping is (a plain uint64_t
// is only 4-byte aligned on 32-bit hosts).
std::atomic<uint64_t>* shared = nullptr;
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));
uint16_t handle = 0;

void put(std::size_t slot, uint64_t value) {
  shared[slot].store(value, std::memory_order_release);
}

uint64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return uint64_t(t.tv_sec) * 1000000000u + uint64_t(t.tv_nsec);
}

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "durability_writer: %s: %s\n", what,
               std::strerror(errno));
  std::exit(3);
}

void map_count() {
  const int fd = ::open("count", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) give_up("count");
  struct stat st {};
  if (::fstat(fd, &st) != 0) give_up("count");
  const off_t size = off_t(kSlots * sizeof(uint64_t));
  if (st.st_size < size && ::ftruncate(fd, size) != 0) give_up("count");
  void* p = ::mmap(nullptr, std::size_t(size), PROT_READ | PROT_WRITE,
                   MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) give_up("count");
  ::close(fd);
  shared = static_cast<std::atomic<uint64_t>*>(p);
}

// 1 + (tag * 31 + j) % 255 for byte j, read from a table: the fast modes
// make records at the rate writefil takes them.
struct Pattern {
  uint8_t bytes[512];
  Pattern() {
    for (int k = 0; k < 512; ++k) bytes[k] = uint8_t(1 + k % 255);
  }
};
const Pattern pattern;

void make_record(uint64_t tag, uint8_t* r) {
  for (int b = 0; b < 8; ++b) r[b] = uint8_t(tag >> (8 * b));
  std::memcpy(r + 8, pattern.bytes + (tag * 31 % 255) + 8, kRecord - 8);
}

// 0 when writefil took the whole record, else its status (-1: short).
int write_record(uint64_t tag) {
  uint8_t r[kRecord];
  make_record(tag, r);
  uint16_t actual = 0;
  const int16_t status = writefil(handle, kRecord, r, &actual);
  if (status != 0) return status;
  return actual == kRecord ? 0 : -1;
}

void write_or_give_up(uint64_t i) {
  const int status = write_record(i);
  if (status != 0) {
    std::fprintf(stderr,
                 "durability_writer: writefil of record %llu: status %d\n",
                 static_cast<unsigned long long>(i), status);
    std::exit(3);
  }
  if (i < kTimedRecords) put(kTimes + i, now_ns());
  put(kAccepted, i + 1);
}

void write_fast_from(uint64_t from, uint64_t to) {
  for (uint64_t i = from; i < to; ++i) write_or_give_up(i);
}

void write_fast(uint64_t n) { write_fast_from(0, n); }

[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

void on(int signo, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(signo, &sa, nullptr) != 0) give_up("sigaction");
}

extern "C" void exit_at_once(int) { std::exit(kExitedInHandler); }

extern "C" void close_then_exit(int) {
  put(kHandlerCall, closefil(handle) == 0 ? 1 : 2);
  std::exit(kExitedInHandler);
}

uint8_t final_record[kRecord];

extern "C" void write_then_exit(int) {
  uint16_t actual = 0;
  const int16_t status = writefil(handle, kRecord, final_record, &actual);
  put(kHandlerCall, status != 0 ? 2 : actual == kRecord ? 1 : 3);
  std::exit(kExitedInHandler);
}

void slow() {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (uint64_t i = 0; i < kTimedRecords; ++i) {
    write_or_give_up(i);
    next.tv_nsec += 20000000;
    if (next.tv_nsec >= 1000000000) {
      next.tv_nsec -= 1000000000;
      ++next.tv_sec;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) ==
           EINTR) {
    }
  }
}

// The host descriptor behind out.dat, found among the process's own.
int out_dat_descriptor() {
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const auto target = std::filesystem::read_symlink(e.path(), ec);
    if (!ec && target.filename() == "out.dat") {
      return std::stoi(e.path().filename().string());
    }
  }
  return -1;
}

// The architecture that seccomp's filters check a call against; 0 where
// this test knows none, and the ways that need a filter give up.
#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr uint32_t kArch = AUDIT_ARCH_I386;
#elif defined(__s390x__)
constexpr uint32_t kArch = AUDIT_ARCH_S390X;
#else
constexpr uint32_t kArch = 0;
#endif

// Installs a seccomp filter for this thread and those it starts (with
// SECCOMP_FILTER_FLAG_TSYNC in flags, for every thread); `what` says what
// it is for when it cannot be had.
template <std::size_t N>
void install_filter(sock_filter (&program)[N], unsigned flags,
                    const char* what) {
  if (kArch == 0) {
    errno = ENOSYS;
    give_up(what);
  }
  const sock_fprog filter{N, program};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) give_up("no_new_privs");
  if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &filter) != 0) {
    give_up("seccomp");
  }
}

// From here on every write to fd, by any thread, fails with EIO, as a disk
// that has gone bad would make it. (strace's fault injection counts calls
// per thread and per system call: which one is the write at the end would
// depend on how the emulated DOS writes.)
void fail_writes_to(int fd) {
  const auto nr = [](int n) { return uint32_t(n); };
  // The argument is 64 bits wide: its low half comes second on a
  // big-endian host.
  const uint32_t fd_low = offsetof(seccomp_data, args[0]) +
                          (std::endian::native == std::endian::big ? 4 : 0);
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr(SYS_write), 5, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr(SYS_pwrite64), 4, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr(SYS_writev), 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr(SYS_pwritev), 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr(SYS_pwritev2), 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, fd_low),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(fd), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // TSYNC: threads that the emulated DOS started already are held too.
  install_filter(program, SECCOMP_FILTER_FLAG_TSYNC, "failing the writes");
}

int return_failing(uint64_t n) {
  write_fast(n);
  const int fd = out_dat_descriptor();
  if (fd < 0) {
    errno = ENOENT;
    give_up("no descriptor of out.dat");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) give_up("out.dat");
  // Everything has reached the file already: no write at the end to fail.
  if (uint64_t(st.st_size) >= n * kRecord) return 6;
  fail_writes_to(fd);
  return 0;
}

// Modes second-writes, -creates, -clears and -races: a second thread
// calls the library once, which main called first. Status 8 when that
// call came back.
constexpr int kSecondCameBack = 8;

int second_thread_calls(const std::string& mode, uint64_t n) {
  const bool races = mode == "second-races";
  std::atomic<bool> begun{false}, back{false};
  std::thread second([&] {
    while (!begun.load())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (races) std::this_thread::sleep_for(std::chrono::milliseconds(n));
    uint16_t other = 0;
    int status = 0;
    if (mode == "second-creates") {
      status = creatfil("second.dat", 0, &other);
    } else if (mode == "second-clears") {
      status = clrscrn();
    } else {
      status = write_record(uint64_t{2} << 40);
    }
    put(kHandlerCall, status == 0 ? 1 : 2);
    back.store(true);
  });
  if (races) {
    // Main goes on writing while the second thread calls.
    write_or_give_up(0);
    begun.store(true);
    for (uint64_t i = 1; !back.load(); ++i) write_or_give_up(i);
  } else {
    write_fast(n);
    begun.store(true);
  }
  second.join();
  return kSecondCameBack;
}

// ---- Ends the library was not built around ------------------------------

// An exit handler registered before the library's, so that it runs after
// the library's exit hook; it writes only in mode after-exit.
bool write_after_exit = false;
uint64_t written_before_exit = 0;

void late_writes() {
  if (!write_after_exit) return;
  for (uint64_t i = written_before_exit; i < written_before_exit + 10; ++i) {
    write_or_give_up(i);
  }
  if (closefil(handle) != 0) ::_exit(4);
}

// Installs a filter that fails the system call nr with errno for every
// thread started from here on.
void fail_call(long nr, int err) {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(nr), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | uint32_t(err)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  install_filter(program, 0, "failing a system call");
}

// Before any of the library's own initialisation (priority 101).
[[gnu::constructor(101)]] void before_the_library() {
  std::atexit(late_writes);
  const char* no_barrier = std::getenv("DURABILITY_NO_MEMBARRIER");
  if (no_barrier != nullptr && no_barrier[0] == '1') {
    fail_call(SYS_membarrier, ENOSYS);
  }
}

// Mode fork: the child's and then the parent's records follow on.
int fork_and_write(uint64_t n, bool from_thread) {
  write_fast(n);
  constexpr uint64_t kEach = 1000;
  pid_t child = -1;
  const auto fork_here = [&] {
    child = ::fork();
    if (child == 0) {
      for (uint64_t i = n; i < n + kEach; ++i) write_or_give_up(i);
      std::exit(0);
    }
  };
  if (from_thread) {
    std::thread(fork_here).join();
  } else {
    fork_here();
  }
  if (child < 0) give_up("fork");
  int status = 0;
  if (::waitpid(child, &status, 0) != child) give_up("waitpid");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "durability_writer: the child ended with %d\n",
                 status);
    return 3;
  }
  for (uint64_t i = n + kEach; i < n + 2 * kEach; ++i) write_or_give_up(i);
  return 0;
}

// Every clone fails, as it does once RLIMIT_NPROC is reached (which root
// does not meet): no thread can be started.
void forbid_threads() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(SYS_clone3), 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(SYS_clone), 2, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      // glibc falls back to clone where clone3 is missing.
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
  };
  install_filter(program, 0, "forbidding threads");
}

// Mode overflow: recursion until the stack runs out (the compiler cannot
// tell that it never stops).
volatile bool deeper_still = true;

[[gnu::noinline]] uint64_t deeper(uint64_t depth) {
  volatile uint8_t frame[512];
  frame[depth % sizeof frame] = uint8_t(depth);
  if (!deeper_still) return frame[0];
  return deeper(depth + 1) + frame[0];
}

[[noreturn]] void overflow(uint64_t n) {
  static uint8_t alternate[64 * 1024];
  stack_t ss{};
  ss.ss_sp = alternate;
  ss.ss_size = sizeof alternate;
  if (::sigaltstack(&ss, nullptr) != 0) give_up("sigaltstack");
  write_fast(n);
  deeper(0);
  std::abort();
}

// Mode wait-in-dos: standard input a pipe that nobody writes.
[[noreturn]] void wait_in_dos(uint64_t n) {
  int p[2];
  if (::pipe(p) != 0 || ::dup2(p[0], 0) < 0) give_up("pipe");
  write_fast(n);
  intregs r{};
  r.ah = 0x08;
  gdosint(0x21, &r, &r);
  wait_for_the_end();
}

// Modes elsewhere and exit-elsewhere: a second thread that never calls
// the library.
[[noreturn]] void with_another_thread(bool exits, uint64_t ms) {
  sigset_t all;
  sigfillset(&all);
  if (!exits) pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::atomic<bool> begun{false};
  std::thread([&begun, exits, ms] {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    while (!begun.load())
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (exits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      std::exit(0);
    }
    wait_for_the_end();
  }).detach();
  write_or_give_up(0);
  begun.store(true);
  // Until the other thread ends the program, however long it sleeps.
  write_fast_from(1, exits ? ~uint64_t{0} : kFastRecords);
  wait_for_the_end();
}

// Mode handler-writes.
uint16_t handler_handle = 0;
uint64_t handler_taken = 0;

extern "C" void write_from_handler(int) {
  const int saved = errno;
  uint8_t r[kRecord];
  make_record(uint64_t{2} << 40 | handler_taken, r);
  uint16_t actual = 0;
  if (writefil(handler_handle, kRecord, r, &actual) == 0 && actual == kRecord) {
    put(kAcceptedBy + 1, ++handler_taken);
  }
  errno = saved;
}

int handler_writes(bool other) {
  constexpr uint64_t kRecords = 100000;
  handler_handle = handle;
  if (other && creatfil("other.dat", 0, &handler_handle) != 0) {
    errno = EIO;
    give_up("creatfil other.dat");
  }
  on(SIGALRM, write_from_handler);
  const itimerval every{{0, 200}, {0, 200}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  for (uint64_t i = 0; i < kRecords; ++i) {
    if (write_record(uint64_t{1} << 40 | i) != 0) {
      std::fprintf(stderr, "durability_writer: writefil of record %llu\n",
                   static_cast<unsigned long long>(i));
      return 3;
    }
    put(kAcceptedBy, i + 1);
  }
  const itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  if (closefil(handle) != 0) return 4;
  if (other && closefil(handler_handle) != 0) return 4;
  return 0;
}

// Mode resethand.
extern "C" void count_and_return(int) { shared[kHandlerCall].fetch_add(1); }

[[noreturn]] void reset_handler() {
  struct sigaction sa {};
  sa.sa_handler = count_and_return;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  if (::sigaction(SIGTERM, &sa, nullptr) != 0) give_up("sigaction");
  // Bursts of 100 records a millisecond apart: some are always held.
  for (uint64_t i = 0;; i += 100) {
    write_fast_from(i, i + 100);
    const timespec ms{0, 1000000};
    ::nanosleep(&ms, nullptr);
  }
}

// Mode longjmp.
sigjmp_buf back;

extern "C" void jump_back(int) { siglongjmp(back, 1); }

// Where the file ends, through 42h.
uint64_t file_end() {
  intregs r{};
  r.ah = 0x42;
  r.al = 1;
  r.bh = uint8_t(handle >> 8);
  r.bl = uint8_t(handle);
  if (gdosint(0x21, &r, &r) != 0) {
    std::fprintf(stderr, "durability_writer: 42h failed after a jump\n");
    ::_exit(3);
  }
  return uint64_t(r.dh << 24 | r.dl << 16 | r.ah << 8 | r.al);
}

int jumping() {
  constexpr uint64_t kRecords = 100000;
  struct sigaction sa {};
  sa.sa_handler = jump_back;
  sigemptyset(&sa.sa_mask);
  // Every 200 us of the process's own running: a timer of the wall's
  // clock, on a machine busy with other work, fires again before the
  // program has run at all after a jump, and no record is ever written.
  if (::sigaction(SIGVTALRM, &sa, nullptr) != 0) give_up("sigaction");
  const itimerval every_ms{{0, 200}, {0, 200}};
  uint64_t i = 0;
  if (sigsetjmp(back, 1) != 0) {
    // Where the file ends: the records writefil took, and no piece of
    // the one it was writing.
    const uint64_t at = file_end();
    if (at % kRecord != 0) {
      std::fprintf(stderr,
                   "durability_writer: the file ends at %llu, in a record\n",
                   static_cast<unsigned long long>(at));
      ::_exit(7);
    }
    i = at / kRecord;
    put(kAccepted, i);
  }
  ::setitimer(ITIMER_VIRTUAL, &every_ms, nullptr);
  for (; i < kRecords; ++i) write_or_give_up(i);
  const itimerval off{};
  ::setitimer(ITIMER_VIRTUAL, &off, nullptr);
  return closefil(handle) == 0 ? 0 : 4;
}

int usage() {
  std::fprintf(stderr,
               "usage: durability_writer fast | slow | pause N |"
               " exit-in-handler INT|ALRM | closefil-in-handler |"
               " writefil-in-handler | pthread-exit N | abort N | return N |"
               " second-writes N | second-creates N | second-clears N |"
               " second-races MS |"
               " after-exit N | fork N | fork-thread N |"
               " no-thread | overflow N | wait-in-dos N | elsewhere |"
               " exit-elsewhere MS | handler-writes same|other | resethand |"
               " longjmp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return usage();
  const std::string mode = argv[1];
  const uint64_t n = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : 0;
  map_count();
  if (mode == "no-thread") forbid_threads();
  if (creatfil("out.dat", 0, &handle) != 0) {
    errno = EIO;
    give_up("creatfil out.dat");
  }
  make_record(kFinalTag, final_record);

  if (mode == "fast") {
    write_fast(kFastRecords);
    wait_for_the_end();
  } else if (mode == "slow") {
    slow();
    wait_for_the_end();
  } else if (mode == "pause" && n > 0 && n <= kTimedRecords) {
    write_fast(n);
    wait_for_the_end();
  } else if (mode == "exit-in-handler" && argc == 3) {
    const std::string sig = argv[2];
    if (sig != "INT" && sig != "ALRM") return usage();
    on(sig == "INT" ? SIGINT : SIGALRM, exit_at_once);
    write_fast(kFastRecords);
    wait_for_the_end();
  } else if (mode == "closefil-in-handler" || mode == "writefil-in-handler") {
    on(SIGINT,
       mode == "closefil-in-handler" ? close_then_exit : write_then_exit);
    write_fast(kFastRecords);
    wait_for_the_end();
  } else if (mode == "pthread-exit" && n > 0) {
    write_fast(n);
    pthread_exit(nullptr);
  } else if (mode == "abort" && n > 0) {
    write_fast(n);
    std::abort();
  } else if (mode == "return" && n > 0) {
    return return_failing(n);
  } else if ((mode == "second-writes" || mode == "second-creates" ||
              mode == "second-clears" || mode == "second-races") &&
             argc == 3) {
    return second_thread_calls(mode, n);
  } else if (mode == "after-exit" && n > 0) {
    write_fast(n);
    written_before_exit = n;
    write_after_exit = true;
    std::exit(0);
  } else if ((mode == "fork" || mode == "fork-thread") && n > 0) {
    return fork_and_write(n, mode == "fork-thread");
  } else if (mode == "no-thread" && argc == 2) {
    write_fast(kFastRecords);
    wait_for_the_end();
  } else if (mode == "overflow" && n > 0) {
    overflow(n);
  } else if (mode == "wait-in-dos" && n > 0) {
    wait_in_dos(n);
  } else if (mode == "elsewhere" && argc == 2) {
    with_another_thread(false, 0);
  } else if (mode == "exit-elsewhere" && argc == 3) {
    with_another_thread(true, n);
  } else if (mode == "handler-writes" && argc == 3) {
    const std::string where = argv[2];
    if (where != "same" && where != "other") return usage();
    return handler_writes(where == "other");
  } else if (mode == "resethand" && argc == 2) {
    reset_handler();
  } else if (mode == "longjmp" && argc == 2) {
    return jumping();
  }
  return usage();
}
