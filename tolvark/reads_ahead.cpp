// reads_ahead.cpp - the reads of a regular cmds.txt made ahead, on two
// threads of their own.
//
// Reading and translating a line costs about as much as writing its
// record through the emulated DOS, so the two overlap on different
// processors. One reader alone is slower than the loop, so the translating
// is shared between two (docs/performance.md has the figures). The file
// is taken in chunks, and the chunks in turn: reader 0 translates chunks
// 0, 2, 4 ..., reader 1 chunks 1, 3, 5 .... Each chunk ends where a read
// ends (below), so a reader splits its chunk into reads by itself,
// translates them, and fills batches in a small ring of its own. The loop
// takes the batches of each chunk in order, from the readers in turn, and
// hands each batch back when it asks for the read after its last one.
// Reader 0 makes every read of the file, in order and a few chunks ahead,
// so that a failed read ends the input where it happened.
//
// A batch holds each read's length and its text only, not whole records:
// the rings stay in the caches, and little crosses between processors.
// The loop makes the record from them.
//
// A pipe or a terminal is read when the loop asks, as lines come: reading
// ahead would hold back the progress of each line until a batch is full.
// So is a small file, where starting threads costs more than it saves.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "charset.h"
#include "reads.h"
#include "utf8.h"

namespace {

constexpr int kReaders = 2;
constexpr std::size_t kChunkBytes = 16 * 1024;  // read from the file at once
// A read is at most this many bytes, up to and including a line feed.
constexpr std::size_t kReadBytes = kReadMost - 1;
// A ring holds the reads of several chunks (one fills about four batches),
// so that a reader held up for a moment does not hold up the loop.
constexpr std::size_t kBatchBytes = 8192;
constexpr uint32_t kBatches = 32;  // batches in a reader's ring
constexpr uint32_t kRefill = 16;   // a full ring waits for this many free
constexpr int kGroup = 8;          // lines read, then translated, together
// Room for one read in a batch: its length as xlatline gave it, with
// kOdd set for an odd read, which its shape then follows; then the text
// that its record holds, in blocks of 16 (below).
constexpr std::size_t kMostRead =
    sizeof(uint16_t) + sizeof(ReadShape) + sizeof(_cdd::cdd);
constexpr uint16_t kOdd = 0x8000;  // above any length of a read
static_assert(kOdd > kReadMost);

// Every member has its initial value, so the large static arrays of these
// below stay in zero-initialized storage (.bss): with one member left out,
// the compiler initializes them all at start-up instead, a page fault for
// each page.
struct Batch {
  std::size_t used = 0;    // bytes of reads in it
  bool chunk_end = false;  // the reads of its chunk end with it
  bool last = false;       // the input ends after them
  unsigned char bytes[kBatchBytes] = {};
};

// A side that finds nothing to do sleeps, and the other side wakes it
// only when it sleeps: a wake-up costs both sides a system call.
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

// Where another processor can run the readers meanwhile, the loop watches
// a while for the batch it waits for before it sleeps: a sleeping thread
// takes tens of microseconds to wake here, more in a virtual machine,
// about as long as a reader takes to make a batch. True when done() came
// to hold meanwhile.
constexpr auto kWatch = std::chrono::microseconds(200);
bool may_watch = false;

template <class Done>
bool watch_for(Done done) {
  if (!may_watch) return false;
  const auto until = std::chrono::steady_clock::now() + kWatch;
  do {
    for (int i = 0; i < 64; ++i) {
      if (done()) return true;
    }
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

// A chunk of the file: whole reads, then the start of the next chunk's
// first read, which never holds a line feed and is shorter than a read.
struct Chunk {
  std::size_t length = 0;  // bytes of whole reads
  std::size_t end = 0;     // bytes in all
  bool last = false;       // the input ends with this chunk
  bool continues = false;  // its first read goes on the line before it
  char bytes[kReadBytes + kChunkBytes] = {};
};

// Chunks read and not yet translated, a few ahead of the readers.
constexpr uint32_t kSlots = 4;
Chunk chunks[kSlots];

// Whole cache lines each: what a reader writes as it translates shares
// no line with another thread's data (the variable placed after the array
// was read by the loop at every write).
struct alignas(64) Reader {
  pthread_t thread = {};
  Batch ring[kBatches];
  std::atomic<uint32_t> made{0};   // batches filled
  std::atomic<uint32_t> taken{0};  // batches the loop has handed back
  std::atomic<uint32_t> done{0};   // chunks translated
  Sleeper room;                    // waiting for the loop to hand back
  Sleeper turn;                    // waiting for the other reader
  // Lines read, then translated, a group at a time.
  ReadBuffer lines[kGroup] = {};
  _cdd recs[kGroup] = {};
};

int fd = -1;
bool converting = false;  // the file is read through charset_read
// The next chunk to be read, by reader 0; none while the readers are
// being started.
constexpr uint32_t kNotYet = UINT32_MAX;
std::atomic<uint32_t> chunks_read{kNotYet};
// The input ended with the last chunk read (at its end, or on a failed
// read): no chunk comes after it.
std::atomic<bool> over{false};
int failed = 0;  // errno of the read that failed; read once both joined
bool ended = false;

// Reading as the loop asks: no threads, not a regular file, or a small one.
bool inline_reads = true;
ReadsAsAsked as_asked;

Reader readers[kReaders];
Sleeper loop_side;  // the loop, waiting for a batch

// The loop's place: the reader of the chunk it is in, its batch that the
// loop reads or waits for, and the reads left in that batch, from
// next_read to batch_end; both are null while the loop has no batch (and
// when reading as asked).
int serving = 0;
uint32_t current = 0;
const unsigned char* next_read = nullptr;
const unsigned char* batch_end = nullptr;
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

// Sixteen bytes, loaded and stored whole wherever they lie.
using Bytes16 = unsigned char __attribute__((vector_size(16), aligned(1)));

// Copies the held bytes of a text.
void copy_held(unsigned char* to, const unsigned char* from, std::size_t held) {
  // A block at a time through a vector register: left to memcpy, GCC
  // copies into the loop's record, whose text is only 2-byte aligned,
  // with rep movs, an instruction slow to start.
  const auto copy_block = [&](std::size_t i) {
    Bytes16 v;
    std::memcpy(&v, from + i, kBlock);
    std::memcpy(to + i, &v, kBlock);
  };
  copy_block(0);
  copy_block(kBlock);
  copy_block(2 * kBlock);
  for (std::size_t i = kFirstBlocks; i < held; i += kBlock) copy_block(i);
}

// Fills n bytes at p from the file; fewer only at its end or when a read
// failed, with `error` then set.
std::size_t read_fully(char* p, std::size_t n, int& error) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k = converting ? charset_read(fd, p + got, n - got)
                                 : ::read(fd, p + got, n - got);
    if (k > 0) {
      got += std::size_t(k);
    } else if (k == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno != 0 ? errno : EIO;
      break;
    }
  }
  return got;
}

// Reads chunk c from the file, after the bytes of `before`, the chunk
// read just before it (or none) that carries the start of its first read.
// A read ends after a line feed, or after kReadBytes bytes without one;
// the chunk ends where the last of its reads ends. At the end of the file
// the last read may be shorter, but one that a failed read cut short is
// lost, as the stream library loses it.
void read_chunk(Chunk& c, const Chunk* before) {
  std::size_t carried = 0;
  c.continues = false;
  if (before != nullptr) {
    carried = before->end - before->length;
    std::memcpy(c.bytes, before->bytes + before->length, carried);
    c.continues = before->length > 0 ? before->bytes[before->length - 1] != '\n'
                                     : before->continues;
  }
  int error = 0;
  const std::size_t end =
      carried + read_fully(c.bytes + carried, kChunkBytes, error);
  c.end = end;
  c.last = end < carried + kChunkBytes;
  if (!converting) input_utf8.feed(c.bytes + carried, end - carried);
  if (c.last && error == 0) {
    c.length = end;
    return;
  }
  if (error != 0) failed = error;
  // The reads after the last line feed are whole ones only.
  const void* lf = memrchr(c.bytes, '\n', end);
  const std::size_t from =
      lf != nullptr ? std::size_t(static_cast<const char*>(lf) - c.bytes) + 1
                    : 0;
  c.length = from + (end - from) / kReadBytes * kReadBytes;
}

// Splits the chunk into reads and puts them in batches.
void translate_chunk(Reader& r, const Chunk& c) {
  std::size_t at = 0;
  bool done = false;
  bool in_a_line = c.continues;
  while (!done) {
    const uint32_t next = r.made.load(std::memory_order_relaxed);
    if (next - r.taken.load() == kBatches) {
      // Full: on again once half of it is free, not at each batch.
      r.room.wait(
          [&r, next] { return next - r.taken.load() <= kBatches - kRefill; });
    }
    Batch& b = r.ring[next % kBatches];
    b.used = 0;
    while (!done && b.used + kGroup * kMostRead <= sizeof b.bytes) {
      int n = 0;
      std::size_t sizes[kGroup];
      bool continues[kGroup];
      for (; n < kGroup && at < c.length; ++n) {
        const char* from = c.bytes + at;
        const std::size_t room = std::min(kReadBytes, c.length - at);
        const void* lf = std::memchr(from, '\n', room);
        const std::size_t take =
            lf != nullptr ? std::size_t(static_cast<const char*>(lf) - from) + 1
                          : room;
        std::memcpy(r.lines[n], from, take);
        r.lines[n][take] = '\0';
        at += take;
        sizes[n] = take;
        continues[n] = in_a_line;
        in_a_line = lf == nullptr;
      }
      done = at == c.length;
      std::size_t lengths[kGroup];
      LineCut cuts[kGroup];
      for (int i = 0; i < n; ++i) {
        lengths[i] = xlatline(r.lines[i], r.recs[i], cuts[i]);
      }
      for (int i = 0; i < n; ++i) {
        const auto full = uint16_t(lengths[i]);  // a read is under 400 bytes
        const std::size_t text = full < kMaxText ? full : kMaxText;
        const std::size_t held = held_of(text);
        unsigned char* to = b.bytes + b.used;
        ReadShape shape;
        const bool odd =
            odd_read(r.lines[i], sizes[i], cuts[i], continues[i], shape);
        const auto head = uint16_t(odd ? full | kOdd : full);
        std::memcpy(to, &head, sizeof head);
        to += sizeof head;
        if (odd) {
          std::memcpy(to, &shape, sizeof shape);
          to += sizeof shape;
        }
        copy_held(to, r.recs[i].cdd, held);
        b.used = std::size_t(to - b.bytes) + held;
      }
    }
    b.chunk_end = done;
    b.last = done && c.last;
    r.made.store(next + 1);
    loop_side.wake();
  }
}

// The reader of every chunk k with k % 2 == 0, and of the whole file.
void* read_even(void*) {
  Reader& r = readers[0];
  Reader& other = readers[1];
  r.turn.wait([] { return chunks_read.load() != kNotYet || over.load(); });
  uint32_t next = 0;  // the next chunk to read
  for (uint32_t k = 0;; k += kReaders) {
    // The other reader's next chunk is read before this reader's own is
    // translated, so that it never waits for this one to finish.
    while (!over.load(std::memory_order_relaxed) && next <= k + kReaders + 1) {
      // A slot is free once the chunk before it there is translated.
      if (next >= kSlots && (next - kSlots) % kReaders == 1) {
        const uint32_t before = (next - kSlots) / kReaders;
        r.turn.wait([before] { return readers[1].done.load() > before; });
      }
      Chunk& c = chunks[next % kSlots];
      read_chunk(c, next == 0 ? nullptr : &chunks[(next - 1) % kSlots]);
      // The count first: the other reader, once it sees the input over,
      // asks the count again whether its chunk was read. In the other
      // order it could find the input over and its last chunk not yet
      // counted, and end without it, leaving the loop waiting for ever.
      chunks_read.store(++next);
      if (c.last) over.store(true);
      other.turn.wake();
    }
    if (k >= next) return nullptr;  // the input ended before this chunk
    translate_chunk(r, chunks[k % kSlots]);
    if (chunks[k % kSlots].last) return nullptr;
  }
}

// The reader of every chunk k with k % 2 == 1.
void* read_odd(void*) {
  Reader& r = readers[1];
  Reader& other = readers[0];
  for (uint32_t k = 1;; k += kReaders) {
    const auto read_yet = [k] {
      const uint32_t n = chunks_read.load();
      return n != kNotYet && n > k;
    };
    r.turn.wait([&read_yet] { return read_yet() || over.load(); });
    // Asked again: the input may have ended with this very chunk.
    if (!read_yet()) return nullptr;
    const Chunk& c = chunks[k % kSlots];
    translate_chunk(r, c);
    // Once it is said to be done, the chunk's slot is reader 0's again.
    const bool last = c.last;
    r.done.store(k / kReaders + 1);
    other.turn.wake();
    if (last) return nullptr;
  }
}

// The readers take no signal: the program's handlers run on the loop's
// thread.
bool start_readers() {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);
  void* (*const bodies[kReaders])(void*) = {read_even, read_odd};
  int started = 0;
  while (started < kReaders && pthread_create(&readers[started].thread, &attr,
                                              bodies[started], nullptr) == 0) {
    ++started;
  }
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (started == kReaders) {
    cpu_set_t cpus;
    may_watch =
        sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 1;
    chunks_read.store(0);
    readers[0].turn.wake();
    return true;
  }
  // Too few: the one that runs is let go before it has read anything.
  over.store(true);
  for (int i = 0; i < started; ++i) {
    readers[i].turn.wake();
    pthread_join(readers[i].thread, nullptr);
  }
  return false;
}

}  // namespace

