// writebehind.cpp - bytes of regular files held back and written in blocks.
//
// The program's bytes gather in a ring of a few blocks. A writer thread
// hands each block to the host as it fills, at the block's own file offset
// (pwrite), while the program carries on; a block that fills slowly has
// what it took written no later than kFlushAfter after it was taken.
//
// The newest block's last bytes wait in a small buffer of their own until
// it is full, then go to the block in one copy: each cache line of the
// block is in the cache of the processor the writer ran on, and one large
// copy fetches the lines back far faster than a record's copy at a time.
// The writer reads what waits there too when it is due and the program is
// away (out of DOS, and kept out meanwhile).
//
// No lock is taken anywhere. Each block's state and length are atomics
// that one side stores and the other loads, and the two sides wake each
// other through futexes. So whatever the program is doing when a signal or
// exit() ends it, even inside a write of its own, everything held can be
// written out from there: the blocks in the order they were taken, after
// the writer has stopped, with calls that are safe in a signal handler.
//
// A file's first kLeadIn bytes go through as they come: a file that cannot
// be written at all says so at the first write, and a small file costs no
// more calls than without holding (reserving space, and giving it back,
// costs more than the few writes). From there on, bytes are held only
// where the file has reserved space: disk space allocated ahead
// (fallocate, keeping the size) and below the file size limit. Where no
// space can be reserved (a full disk, a file system without fallocate, the
// limit), the handle writes through for good and meets the disk as a
// program without buffers would.
#include "writebehind.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <limits>

#include "internal.h"

