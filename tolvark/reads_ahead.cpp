// reads_ahead.cpp - the reads of a regular cmds.txt made ahead, on a
// thread of their own.
//
// Reading and translating a line costs about as much as writing its
// record through the emulated DOS; on two threads the two overlap. The
// reader fills batches in a small ring; the loop takes them in order and
// hands each batch back when it asks for the read after its last one.
// A batch holds each read's length and its text only, not whole records:
// the ring stays in the caches, and little crosses between the two
// processors. The loop makes the record from them.
//
// A pipe or a terminal is read when the loop asks, as lines come: reading
// ahead would hold back the progress of each line until a batch is full.
// So is a small file, where starting a thread costs more than it saves.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "reads.h"

namespace {

constexpr std::size_t kBatchBytes = 8192;
constexpr uint32_t kBatches = 8;  // batches in the ring
constexpr uint32_t kRefill = 4;   // a full ring waits for this many free
constexpr int kGroup = 8;         // lines read, then translated, together
// Room for one read in a batch: its length as xlatline gave it, then the
// text that its record holds, in blocks of 16 (below).
constexpr std::size_t kMostRead = sizeof(uint16_t) + sizeof(_cdd::cdd);

struct Batch {
  std::size_t used;  // bytes of reads in it
  bool last;         // the input ends after them
  unsigned char bytes[kBatchBytes];
};

std::FILE* stream = nullptr;
bool ended = false;
int failed = 0;  // the reader's, read by the loop once it has joined it

// Reading as the loop asks: no thread, not a regular file, or a small one.
bool inline_reads = true;
ReadsAsAsked as_asked;

Batch ring[kBatches];
std::atomic<uint32_t> made{0};   // batches the reader has filled
std::atomic<uint32_t> taken{0};  // batches the loop has handed back
pthread_t reader;

// A side that finds nothing to do sleeps, and the other side wakes it
// only when it sleeps: a wake-up costs both sides a system call. (Looking
// again for a while before sleeping made the whole run slower.)
struct Sleeper {
  pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t woken = PTHREAD_COND_INITIALIZER;
  std::atomic<bool> sleeps{false};

  // Returns once done() holds.
  template <class Done>
  void wait(Done done) {
    if (done()) return;
    pthread_mutex_lock(&mu);
    // Said before done() is looked at again, while the other side changes
    // what done() reads before it looks at this: one of the two sees the
    // other's change (both sequentially consistent).
    sleeps.store(true);
    while (!done()) pthread_cond_wait(&woken, &mu);
    sleeps.store(false, std::memory_order_relaxed);
    pthread_mutex_unlock(&mu);
  }

