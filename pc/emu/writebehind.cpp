// writebehind.cpp - bytes of regular files held back and written in blocks.
//
// The program's bytes are gathered in a few blocks. A full block goes to a
// writer thread, which hands it to the host while the program carries on;
// the last, partial block is written by whoever settles. Everything runs
// in order: one queue, one writer.
//
// A file's first kLeadIn bytes go through as they come: a file that cannot
// be written at all says so at the first write, and a small file costs no
// more calls than without holding (making room sure, and giving it back,
// costs more than the few writes). From there on, bytes are held only
// where the file has room that is sure: disk space reserved
// ahead (fallocate, keeping the size) and below the file size limit. Where
// no room can be made sure (a full disk, a file system without fallocate,
// the limit), the handle writes through for good and meets the disk as a
// program without buffers would.
#include "writebehind.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "internal.h"
#include "piececopy.h"

namespace pcemu::detail::behind {
namespace {

constexpr int kHandles = 20;
constexpr uint32_t kLeadIn = 4096;
// The program fills one block while the writer writes another, and a
// third may wait between them: a program that writes as fast as the host
// takes the bytes then rarely waits for a slow moment of the writer, nor
// the writer for one of the program's. Larger blocks mean fewer wake-ups of
// the writer and cheaper writes for the host; together they stay near
// 1 MiB.
constexpr uint32_t kBlock = 384 * 1024;
constexpr int kBlocks = 3;
// Room is reserved in growing steps: little for a small file, few calls
// for a large one.
constexpr off_t kFirstRoom = 64 * 1024;
constexpr off_t kMostRoom = 16 * 1024 * 1024;

struct File {
  int fd = -1;
  uint32_t led = 0;      // bytes offered before holding began
  bool holding = false;  // pos and sure are known
  bool through = false;  // no room can be made sure: write through for good
  off_t pos = 0;         // where the next held byte lands
  off_t sure = 0;        // bytes before this offset are sure to fit
  off_t step = kFirstRoom;
  std::atomic<int> lost{0};  // errno of a block the host refused
};

File files[kHandles];

// Untouched blocks cost no memory: they are zero pages until first use.
alignas(4096) uint8_t blocks[kBlocks][kBlock];

struct Job {
  int block;
  uint32_t length;
  int handle;
};

// The block being filled, and whose bytes it holds.
int current = 0;
uint32_t filled = 0;
int filler = -1;
// The block takes bytes up to here: where the file reaches a multiple of
// kBlock. The host writes a block that starts and ends at such offsets
// into whole large pages of its cache; on ext4 a run of blocks all a few
// bytes off them (a file's lead-in is) took a fifth longer.
uint32_t block_end = 0;
// The block's last bytes, from `placed` to `filled`, wait in a piece of
// their own until the piece is full (piececopy.h). A write that stays
// below piece_end neither fills the piece nor ends the block.
static_assert(kBlock % kPiece == 0);
alignas(64) uint8_t piece[kPiece];
uint32_t placed = 0;
uint32_t piece_end = 0;

void next_piece() {
  placed = filled;
  piece_end = std::min(placed + uint32_t(kPiece), block_end);
}

// Handle h fills the current block, which is empty, from offset `at` of
// its file on.
void begin_block(int h, off_t at) {
  filler = h;
  block_end = kBlock - uint32_t(at % kBlock);
  next_piece();
}

// Adds n bytes to the current block, which has room for them.
void fill(const uint8_t* from, uint32_t n) {
  while (n > 0) {
    const uint32_t at = filled - placed;
    const uint32_t k = std::min(n, uint32_t(kPiece) - at);
    std::memcpy(piece + at, from, k);
    filled += k;
    from += k;
    n -= k;
    if (filled - placed == kPiece) {
      copy_piece(blocks[current] + placed, piece);
      next_piece();
    }
  }
}

// Puts the bytes of a piece that is not full into the block, before the
// block is written.
void place_rest() {
  std::memcpy(blocks[current] + placed, piece, filled - placed);
  placed = filled;
}

// The next block, or the current one again, empty and nobody's.
void empty_block(int next) {
  current = next;
  filled = placed = piece_end = 0;
  filler = -1;
}

// Between the program and the writer thread. Plain pthread objects: they
// need no destructor, so the writer may still wait on them at exit.
pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t queued = PTHREAD_COND_INITIALIZER;
pthread_cond_t finished = PTHREAD_COND_INITIALIZER;
Job queue[kBlocks];
int head = 0;
// Jobs not yet taken, and whether the program ends (the writer is then to
// return). Changed under mu; the writer also looks at them without, while
// it waits a moment for the next job.
std::atomic<int> waiting{0};
std::atomic<bool> stopping{false};
bool busy = false;     // the writer is writing one
bool started = false;  // the writer thread runs
pthread_t writer_thread;
bool hooked = false;  // exit and fork hooks are installed
// The exit hook has run: from here every write goes through, as nothing
// would settle what was held.
bool ended = false;

// Writes all n bytes; 0, or the errno that stopped it.
int write_all(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, p, n);
    if (k > 0) {
      p += k;
      n -= size_t(k);
      continue;
    }
    if (k == 0) return ENOSPC;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd w{fd, POLLOUT, 0};
      if (::poll(&w, 1, -1) >= 0 || errno == EINTR) continue;
    }
    return errno;
  }
  return 0;
}