namespace pcemu::detail::behind {
namespace {

constexpr int kHandles = 20;
constexpr uint32_t kLeadIn = 4096;
// The program fills one block while the writer writes another, and a
// third may wait between them: a program that writes as fast as the host
// takes the bytes then rarely waits for a slow moment of the writer, nor
// the writer for one of the program's. Larger blocks mean fewer wake-ups
// of the writer, but past a few hundred KiB the host takes them no
// faster, and the three are the largest part of the program's memory.
constexpr uint32_t kBlock = 256 * 1024;
constexpr int kBlocks = 3;
// A call's bytes all go to one block, taken at once: the block that
// reaches its end during a call takes the rest of the call past it (and
// the next block a copy of that rest), so that neither the writer nor a
// handler that writes out ever sees part of a call. A call is at most
// 64 KiB.
constexpr uint32_t kSpill = 64 * 1024;
// The longest that taken bytes wait in a block that is not full: what a
// death that runs no code at all may lose. Short against what a person
// notices, long against the time a fast program takes to fill a block, so
// that such a program's blocks are still written whole.
constexpr int64_t kFlushAfterNs = 20'000'000;
// Space is reserved in growing steps: little for a small file, few calls
// for a large one.
constexpr off_t kFirstReserve = 64 * 1024;
constexpr off_t kMostReserve = 16 * 1024 * 1024;
// Enough of a host path to say which file was lost.
constexpr size_t kNameMost = 256;

struct File {
  int fd = -1;
  uint32_t led = 0;      // bytes offered before holding began
  bool holding = false;  // pos and reserved are known
  bool through = false;  // no space can be reserved: write through for good
  off_t pos = 0;         // where the next held byte lands
  off_t reserved = 0;    // disk space is allocated up to this offset
  off_t step = kFirstReserve;
  std::atomic<int> lost{0};  // errno of a block the host refused
  bool told = false;         // the program has been told of the loss
  char name[kNameMost] = {};
};

File files[kHandles];

enum : uint32_t {
  kFree,     // written, or never used
  kFilling,  // the program adds to it
  kFull,     // to be written out to its length, then free
};

struct Block {
  // The writer watches state while the program fills the block, and the
  // program stores length at every write: on separate cache lines, so
  // that the watch does not take the line away from each store.
  alignas(64) std::atomic<uint32_t> state{kFree};
  // Bytes taken; stored by the program.
  alignas(64) std::atomic<uint32_t> length{0};
  // Bytes in the block itself; those up to length are in the buffer.
  std::atomic<uint32_t> placed{0};
  int handle = -1;
  int fd = -1;
  off_t at = 0;  // the file offset of the block's first byte
  // The block is full from here on: where the file reaches a multiple of
  // kBlock (the call that crosses it goes on past it, and into the next
  // block). The host writes a block that starts and ends at such offsets
  // into whole large pages of its cache.
  uint32_t end = 0;
  uint32_t written = 0;  // bytes handed to the host (by the writer)
  bool carried = false;  // the next block has a copy of what is past end
};

Block ring[kBlocks];
// Untouched blocks cost no memory: they are zero pages until first use.
alignas(4096) uint8_t data[kBlocks][kBlock + kSpill];

// The block the program fills, or filled last; the next in the ring is the
// oldest. `filler` is the handle whose bytes the newest block takes, -1
// once it is full.
std::atomic<int> newest{kBlocks - 1};
int filler = -1;
// Large enough that copying the buffer out is rare, small enough for the
// first-level cache.
constexpr uint32_t kBufferSize = 16 * 1024;
static_assert(kBlock % kBufferSize == 0);
// The newest block's bytes from its `placed` on, up to buffer_end.
alignas(64) uint8_t buffer[kBufferSize];
uint32_t buffer_end = 0;

// The exit hook has run: from here every write goes through, as nothing
// would write out what was held.
bool ended = false;
bool hooked = false;

// ---- Waking the other side ----------------------------------------------

// How the writer sleeps, so that the program knows when to wake it.
enum : uint32_t {
  kAwake,
  // Until the block it looks at changes state (begun, full), or for a
  // while: bytes the program takes do not wake it.
  kForState,
  // Until the program takes bytes, too.
  kForAny,
};
std::atomic<uint32_t> writer_sleeps{kAwake};
std::atomic<uint32_t> nudges{0};         // counts the program's wake-ups
std::atomic<bool> program_waits{false};  // for a block to be free
std::atomic<bool> stopping{false};
std::atomic<uint32_t> writer_gone{1};
pthread_t writer_thread;

void nudge_writer() {
  nudges.fetch_add(1, std::memory_order_release);
  futex_wake(nudges);
}

// A block changed state (begun, full): the writer may sleep on it. Once
// woken, it counts as awake, so that the next change costs no second call.
void nudge_if_asleep() {
  if (writer_sleeps.load(std::memory_order_seq_cst) != kAwake &&
      writer_sleeps.exchange(kAwake) != kAwake) {
    nudge_writer();
  }
}

// ---- Writing blocks -----------------------------------------------------

// Writes all n bytes at offset at; 0, or the errno that stopped it.
int pwrite_all(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t k = ::pwrite(fd, p, n, at);
    if (k > 0) {
      p += k;
      n -= size_t(k);
      at += k;
      continue;
    }
    if (k == 0) return ENOSPC;
    if (errno == EINTR) continue;
    return errno;
  }
  return 0;
}

// Writes what block b took beyond what is written, up to length: from the
// block, and from the buffer what is not placed yet (the newest block's
// only). After a lost block of its file nothing more lands: the file would
// get a gap.
void write_taken(Block& b, uint32_t length) {
  File& f = files[b.handle];
  if (length <= b.written || f.lost.load(std::memory_order_acquire) != 0) {
    return;
  }
  const uint32_t placed = b.placed.load(std::memory_order_acquire);
  int err = 0;
  if (b.written < placed) {
    const uint32_t to = std::min(length, placed);
    err = pwrite_all(b.fd, data[&b - ring] + b.written, to - b.written,
                     b.at + b.written);
    b.written = to;
  }
  if (err == 0 && b.written < length) {
    err = pwrite_all(b.fd, buffer + (b.written - placed), length - b.written,
                     b.at + b.written);
    b.written = length;
  }
  if (err != 0) f.lost.store(err, std::memory_order_release);
}

void free_block(Block& b) {
  b.state.store(kFree, std::memory_order_seq_cst);
  if (program_waits.load(std::memory_order_seq_cst)) futex_wake(b.state);
}

int64_t now_ns() { return int64_t(monotonic_ns()); }

// A sleeping thread takes tens of microseconds to wake (more in a virtual
// machine), about as long as a program that writes as fast as it can
// takes to fill a block. So where another processor can run the program
// meanwhile, a thread that waits for the other side watches for a while
// before it sleeps. True when the state of b changed from st meanwhile.
constexpr int64_t kWatchNs = 200'000;
bool may_watch = false;

bool watch_for_state(const Block& b, uint32_t st) {
  if (!may_watch) return false;
  const int64_t until = now_ns() + kWatchNs;
  do {
    for (int i = 0; i < 64; ++i) {
      if (b.state.load(std::memory_order_acquire) != st ||
          stopping.load(std::memory_order_relaxed)) {
        return true;
      }
    }
  } while (now_ns() < until);
  return false;
}

// Sleeps as `how` says while block b stays in state st with length taken,
// at most ns (-1: no limit).
void writer_sleep(uint32_t how, const Block& b, uint32_t st, uint32_t taken,
                  int64_t ns) {
  // The watch comes before the writer says it sleeps: a writer that only
  // watches is awake, and the program's change of state then costs it no
  // wake-up call.
  if (how == kForState && ns > 0 && watch_for_state(b, st)) return;
  const uint32_t seen = nudges.load(std::memory_order_acquire);
  writer_sleeps.store(how, std::memory_order_seq_cst);
  // A writer that sleeps for any news needs to see the last bytes the
  // program took: the program stores a block's length with no fence (it
  // does so at every write), so the writer issues one for both sides,
  // through the kernel, before it sleeps. Without it the writer sleeps only
  // kFlushAfter.
  if (how == kForAny) {
    if (barrier_works()) {
      heavy_barrier();
    } else if (ns < 0 || ns > kFlushAfterNs) {
      ns = kFlushAfterNs;
    }
  }
  if (b.state.load(std::memory_order_seq_cst) == st &&
      (how == kForState || b.length.load(std::memory_order_seq_cst) == taken) &&
      !stopping.load(std::memory_order_seq_cst)) {
    futex_wait(nudges, seen, ns);
  }
  writer_sleeps.store(kAwake, std::memory_order_relaxed);
}

// What a filling block took, as far as the writer can reach it: what is
// placed, and, while the program is kept out, what waits in the buffer.
// While the program is in DOS it is busy, and places the rest soon.
void write_due(Block& b) {
  if (hold_program_out()) {
    // The block is still the program's newest: it could not move on.
    write_taken(b, b.length.load(std::memory_order_acquire));
    let_program_in();
  } else {
    // A call under way may have placed bytes it has not taken yet: the
    // length first, then what is placed (stored before it).
    const uint32_t taken = b.length.load(std::memory_order_acquire);
    write_taken(b, std::min(taken, b.placed.load(std::memory_order_acquire)));
  }
}

// The writer thread: it takes no signal, so the program's handlers run on
// the program's thread, and the program's end ends it. It looks at the
// oldest block that is not free. A filling block's taken bytes are written
// when it has been looked at for kFlushAfter (`due`), unless it fills
// first; once it has taken nothing new for that long, the writer sleeps
// until it does.
void* writer(void* from) {
  int w = int(reinterpret_cast<intptr_t>(from));
  int64_t due = -1;
  while (!stopping.load(std::memory_order_acquire)) {
    Block& b = ring[w];
    const uint32_t st = b.state.load(std::memory_order_acquire);
    const uint32_t taken = b.length.load(std::memory_order_acquire);
    if (st == kFree) {
      writer_sleep(kForState, b, st, taken, -1);
      continue;
    }
    if (st == kFull) {
      // What the block took past its end is the next block's too, once
      // copied there.
      write_taken(b, b.carried ? std::min(taken, b.end) : taken);
      free_block(b);
      w = (w + 1) % kBlocks;
      due = -1;
      continue;
    }
    const int64_t now = now_ns();
    if (due < 0) due = now + kFlushAfterNs;
    if (now < due) {
      writer_sleep(kForState, b, st, taken, due - now);
    } else if (taken > b.written) {
      write_due(b);
      due = -1;
    } else {
      writer_sleep(kForAny, b, st, taken, -1);
    }
  }
  writer_gone.store(1, std::memory_order_release);
  futex_wake(writer_gone);
  return nullptr;
}

bool writer_up() { return writer_gone.load(std::memory_order_acquire) == 0; }

// A thread that ends with pthread_exit() while its blocks are held: they
// are written and the writer stops, so that the process ends when the
// program's other threads do.
pthread_key_t thread_end;
int key_made = 0;  // 1: thread_end made, -1: it cannot be

void at_thread_end(void*);

// A stopped writer is joined where that is safe (not in a signal
// handler), so that it leaves nothing of its own behind.
bool unjoined = false;

void join_writer() {
  if (!unjoined || writer_up()) return;
  pthread_join(writer_thread, nullptr);
  unjoined = false;
}

// No thread could be started (RLIMIT_NPROC, too little memory): the
// program's own thread writes each block as it fills, and is not made to
// try again at every block.
bool no_thread = false;

bool start_writer() {
  if (no_thread) return false;
  join_writer();
  // Registering for membarrier is quick while the process has one thread,
  // and takes tens of milliseconds once it has more: before the writer.
  barrier_works();
  cpu_set_t cpus;
  may_watch =
      ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
  stopping.store(false, std::memory_order_relaxed);
  writer_gone.store(0, std::memory_order_relaxed);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  // With every signal blocked, and no function-local static: a handler
  // that leaves by siglongjmp must not leave a static's guard taken, which
  // the next start would find and abort on.
  if (key_made == 0) {
    key_made = pthread_key_create(&thread_end, at_thread_end) == 0 ? 1 : -1;
  }
  const bool keyed = key_made > 0;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  const intptr_t from = (newest.load(std::memory_order_relaxed) + 1) % kBlocks;
  const bool started = pthread_create(&writer_thread, &attr, writer,
                                      reinterpret_cast<void*>(from)) == 0;
  pthread_attr_destroy(&attr);
  // Before any signal comes again: a handler must not wait for a writer
  // that never began.
  if (!started) {
    writer_gone.store(1, std::memory_order_relaxed);
    no_thread = true;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  unjoined = started;
  if (started && keyed) pthread_setspecific(thread_end, &thread_end);
  return started;
}

// Stops the writer and waits until it has; safe in a signal handler.
void stop_writer() {
  if (!writer_up() || pthread_equal(pthread_self(), writer_thread)) return;
  stopping.store(true, std::memory_order_seq_cst);
  nudge_writer();
  while (writer_gone.load(std::memory_order_acquire) == 0) {
    futex_wait(writer_gone, 0, -1);
  }
}

// ---- The program's side ---------------------------------------------------

// Waits until block b is free.
void wait_free(Block& b) {
  for (;;) {
    const uint32_t st = b.state.load(std::memory_order_acquire);
    if (st == kFree) return;
    if (watch_for_state(b, st)) continue;
    program_waits.store(true, std::memory_order_seq_cst);
    if (b.state.load(std::memory_order_seq_cst) == st)
      futex_wait(b.state, st, -1);
    program_waits.store(false, std::memory_order_relaxed);
  }
}

// The buffer's bytes of the newest block, up to `to`, go to the block.
void place(Block& b, uint32_t to) {
  const uint32_t placed = b.placed.load(std::memory_order_relaxed);
  if (to <= placed) return;
  std::memcpy(data[&b - ring] + placed, buffer, to - placed);
  b.placed.store(to, std::memory_order_release);
  buffer_end = std::min(to + kBufferSize, b.end);
}

// Block b is full: the writer writes it, or, where no writer can be had,
// the program's own thread does.
void finish(Block& b) {
  place(b, b.length.load(std::memory_order_relaxed));
  if (writer_up()) {
    b.state.store(kFull, std::memory_order_seq_cst);
    nudge_if_asleep();
    return;
  }
  SignalHold size_limit(SIGXFSZ, true);
  write_taken(b, b.length.load(std::memory_order_relaxed));
  if (files[b.handle].lost.load(std::memory_order_relaxed) == EFBIG) {
    size_limit.raised();
  }
  b.state.store(kFree, std::memory_order_relaxed);
}

// The newest block takes no more.
void finish_block() {
  if (filler < 0) return;
  filler = -1;
  finish(ring[newest.load(std::memory_order_relaxed)]);
}

void begin_block(int h, off_t at);
void take(Block& b, uint32_t length);

// The call that took the newest block b to its end (or past it, to `to`)
// is taken: the next block begins at b's end, with a copy of what b took
// past it, so that the writer writes every block from and to a multiple
// of kBlock. Until b is marked full, b holds all of the call.
void move_on(int h, Block& b, uint32_t to) {
  place(b, to);
  begin_block(h, b.at + off_t(b.end));
  const uint32_t spill = to - b.end;
  if (spill != 0) {
    Block& n = ring[newest.load(std::memory_order_relaxed)];
    std::memcpy(data[&n - ring], data[&b - ring] + b.end, spill);
    n.placed.store(spill, std::memory_order_release);
    buffer_end = std::min(spill + kBufferSize, n.end);
    take(n, spill);
    b.carried = true;
  }
  finish(b);
}

// Handle h fills the next block, from offset `at` of its file on.
void begin_block(int h, off_t at) {
  const int next = (newest.load(std::memory_order_relaxed) + 1) % kBlocks;
  Block& b = ring[next];
  wait_free(b);
  b.handle = h;
  b.fd = files[h].fd;
  b.at = at;
  b.end = kBlock - uint32_t(at % kBlock);
  b.written = 0;
  b.carried = false;
  b.length.store(0, std::memory_order_relaxed);
  b.placed.store(0, std::memory_order_relaxed);
  buffer_end = std::min(kBufferSize, b.end);
  b.state.store(kFilling, std::memory_order_seq_cst);
  newest.store(next, std::memory_order_relaxed);
  filler = h;
  nudge_if_asleep();
}

// The bytes of the newest block up to length are taken.
void take(Block& b, uint32_t length) {
  b.length.store(length, std::memory_order_release);
  if (writer_sleeps.load(std::memory_order_relaxed) == kForAny &&
      writer_sleeps.exchange(kAwake) == kForAny) {
    nudge_writer();
  }
}

// Puts each holding file's own position where its held bytes end, as
// pwrite leaves it alone: writes through it then follow them.
void sync_positions() {
  for (File& f : files) {
    if (f.holding) ::lseek(f.fd, f.pos, SEEK_SET);
  }
}

// Flushes every handle: what is held goes to the host, and each file's
// position is where its bytes end.
void flush_everything() {
  finish_block();
  for (Block& b : ring) wait_free(b);
  sync_positions();
}

// Everything held, to the host now, from wherever the program is: the
// writer stopped first, then every block not yet free, oldest first. Only
// calls that are safe in a signal handler.
void write_out_now() {
  // Another thread of the program (a signal it took, its exit()): the
  // program's own thread leaves its call under way and enters no more.
  stop_owner();
  stop_writer();
  filler = -1;
  const int n = newest.load(std::memory_order_relaxed);
  for (int k = 1; k <= kBlocks; ++k) {
    Block& b = ring[(n + k) % kBlocks];
    if (b.state.load(std::memory_order_acquire) == kFree) continue;
    const uint32_t length = b.length.load(std::memory_order_acquire);
    write_taken(b, length);
    File& f = files[b.handle];
    f.pos = std::max(f.pos, b.at + off_t(length));
    b.state.store(kFree, std::memory_order_relaxed);
  }
}

// ---- Reserved space -------------------------------------------------------

off_t size_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY ||
      r.rlim_cur > rlim_t(std::numeric_limits<off_t>::max())) {
    return std::numeric_limits<off_t>::max();
  }
  return off_t(r.rlim_cur);
}