  // Called after a change that may make done() hold.
  void wake() {
    if (!sleeps.load()) return;
    pthread_mutex_lock(&mu);
    pthread_cond_signal(&woken);
    pthread_mutex_unlock(&mu);
  }
};

Sleeper reader_side;  // the reader, waiting for room
Sleeper loop_side;    // the loop, waiting for a batch

// The loop's place: the batch it reads from (valid once `have`) and the
// read in it.
uint32_t current = 0;
bool have = false;
std::size_t pos = 0;
// Bytes of cdd's text that may not be zero, in whole blocks; all of them
// at first.
std::size_t dirty = sizeof cdd.cdd;

// Texts go in whole blocks of 16 bytes, three at least, with the zeros
// behind them that their records hold: the three are copied as a fixed
// size, in a few moves, where a copy of any size starts slowly (nine
// texts in ten fit in them).
constexpr std::size_t kBlock = 16;
constexpr std::size_t kFirstBlocks = 3 * kBlock;
constexpr std::size_t held_of(std::size_t text) {
  const std::size_t blocks = (text + kBlock - 1) / kBlock * kBlock;
  return blocks > kFirstBlocks ? blocks : kFirstBlocks;
}
static_assert(held_of(kMaxText) <= sizeof(_cdd::cdd));

// Copies the held bytes of a text.
void copy_held(unsigned char* to, const unsigned char* from, std::size_t held) {
  std::memcpy(to, from, kFirstBlocks);
  if (held > kFirstBlocks) {
    std::memcpy(to + kFirstBlocks, from + kFirstBlocks, held - kFirstBlocks);
  }
}

void* read_ahead(void*) {
  // A few lines are read before any is translated, and a few translated
  // before any is copied: each step then reads bytes that were stored a
  // while ago. Bytes read right after they were stored, in other widths,
  // keep the processor waiting until the stores are done.
  static ReadBuffer lines[kGroup] = {};
  static _cdd recs[kGroup];
  std::size_t lengths[kGroup];
  for (uint32_t next = 0;; ++next) {
    if (next - taken.load() == kBatches) {
      // Full: on again once half of it is free, not at each batch.
      reader_side.wait(
          [next] { return next - taken.load() <= kBatches - kRefill; });
    }
    Batch& b = ring[next % kBatches];
    b.used = 0;
    b.last = false;
    while (!b.last && b.used + kGroup * kMostRead <= sizeof b.bytes) {
      int n = 0;
      while (n < kGroup && !b.last) {
        if (read_line(stream, lines[n], failed)) {
          ++n;
        } else {
          b.last = true;
        }
      }
      for (int i = 0; i < n; ++i) lengths[i] = xlatline(lines[i], recs[i]);
      for (int i = 0; i < n; ++i) {
        const auto full = uint16_t(lengths[i]);  // a read is under 400 bytes
        const std::size_t text = full < kMaxText ? full : kMaxText;
        const std::size_t held = held_of(text);
        std::memcpy(b.bytes + b.used, &full, sizeof full);
        copy_held(b.bytes + b.used + sizeof full, recs[i].cdd, held);
        b.used += sizeof full + held;
      }
    }
    made.store(next + 1);
    loop_side.wake();
    if (b.last) return nullptr;
  }
}

// The reader takes no signal: the program's handlers run on the loop's
// thread.
bool start_reader() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  const bool started = pthread_create(&reader, &attr, read_ahead, nullptr) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

}  // namespace

void reads_start(std::FILE* in) {
  // Everything from the start: a program may run the tool more than once.
  stream = in;
  ended = false;
  failed = 0;
  made.store(0);
  taken.store(0);
  current = 0;
  have = false;
  pos = 0;
  dirty = sizeof cdd.cdd;
  // A small file is read before a thread would have started.
  constexpr off_t kWorthAThread = 64 * 1024;
  struct stat st;
  inline_reads = fstat(fileno(in), &st) != 0 || !S_ISREG(st.st_mode) ||
                 st.st_size < kWorthAThread || !start_reader();
  if (inline_reads) as_asked.start(in);
}

bool reads_next(Read& read) {
  if (ended) return false;
  if (inline_reads) return as_asked.next(read);
  for (;;) {
    if (have) {
      const Batch& b = ring[current % kBatches];
      if (pos < b.used) {
        uint16_t full;
        std::memcpy(&full, b.bytes + pos, sizeof full);
        const std::size_t text = full < kMaxText ? full : kMaxText;
        read.length = full;
        read.rec = &cdd;
        const std::size_t held = held_of(text);
        if (full != 0) {
          // The record as xlatline made it: the text, and zeros behind it
          // where an earlier text reached further.
          copy_held(cdd.cdd, b.bytes + pos + sizeof full, held);
          for (std::size_t i = held; i < dirty; i += kBlock) {
            std::memset(cdd.cdd + i, 0, kBlock);
          }
          dirty = held;
          cdd.len = int16_t(text + 1);
        }
        pos += sizeof full + held;
        return true;
      }
      if (b.last) {
        pthread_join(reader, nullptr);
        ended = true;
        return false;
      }
      // Every read of the batch has been used: it goes back.
      taken.store(++current);
      if (made.load() - current <= kBatches - kRefill) reader_side.wake();
      have = false;
      pos = 0;
    }
    const uint32_t want = current;
    loop_side.wait([want] { return made.load() != want; });
    have = true;
  }
}

int reads_error() { return inline_reads ? as_asked.failed : failed; }