// Writes a block, on the writer thread or on the program's.
void write_job(const Job& j, bool on_writer = false) {
  File& f = files[j.handle];
  // After a lost block nothing more may land: the file would get a gap.
  if (f.lost.load(std::memory_order_acquire) != 0) return;
  // A limit lowered since the room was made sure fails the write; it
  // must not kill the program that settles. The writer thread takes no
  // signal at all: the SIGXFSZ that its write raises stays pending on it
  // and ends with it, and its blocks cost no signal mask calls.
  SignalHold size_limit(SIGXFSZ, !on_writer);
  const int err = write_all(f.fd, blocks[j.block], j.length);
  if (err == EFBIG) size_limit.raised();
  if (err != 0) f.lost.store(err, std::memory_order_release);
}

// The program hands on a block about every 100 us when it writes as fast
// as it can, and a block takes the host somewhat less to write: so the
// writer looks for the next one for a while before it sleeps, and handing
// a block on then rarely costs either side a system call (on 4M records,
// the writer slept at 44 hand-offs of 2,624 instead of 2,510). Looking
// keeps a processor busy: only where the program's threads leave one.
constexpr auto kLookFor = std::chrono::microseconds(200);
bool may_look = false;

void look_for_job() {
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  while (waiting.load(std::memory_order_relaxed) == 0 &&
         !stopping.load(std::memory_order_relaxed) &&
         std::chrono::steady_clock::now() < until) {
  }
}

void* writer(void*) {
  pthread_mutex_lock(&mu);
  for (;;) {
    if (may_look && waiting == 0 && !stopping) {
      pthread_mutex_unlock(&mu);
      look_for_job();
      pthread_mutex_lock(&mu);
    }
    while (waiting == 0 && !stopping) pthread_cond_wait(&queued, &mu);
    if (waiting == 0) break;  // stopping, and nothing left to write
    const Job j = queue[head];
    head = (head + 1) % kBlocks;
    --waiting;
    busy = true;
    pthread_mutex_unlock(&mu);
    write_job(j, true);
    pthread_mutex_lock(&mu);
    busy = false;
    pthread_cond_broadcast(&finished);
  }
  pthread_mutex_unlock(&mu);
  return nullptr;
}

// The writer takes no signal: the program's handlers run on its thread.
bool start_writer() {
  // The program, the writer and the tool's two readers.
  cpu_set_t cpus;
  may_look =
      ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) >= 4;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  started = pthread_create(&writer_thread, &attr, writer, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

// Waits until the writer has written every queued block.
void drain() {
  if (!started) return;
  pthread_mutex_lock(&mu);
  while (waiting > 0 || busy) pthread_cond_wait(&finished, &mu);
  pthread_mutex_unlock(&mu);
}

// Hands the current block to the writer and takes the next one, which is
// free once fewer than kBlocks - 1 blocks are on their way.
void pass_on() {
  if (filled == 0) return;
  place_rest();
  const Job j{current, filled, filler};
  // Once the program ends, or where no thread can be had, the program's
  // own thread writes.
  if (stopping || (!started && !start_writer())) {
    write_job(j);
  } else {
    pthread_mutex_lock(&mu);
    while (waiting + (busy ? 1 : 0) >= kBlocks - 1) {
      pthread_cond_wait(&finished, &mu);
    }
    queue[(head + waiting) % kBlocks] = j;
    ++waiting;
    pthread_cond_signal(&queued);
    pthread_mutex_unlock(&mu);
  }
  empty_block((current + 1) % kBlocks);
}

void settle_everything() {
  drain();
  if (filled > 0) {
    place_rest();
    write_job(Job{current, filled, filler});
  }
  empty_block(current);
}

// Around a fork: the child gets no writer thread, and no half-written
// block either.
void before_fork() {
  settle_everything();
  pthread_mutex_lock(&mu);
}
void after_fork_parent() { pthread_mutex_unlock(&mu); }
void after_fork_child() {
  pthread_mutex_init(&mu, nullptr);
  pthread_cond_init(&queued, nullptr);
  pthread_cond_init(&finished, nullptr);
  head = 0;
  waiting = 0;
  busy = started = false;
  stopping = false;
  // The files and the room reserved in them are the parent's: the child
  // writes through and never gives that room back under the parent.
  for (File& f : files) {
    f.holding = false;
    f.through = true;
  }
}

off_t size_limit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) != 0 || r.rlim_cur == RLIM_INFINITY ||
      r.rlim_cur > rlim_t(std::numeric_limits<off_t>::max())) {
    return std::numeric_limits<off_t>::max();
  }
  return off_t(r.rlim_cur);
}