// Reserves disk space for count more bytes behind f.pos.
bool reserve(File& f, uint32_t count) {
  const off_t need = f.pos + off_t(count);
  const off_t limit = size_limit();
  if (need > limit) return false;
  const off_t from = std::max(f.reserved, f.pos);
  const off_t to = std::max(need, std::min(limit, from + f.step));
  int rc;
  do {
    rc = ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, from, to - from);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  f.reserved = to;
  f.step = std::min(f.step * 2, kMostReserve);
  return true;
}

// Gives back reserved disk space beyond the file's end. ext4 frees it when
// the file is cut to its own length, tmpfs when the hole is punched. Safe
// in a signal handler.
void give_back_reserve(File& f) {
  struct stat st;
  if (!f.holding || ::fstat(f.fd, &st) != 0 || f.reserved <= st.st_size) {
    return;
  }
  int rc;
  do {
    rc = ::ftruncate(f.fd, st.st_size);
  } while (rc != 0 && errno == EINTR);
  ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, st.st_size,
              f.reserved - st.st_size);
}

// ---- The program's end ----------------------------------------------------

// A signal ends the program: what is held reaches the files first.
void at_fatal_signal_write_out() {
  write_out_now();
  for (File& f : files) give_back_reserve(f);
}

// The end of the program closes its files, as DOS does. A file whose held
// bytes the host refused, and the program was not told, is said on
// standard error, and an exit status of 0 becomes 1: what the program
// meant to write is not all there.
void at_exit(int status, void*) {
  if (ended) return;
  // Before the program's own thread can see the end and write through.
  stop_owner();
  ended = true;
  write_out_now();
  join_writer();
  // Writes after this hook (an exit handler that runs later) go through,
  // after what was held.
  sync_positions();
  bool lost = false;
  for (File& f : files) {
    if (f.fd < 0) continue;
    give_back_reserve(f);
    f.holding = false;
    const int err = f.lost.load(std::memory_order_acquire);
    if (err == 0 || f.told) continue;
    f.told = lost = true;
    // Put together without stdio or the locale: exit() may have been
    // called from a signal handler.
    char line[kNameMost + 128];
    size_t n = 0;
    const char* reason = strerrordesc_np(err);
    for (const char* part : std::initializer_list<const char*>{
             "zul: cannot write ", f.name, ": ", reason ? reason : "error"}) {
      const size_t k = std::min(std::strlen(part), sizeof line - 1 - n);
      std::memcpy(line + n, part, k);
      n += k;
    }
    line[n++] = '\n';
    if (::write(STDERR_FILENO, line, n) < 0) {
      // Nowhere left to say it; the status still tells.
    }
  }
  if (lost && status == 0) {
    std::fflush(nullptr);
    ::_exit(EXIT_FAILURE);
  }
}