void reads_start(std::FILE* in) {
  // Everything from the start: a program may run the tool more than once.
  fd = fileno(in);
  converting = charset_on();
  input_utf8.reset();
  ended = false;
  failed = 0;
  over.store(false);
  chunks_read.store(kNotYet);
  for (Reader& r : readers) {
    r.made.store(0);
    r.taken.store(0);
    r.done.store(0);
  }
  serving = 0;
  current = 0;
  next_read = batch_end = nullptr;
  dirty = sizeof cdd.cdd;
  // A small file is read before threads would have started.
  constexpr off_t kWorthThreads = 64 * 1024;
  struct stat st;
  inline_reads = fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
                 st.st_size < kWorthThreads || !start_readers();
  if (inline_reads) as_asked.start(converting ? charset_stream(in) : in);
}

namespace {

// The read after the last one of a batch: in the next batch, or the end.
[[gnu::noinline]] bool next_batch(Read& read) {
  if (ended) return false;
  if (inline_reads) return as_asked.next(read);
  for (;;) {
    Reader& r = readers[serving];
    if (batch_end != nullptr) {
      const Batch& b = r.ring[current % kBatches];
      if (b.last) {
        for (Reader& each : readers) pthread_join(each.thread, nullptr);
        ended = true;
        return false;
      }
      // Every read of the batch has been used: it goes back, and from
      // then on it is the reader's again.
      const bool chunk_end = b.chunk_end;
      r.taken.store(++current);
      if (r.made.load() - current <= kBatches - kRefill) r.room.wake();
      next_read = batch_end = nullptr;
      if (chunk_end) {
        // The next chunk is the other reader's, from where it has got to.
        serving = (serving + 1) % kReaders;
        current = readers[serving].taken.load(std::memory_order_relaxed);
        continue;
      }
    }
    const uint32_t want = current;
    const auto made = [&r, want] { return r.made.load() != want; };
    if (!watch_for(made)) loop_side.wait(made);
    const Batch& b = r.ring[current % kBatches];
    next_read = b.bytes;
    batch_end = b.bytes + b.used;
    // The batch was written on the reader's processor. Asked for at once,
    // its lines come over together, rather than one at a time as the
    // reads reach them.
    for (const unsigned char* p = next_read; p < batch_end; p += 64) {
      __builtin_prefetch(p);
    }
    if (next_read < batch_end) return reads_next(read);
  }
}

}  // namespace

bool reads_next(Read& read) {
  if (next_read == batch_end) return next_batch(read);
  uint16_t head;
  std::memcpy(&head, next_read, sizeof head);
  next_read += sizeof head;
  read.odd = (head & kOdd) != 0;
  if (read.odd) {
    std::memcpy(&read.shape, next_read, sizeof read.shape);
    next_read += sizeof read.shape;
  }
  const std::size_t full = head & ~kOdd;
  const std::size_t text = full < kMaxText ? full : kMaxText;
  read.length = full;
  read.rec = &cdd;
  const std::size_t held = held_of(text);
  if (full != 0) {
    // The record as xlatline made it: the text, and zeros behind it where
    // an earlier text reached further.
    copy_held(cdd.cdd, next_read, held);
    for (std::size_t i = held; i < dirty; i += kBlock) {
      std::memset(cdd.cdd + i, 0, kBlock);
    }
    dirty = held;
    cdd.len = int16_t(text + 1);
  }
  next_read += held;
  return true;
}

int reads_error() { return inline_reads ? as_asked.failed : failed; }