// Makes sure that count more bytes fit behind f.pos.
bool make_room(File& f, uint32_t count) {
  const off_t need = f.pos + off_t(count);
  const off_t limit = size_limit();
  if (need > limit) return false;
  const off_t from = std::max(f.sure, f.pos);
  const off_t to = std::max(need, std::min(limit, from + f.step));
  int rc;
  do {
    rc = ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE, from, to - from);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return false;
  f.sure = to;
  f.step = std::min(f.step * 2, kMostRoom);
  return true;
}

// Gives back reserved disk space beyond the file's end. ext4 frees it when
// the file is cut to its own length, tmpfs when the hole is punched.
void give_back_room(File& f) {
  struct stat st;
  if (!f.holding || ::fstat(f.fd, &st) != 0 || f.sure <= st.st_size) return;
  int rc;
  do {
    rc = ::ftruncate(f.fd, st.st_size);
  } while (rc != 0 && errno == EINTR);
  ::fallocate(f.fd, FALLOC_FL_KEEP_SIZE | FALLOC_FL_PUNCH_HOLE, st.st_size,
              f.sure - st.st_size);
}

// The end of the program closes its files, as DOS does; the writer ends
// with it, leaving nothing of its own behind.
void at_exit() {
  ended = true;
  settle_all();
  for (File& f : files) give_back_room(f);
  if (!started) return;
  pthread_mutex_lock(&mu);
  stopping = true;
  pthread_cond_signal(&queued);
  pthread_mutex_unlock(&mu);
  pthread_join(writer_thread, nullptr);
  started = false;
}

void install_hooks() {
  if (hooked) return;
  hooked = true;
  std::atexit(at_exit);
  pthread_atfork(before_fork, after_fork_parent, after_fork_child);
}

}  // namespace

void open(int h, int fd) {
  File& f = files[h];
  f.fd = fd;
  f.led = 0;
  f.holding = f.through = false;
  f.pos = f.sure = 0;
  f.step = kFirstRoom;
  f.lost.store(0, std::memory_order_relaxed);
}

namespace {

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
    f.sure = f.pos;
    f.holding = true;
  }
  if (f.pos + off_t(count) > f.sure && !make_room(f, count)) {
    // From here the host decides each write, as it happens.
    f.through = true;
    settle_all();
    give_back_room(f);
    f.holding = false;
    return f.lost.load(std::memory_order_acquire) != 0 ? Hold::kFailed
                                                       : Hold::kThrough;
  }
  install_hooks();
  if (filler != h) {
    pass_on();
    begin_block(h, f.pos);
  }
  const uint8_t* mem = memory();
  while (count > 0) {
    // The bytes run on linearly and wrap at the end of memory.
    const uint32_t a = addr & (kMemorySize - 1);
    const uint32_t n = std::min({count, block_end - filled, kMemorySize - a});
    fill(mem + a, n);
    addr += n;
    count -= n;
    f.pos += n;
    if (filled == block_end) {
      pass_on();
      begin_block(h, f.pos);
    }
  }
  return Hold::kHeld;
}

}  // namespace

Hold hold(int h, uint32_t addr, uint32_t count) {
  File& f = files[h];
  if (f.lost.load(std::memory_order_acquire) != 0) return Hold::kFailed;
  // Most writes, in a few steps: the handle holds already (so it is past
  // its lead-in, not writing through, and the hooks are in), fills the
  // current block, has the room sure, and its bytes neither wrap round
  // memory nor fill the piece or the block. hold_any() does the same for
  // them.
  if (f.holding && filler == h && !ended && f.pos + off_t(count) <= f.sure &&
      addr + count <= kMemorySize && filled + count < piece_end) {
    std::memcpy(piece + (filled - placed), memory() + addr, count);
    filled += count;
    f.pos += count;
    return Hold::kHeld;
  }
  return hold_any(h, addr, count);
}

int settle(int h, bool forget) {
  File& f = files[h];
  if (f.holding) settle_everything();
  if (forget) f.holding = false;
  return f.lost.load(std::memory_order_acquire);
}

int close(int h) {
  File& f = files[h];
  const int lost = settle(h);
  give_back_room(f);
  open(h, -1);
  return lost;
}

void settle_all() { settle_everything(); }

}  // namespace pcemu::detail::behind