void at_thread_end(void*) {
  if (ended) return;
  flush_everything();
  stop_writer();
  join_writer();
}

// Around a fork: the child gets no writer thread, and no half-written
// block either. Parent and child share each file's position from here, as
// write(2) does: both write through, each after what the other wrote, and
// the space reserved ahead is given back while nobody else writes.
void before_fork() {
  flush_everything();
  for (File& f : files) {
    if (f.fd < 0) continue;
    give_back_reserve(f);
    f.holding = false;
    f.through = true;
  }
}
void after_fork_child() {
  writer_gone.store(1, std::memory_order_relaxed);
  unjoined = false;
  stopping.store(false, std::memory_order_relaxed);
  writer_sleeps.store(kAwake, std::memory_order_relaxed);
  program_waits.store(false, std::memory_order_relaxed);
  // The files and the space reserved in them are the parent's: the child
  // writes through and never gives that space back under the parent.
  for (File& f : files) {
    f.holding = false;
    f.through = true;
  }
}

// Registered once the program holds anything; the exit hook at load, so
// that it runs after the program's own exit handlers, which may still
// write.
void install_hooks() {
  if (hooked) return;
  hooked = true;
  at_fatal_signal(at_fatal_signal_write_out);
  pthread_atfork(before_fork, nullptr, after_fork_child);
}

[[maybe_unused]] const bool exit_hooked = ::on_exit(at_exit, nullptr) == 0;

}  // namespace

void open(int h, int fd, const char* name) {
  File& f = files[h];
  f.fd = fd;
  f.led = 0;
  f.holding = f.through = f.told = false;
  f.pos = f.reserved = 0;
  f.step = kFirstReserve;
  f.lost.store(0, std::memory_order_relaxed);
  std::snprintf(f.name, sizeof f.name, "%s", name);
}

namespace {

// When the fatal-signal handlers were last looked at, and how often.
uint64_t handlers_looked_at = 0;
constexpr uint64_t kLookAgainNs = 10'000'000;

// Copies count bytes of the emulated memory from addr on, which run on
// linearly and wrap at its end.
void copy_in(uint8_t* into, uint32_t addr, uint32_t count) {
  const uint8_t* mem = memory();
  const uint32_t a = addr & (kMemorySize - 1);
  const uint32_t first = std::min(count, kMemorySize - a);
  std::memcpy(into, mem + a, first);
  if (first < count) std::memcpy(into + first, mem, count - first);
}

// hold() (below) for any write of a handle with no lost block. Kept out
// of line, so that the way of the common one stays short.
[[gnu::noinline]] Hold hold_any(int h, uint32_t addr, uint32_t count) {
  File& f = files[h];
  if (f.led < kLeadIn) {
    f.led += count;
    return Hold::kThrough;
  }
  if (f.through || ended) return Hold::kThrough;
  if (!f.holding) {
    f.pos = ::lseek(f.fd, 0, SEEK_CUR);
    if (f.pos < 0) {
      f.through = true;
      return Hold::kThrough;
    }
    f.reserved = f.pos;
    f.holding = true;
  }
  if (f.pos + off_t(count) > f.reserved && !reserve(f, count)) {
    // From here the host decides each write, as it happens.
    f.through = true;
    flush_everything();
    give_back_reserve(f);
    f.holding = false;
    if (f.lost.load(std::memory_order_acquire) == 0) return Hold::kThrough;
    f.told = true;
    return Hold::kFailed;
  }
  install_hooks();
  // Now and then, as the program writes, the fatal-signal handler goes
  // back where a one-shot handler of the program's (SA_RESETHAND) left a
  // signal at its default.
  const uint64_t now = coarse_monotonic_ns();
  if (now - handlers_looked_at >= kLookAgainNs) {
    handlers_looked_at = now;
    fatal_handlers_again();
  }
  if (!writer_up()) start_writer();
  if (filler != h) {
    finish_block();
    begin_block(h, f.pos);
  }
  // The whole call in one block, taken with one store of its length.
  Block& b = ring[newest.load(std::memory_order_relaxed)];
  const uint32_t filled = b.length.load(std::memory_order_relaxed);
  const uint32_t placed = b.placed.load(std::memory_order_relaxed);
  const uint32_t to = filled + count;
  if (to < buffer_end) {
    copy_in(buffer + (filled - placed), addr, count);
  } else {
    // Past the buffer: what waits there goes to the block, then the call
    // straight after it; placed before taken, as write_due() reads them.
    place(b, filled);
    copy_in(data[&b - ring] + filled, addr, count);
    b.placed.store(to, std::memory_order_release);
    buffer_end = std::min(to + kBufferSize, b.end);
  }
  take(b, to);
  f.pos += count;
  if (to >= b.end) move_on(h, b, to);
  return Hold::kHeld;
}

}  // namespace

Hold hold(int h, uint32_t addr, uint32_t count) {
  File& f = files[h];
  if (f.lost.load(std::memory_order_acquire) != 0) {
    f.told = true;
    return Hold::kFailed;
  }
  // Most writes, in a few steps: the handle fills the newest block (so it
  // holds, is past its lead-in and not writing through, and the hooks are
  // in), has the space reserved, and its bytes neither wrap round memory
  // nor fill the buffer. hold_any() does the same for them.
  if (filler == h && f.pos + off_t(count) <= f.reserved &&
      addr + count <= kMemorySize) {
    Block& b = ring[newest.load(std::memory_order_relaxed)];
    const uint32_t filled = b.length.load(std::memory_order_relaxed);
    if (filled + count < buffer_end) {
      const uint32_t placed = b.placed.load(std::memory_order_relaxed);
      std::memcpy(buffer + (filled - placed), memory() + addr, count);
      take(b, filled + count);
      f.pos += count;
      return Hold::kHeld;
    }
  }
  return hold_any(h, addr, count);
}

int flush(int h, bool forget) {
  File& f = files[h];
  if (f.holding) flush_everything();
  if (forget) f.holding = false;
  const int lost = f.lost.load(std::memory_order_acquire);
  if (lost != 0) f.told = true;
  return lost;
}

bool holding(int h) { return files[h].holding; }

void write_out(int h) {
  File& f = files[h];
  if (!f.holding) return;
  flush_everything();
  give_back_reserve(f);
  f.holding = false;
}

int close(int h) {
  File& f = files[h];
  const int lost = flush(h);
  give_back_reserve(f);
  open(h, -1, "");
  return lost;
}

void flush_all() { flush_everything(); }

void before_wait() {
  // Only from within a DOS call: outside, the writer may be reading the
  // buffer, and reaches it itself.
  if (in_dos.load(std::memory_order_relaxed) != this_thread()) return;
  if (filler >= 0) {
    Block& b = ring[newest.load(std::memory_order_relaxed)];
    place(b, b.length.load(std::memory_order_relaxed));
  }
  dos_waits.store(true, std::memory_order_release);
}

void after_wait() { dos_waits.store(false, std::memory_order_relaxed); }

void after_left_call() {
  // The blocks as a call leaves them between its steps: one the ring
  // moved past while it still filled (written whole, or freed when it took
  // nothing), and a newest one that is full, or no longer anyone's.
  const int n = newest.load(std::memory_order_relaxed);
  for (int k = 0; k < kBlocks; ++k) {
    Block& b = ring[k];
    if (k == n || b.state.load(std::memory_order_relaxed) != kFilling) continue;
    b.carried = false;
    if (b.length.load(std::memory_order_relaxed) == 0) {
      b.state.store(kFree, std::memory_order_relaxed);
    } else {
      finish(b);
    }
  }
  Block& b = ring[n];
  if (b.state.load(std::memory_order_relaxed) != kFilling) return;
  const uint32_t length = b.length.load(std::memory_order_relaxed);
  // A call taken whose position was not counted yet, or one placed and
  // not taken.
  File& f = files[b.handle];
  f.pos = std::max(f.pos, b.at + off_t(length));
  if (b.placed.load(std::memory_order_relaxed) > length) {
    b.placed.store(length, std::memory_order_release);
    buffer_end = std::min(length + kBufferSize, b.end);
  }
  // It takes the next call's bytes only where they go: at the position.
  if (filler < 0 || length >= b.end || b.at + off_t(length) != f.pos) {
    filler = -1;
    b.carried = false;
    finish(b);
  }
}

}  // namespace pcemu::detail::behind
