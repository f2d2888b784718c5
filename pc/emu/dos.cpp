// dos.cpp - MS-DOS handle services (INT 21h) on host files, and the
// dispatcher of every DOS function (the services on names, folders and the
// clock are in dos_paths.cpp).
//
// Functions 3Ch (create), 3Dh (open), 3Fh (read), 40h (write), 42h (move
// the file pointer), 57h (a file's date and time) and 3Eh (close) over a
// 20-entry handle table. Handles 0, 1 and 2 are the process's own
// descriptors 0, 1 and 2 (closing them frees the DOS handle only); 3 (AUX)
// and 4 (PRN) are null devices. Every other handle owns a host descriptor,
// never 0, 1 or 2: a program started with one of those closed would
// otherwise write its standard output or error into the file.
//
// Names are host paths, relative to the current directory, as
// detail::dos_path() makes them. Names and buffers are read from the
// emulated memory at DS:DX, never from the host's.
//
// Bytes for regular files that DOS opened may be held back and written in
// large blocks (writebehind.h); everything else is written through at once.
// Held bytes reach the file before it is closed, cut, created again, read
// or moved in, and at the end of the program.
//
// A regular file's pointer is kept here, not by the host, and what it
// reads comes through a read-ahead block of its handle's own. Every write,
// cut or create of the file through any handle drops the blocks of all
// handles that have it open, so a program always reads what it wrote;
// what another program writes is read within kAheadFreshNs.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arith.h"
#include "internal.h"
#include "writebehind.h"

namespace pcemu {
namespace {

constexpr int kHandles = 20;
constexpr int kFirstFileHandle = 5;  // after the five standard devices

using namespace pc::doserr;
using detail::dos_fail;
using detail::dos_succeed;

constexpr uint16_t kAttrReadOnly = pc::dosattr::kReadOnly;
// Attribute bits that 3Ch refuses: a directory or a volume label cannot
// be created as a file.
constexpr uint16_t kAttrVolume = pc::dosattr::kVolume;
constexpr uint16_t kAttrDirectory = pc::dosattr::kDirectory;

constexpr uint8_t kDriveC = 2;  // 19h counts drives from A: as 0

enum class Kind : uint8_t { kFree, kHost, kNull };

struct Entry {
  Kind kind = Kind::kFree;
  int fd = -1;
  bool owned = false;  // the table opened fd and must close it
  // A file of our own that is a pipe or socket. What the process's own
  // descriptors are is asked at each write: the program may change them.
  bool sigpipe = false;
  bool regular = false;  // a regular file of our own: writes may be held
  bool readable = true;  // the access it was opened for
  bool writable = true;
  // The file pointer is pos, not the host descriptor's offset (a regular
  // file that has been read or moved in since its last write).
  bool lazy = false;
  bool shared = false;  // another handle has the same file open
  uint32_t pos = 0;
  dev_t dev = 0;  // which file, for a regular one
  ino_t ino = 0;
};

std::array<Entry, kHandles> table;

// Each regular file's handle reads through a block of its own: many
// small reads cost one host call. A handle has bytes read ahead only
// while its pointer is its own (lazy): whatever gives the pointer back to
// the host drops the block too.
constexpr uint32_t kAhead = 32 * 1024;
// How long a block is read from before it is read afresh: what another
// program writes into the file is seen that soon.
constexpr uint64_t kAheadFreshNs = 20'000'000;
struct Ahead {
  uint32_t at = 0;     // the file offset of data[0]
  uint32_t len = 0;    // 0: nothing read ahead
  uint64_t taken = 0;  // coarse_monotonic_ns() when it was read
};
std::array<Ahead, kHandles> ahead;
// Untouched blocks cost no memory: they are zero pages until first use.
alignas(64) uint8_t ahead_data[kHandles][kAhead];

void succeed(pcregs& r, uint16_t ax) { dos_succeed(r, ax); }
void fail(pcregs& r, uint16_t code) { dos_fail(r, code); }

bool same_file(const Entry& a, const Entry& b) {
  return a.regular && b.regular && a.dev == b.dev && a.ino == b.ino;
}

// Handle h's file is new in the table: which handles share it.
void note_file(int h) {
  Entry& e = table[h];
  struct stat st;
  if (!e.regular || ::fstat(e.fd, &st) != 0) return;
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  for (int g = 0; g < kHandles; ++g) {
    if (g != h && same_file(table[g], e)) {
      table[g].shared = e.shared = true;
      ahead[g].len = 0;  // a create may have cut it
    }
  }
}

// Handle h closes: whether the others still share their file.
void forget_file(int h) {
  const Entry was = table[h];
  ahead[h].len = 0;
  if (!was.shared) return;
  for (int g = 0; g < kHandles; ++g) {
    if (g == h || !same_file(table[g], was)) continue;
    bool still = false;
    for (int k = 0; k < kHandles; ++k) {
      if (k != g && k != h && same_file(table[k], table[g])) still = true;
    }
    table[g].shared = still;
  }
}

// Held bytes of the other handles on h's file reach it.
void flush_sharers(int h) {
  for (int g = 0; g < kHandles; ++g) {
    if (g != h && same_file(table[g], table[h]) && detail::behind::holding(g)) {
      return detail::behind::flush_all();
    }
  }
}

// Before h's file is read or its size asked: every byte written to it
// is on the host.
void flush_file(int h) {
  detail::behind::write_out(h);
  if (table[h].shared) flush_sharers(h);
}

// Before h's file changes: no handle keeps old bytes of it.
void drop_ahead(int h) {
  ahead[h].len = 0;
  if (!table[h].shared) return;
  for (int g = 0; g < kHandles; ++g) {
    if (same_file(table[g], table[h])) ahead[g].len = 0;
  }
}

// The host's offset follows the file pointer again, for a write or a cut.
bool sync_pointer(Entry& e) {
  if (!e.lazy) return true;
  e.lazy = false;
  return ::lseek(e.fd, off_t(e.pos), SEEK_SET) >= 0;
}

// The file pointer as this table keeps it, taken from the host once.
bool take_pointer(Entry& e) {
  if (e.lazy) return true;
  const off_t at = ::lseek(e.fd, 0, SEEK_CUR);
  if (at < 0) return false;
  e.pos = detail::dos_count(at);
  e.lazy = true;
  return true;
}

uint16_t create_error(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:  // a name the host file system does not take
    case EILSEQ:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOSPC:  // DOS answers a full directory with access denied
    case EDQUOT:
      return kAccessDenied;
    case ENOMEM:
      return kInsufficientMemory;
    default:  // EIO, ENXIO (a FIFO with no reader), ...
      return kGeneralFailure;
  }
}

// Write errors once no byte of the call has landed. A full disk is not
// among them: it is a short write.
uint16_t write_error(int err) {
  switch (err) {
    case EBADF:  // a descriptor open for reading only
    case EINVAL:
    case EACCES:
    case EPERM:
    case EROFS:
      return kAccessDenied;
    default:  // EIO, EPIPE, ...
      return kWriteFault;
  }
}

bool disk_full(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG;
}

Entry* open_entry(uint16_t handle) {
  if (handle >= kHandles || table[handle].kind == Kind::kFree) return nullptr;
  return &table[handle];
}

int lowest_free() {
  for (int h = 0; h < kHandles; ++h) {
    if (table[h].kind == Kind::kFree) return h;
  }
  return -1;
}

int open_retrying(const char* path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return detail::above_std_streams(fd);
}

void close_host(int fd) {
  // Linux releases the descriptor even when close reports an error.
  ::close(fd);
}

int truncate_retrying(int fd, off_t length) {
  int rc;
  do {
    rc = ::ftruncate(fd, length);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// Opens the host file for 3Ch: a new file, or an existing one cut to zero
// length. Returns the descriptor, or -1 with *code set.
int create_host(const std::string& path, uint16_t attr, uint16_t* code) {
  // O_NONBLOCK so that a FIFO without a reader fails instead of hanging.
  const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // DOS creates a file open for reading and writing: a regular one is
  // opened so, unless the host lets us only write it.
  const int both = (flags & ~O_WRONLY) | O_RDWR;
  const mode_t mode = (attr & kAttrReadOnly) ? 0444 : 0666;
  // Gives up on an opened file with the DOS code.
  const auto refuse = [code](int fd, uint16_t why) {
    *code = why;
    close_host(fd);
    return -1;
  };
  int fd = -1;
  // A new file first, so that an existing one is never cut before it has
  // been checked; a second round covers a file removed in between.
  for (int round = 0; round < 2; ++round) {
    fd = open_retrying(path.c_str(), both | O_CREAT | O_EXCL, mode);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      *code = create_error(errno);
      return -1;
    }
    struct stat was;
    fd = -1;
    if (::stat(path.c_str(), &was) == 0 && S_ISREG(was.st_mode)) {
      fd = open_retrying(path.c_str(), both, 0);
    }
    if (fd < 0) fd = open_retrying(path.c_str(), flags, 0);
    // A symbolic link to a file that does not exist yet: the file is
    // created through it, as the shell's > and open(O_CREAT) do.
    struct stat link;
    if (fd < 0 && errno == ENOENT && ::lstat(path.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      fd = open_retrying(path.c_str(), both | O_CREAT, mode);
    }
    if (fd >= 0) {
      struct stat st;
      if (::fstat(fd, &st) != 0) return refuse(fd, create_error(errno));
      if (S_ISDIR(st.st_mode)) return refuse(fd, kAccessDenied);
      if (S_ISREG(st.st_mode)) {
        // DOS's read-only attribute: nobody may write. Checked here, not
        // left to open, because root may open anything.
        if ((st.st_mode & 0222) == 0) return refuse(fd, kAccessDenied);
        int rc = truncate_retrying(fd, 0);
        // As DOS does, the new attribute applies to the emptied file.
        if (rc == 0 && (attr & kAttrReadOnly)) {
          detail::remember_write_bits(st);
          rc = ::fchmod(fd, st.st_mode & 07555);
        }
        if (rc != 0) return refuse(fd, create_error(errno));
      }
      break;
    }
    if (errno != ENOENT) {
      *code = create_error(errno);
      return -1;
    }
  }
  if (fd < 0) {
    *code = kPathNotFound;  // a name that exists but leads nowhere
    return -1;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return refuse(fd, kGeneralFailure);
  }
  return fd;
}

// Each service is kept out of line: inlined, they made the dispatch save
// registers and set up stack space for every call.
[[gnu::noinline]] void create_file(pcregs& r) {
  const uint16_t attr = r.cx;
  std::string name;
  uint16_t bad_name = 0;
  if (!detail::dos_path(r.ds, r.dx, name, &bad_name)) return fail(r, bad_name);
  if (attr & (kAttrDirectory | kAttrVolume)) return fail(r, kAccessDenied);
  const int h = lowest_free();
  if (h < 0) return fail(r, kTooManyOpenFiles);
  // Held bytes of a file that this create may cut land first.
  detail::behind::flush_all();
  uint16_t code = 0;
  const int fd = create_host(name, attr, &code);
  if (fd < 0) return fail(r, code);
  const bool readable = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  table[h] =
      Entry{Kind::kHost, fd, true, detail::may_raise_sigpipe(fd), regular};
  table[h].readable = readable;
  note_file(h);
  if (regular) detail::behind::open(h, fd, name.c_str());
  succeed(r, uint16_t(h));
}

// Access modes of 3Dh: AL bits 0-2; bits 4-6 share the file with others
// (DOS 3 and later, taken and not enforced); bit 7 keeps the handle from
// child programs.
constexpr uint8_t kAccessRead = 0, kAccessWrite = 1, kAccessBoth = 2;

[[gnu::noinline]] void open_file(pcregs& r) {
  const uint8_t al = uint8_t(r.ax);
  const uint8_t access = al & 0x07;
  if (access > kAccessBoth || (al & 0x08) != 0 || ((al >> 4) & 0x07) > 4) {
    return fail(r, kInvalidAccess);
  }
  std::string name;
  uint16_t code = 0;
  if (!detail::dos_path(r.ds, r.dx, name, &code)) return fail(r, code);
  const int h = lowest_free();
  if (h < 0) return fail(r, kTooManyOpenFiles);
  const int flags = (access == kAccessRead    ? O_RDONLY
                     : access == kAccessWrite ? O_WRONLY
                                              : O_RDWR) |
                    O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // O_NONBLOCK so that a FIFO without a writer or reader does not hang.
  const int fd = open_retrying(name.c_str(), flags, 0);
  if (fd < 0) return fail(r, detail::dos_path_error(errno, name));
  struct stat st;
  uint16_t refused = 0;
  if (::fstat(fd, &st) != 0) {
    refused = kGeneralFailure;
  } else if (S_ISDIR(st.st_mode)) {
    refused = kAccessDenied;
  } else if (S_ISREG(st.st_mode) && access != kAccessRead &&
             (st.st_mode & 0222) == 0) {
    refused = kAccessDenied;  // read-only, even for root
  } else {
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
      refused = kGeneralFailure;
    }
  }
  if (refused != 0) {
    close_host(fd);
    return fail(r, refused);
  }
  const bool regular = S_ISREG(st.st_mode);
  table[h] =
      Entry{Kind::kHost, fd, true, detail::may_raise_sigpipe(fd), regular};
  table[h].readable = access != kAccessWrite;
  table[h].writable = access != kAccessRead;
  note_file(h);
  if (regular) detail::behind::open(h, fd, name.c_str());
  succeed(r, uint16_t(h));
}

// For a descriptor that some other program left non-blocking.
bool wait_writable(int fd) {
  detail::behind::before_wait();
  pollfd p{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, -1);
  } while (rc < 0 && errno == EINTR);
  detail::behind::after_wait();
  return rc > 0;
}

// CX = 0: the file ends at the current position, cut or extended.
[[gnu::noinline]] void set_length(pcregs& r, uint16_t handle, Entry& e) {
  const int fd = e.fd;
  if (e.regular && detail::behind::flush(handle, true) != 0) {
    return fail(r, kWriteFault);
  }
  if (e.regular) {
    if (e.shared) detail::behind::flush_all();
    sync_pointer(e);
    drop_ahead(handle);
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return succeed(r, 0);  // a device or pipe has no length to set
  }
  const off_t pos = ::lseek(fd, 0, SEEK_CUR);
  if (pos < 0) return succeed(r, 0);
  if (truncate_retrying(fd, pos) != 0) return fail(r, write_error(errno));
  succeed(r, 0);
}

// The bytes to the host as they come. Kept out of line: inlined, its
// signal masks and error handling made every held write set up their
// stack space too.
[[gnu::noinline]] void write_through(pcregs& r, const Entry& e, uint32_t start,
                                     uint16_t count) {
  const uint8_t* mem = memory();
  uint32_t done = 0;
  int err = 0;
  detail::SignalHold pipe(
      SIGPIPE, e.owned ? e.sigpipe : detail::may_raise_sigpipe(e.fd));
  // A file at its size limit takes no more: a full disk, not a death.
  detail::SignalHold size_limit(SIGXFSZ, e.regular);
  while (done < count) {
    // The buffer runs on linearly and wraps at the end of memory.
    const uint32_t addr = (start + done) & (kMemorySize - 1);
    const uint32_t chunk = std::min<uint32_t>(count - done, kMemorySize - addr);
    const ssize_t n = ::write(e.fd, mem + addr, chunk);
    if (n > 0) {
      done += uint32_t(n);
      continue;
    }
    if (n == 0) break;  // nothing taken: the disk is full
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(e.fd)) {
      continue;
    }
    err = errno;
    if (err == EPIPE) pipe.raised();
    if (err == EFBIG) size_limit.raised();
    break;
  }
  // A full disk is a short write, and so is any failure after some bytes
  // landed: the count tells the caller what the file holds.
  if (err != 0 && done == 0 && !disk_full(err)) {
    return fail(r, write_error(err));
  }
  succeed(r, uint16_t(done));
}

// A write to a regular file that has been read or moved in, or that other
// handles have open too.
[[gnu::noinline]] void before_write(uint16_t handle, Entry& e) {
  sync_pointer(e);
  // The other handles' held bytes land first: the file takes the writes
  // in the order the program made them.
  if (e.shared) flush_sharers(handle);
  drop_ahead(handle);
}

[[gnu::noinline]] void write_file(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const uint16_t count = r.cx;
  if (e->kind == Kind::kNull) return succeed(r, count);
  if (!e->writable) return fail(r, kAccessDenied);
  // A handle with read-ahead bytes has a pointer of its own (lazy), so
  // the two flags say all that the write must do first.
  if (e->regular && (e->lazy | e->shared)) before_write(r.bx, *e);
  if (count == 0) return set_length(r, r.bx, *e);

  const uint32_t start = linear(r.ds, r.dx);
  if (e->regular) {
    switch (detail::behind::hold(r.bx, start, count)) {
      case detail::behind::Hold::kHeld:
        return succeed(r, count);
      case detail::behind::Hold::kFailed:
        return fail(r, kWriteFault);
      case detail::behind::Hold::kThrough:
        break;
    }
  }
  write_through(r, *e, start, count);
}

[[gnu::noinline]] void close_file(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const Entry was = *e;
  // Held bytes go out first; any the host refused make the close fail.
  const int held_lost = was.regular ? detail::behind::close(r.bx) : 0;
  forget_file(r.bx);
  *e = Entry{};  // freed whatever the host says
  if (was.kind == Kind::kHost && was.owned && ::close(was.fd) != 0) {
    const int err = errno;
    const bool lost = err == EIO || err == ENOSPC || err == EDQUOT;
    return fail(r, lost || held_lost != 0 ? kWriteFault : kGeneralFailure);
  }
  if (held_lost != 0) return fail(r, kWriteFault);
  r.carry = 0;  // AX is not an answer of this function
}

// For a descriptor that some other program left non-blocking.
bool wait_readable(int fd) {
  detail::behind::before_wait();
  pollfd p{fd, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, -1);
  } while (rc < 0 && errno == EINTR);
  detail::behind::after_wait();
  return rc > 0;
}

// A device, pipe or the process's own descriptors: one host read, of
// what is there, into memory up to its end.
[[gnu::noinline]] void read_through(pcregs& r, const Entry& e, uint32_t start,
                                    uint16_t count) {
  const uint32_t chunk = std::min<uint32_t>(count, kMemorySize - start);
  // A pipe or device may keep the read waiting.
  detail::behind::before_wait();
  ssize_t n;
  for (;;) {
    n = ::read(e.fd, memory() + start, chunk);
    detail::behind::after_wait();
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_readable(e.fd)) {
      continue;
    }
    return fail(r, errno == EBADF ? kAccessDenied : kReadFault);
  }
  succeed(r, uint16_t(n));
}

// pread on, through EINTR; -1 with errno.
ssize_t pread_retrying(int fd, void* into, size_t n, uint32_t at) {
  ssize_t k;
  do {
    k = ::pread(fd, into, n, off_t(at));
  } while (k < 0 && errno == EINTR);
  return k;
}

// A regular file from the file pointer on: what the read-ahead block
// holds, then large reads straight into memory, small ones through the
// block. Reads stop where the pointer reaches 4 GiB, as DOS's does.
[[gnu::noinline]] void read_regular(pcregs& r, uint16_t h, Entry& e,
                                    uint32_t start, uint16_t count) {
  flush_file(h);
  if (!take_pointer(e)) return read_through(r, e, start, count);
  uint8_t* mem = memory();
  Ahead& a = ahead[h];
  const uint64_t now = detail::coarse_monotonic_ns();
  if (now - a.taken >= kAheadFreshNs) a.len = 0;
  uint32_t done = 0;
  while (done < count) {
    const uint32_t addr = (start + done) & (kMemorySize - 1);
    const uint64_t to_4g = (uint64_t{1} << 32) - e.pos;
    const uint32_t room = uint32_t(std::min<uint64_t>(
        {uint64_t(count - done), uint64_t(kMemorySize - addr), to_4g}));
    const uint32_t off = e.pos - a.at;
    if (a.len != 0 && off < a.len) {
      const uint32_t n = std::min(room, a.len - off);
      std::memcpy(mem + addr, ahead_data[h] + off, n);
      e.pos += n;
      done += n;
      continue;
    }
    const bool direct = room >= kAhead;
    const ssize_t n =
        direct
            ? pread_retrying(e.fd, mem + addr, room, e.pos)
            : pread_retrying(e.fd, ahead_data[h],
                             size_t(std::min<uint64_t>(kAhead, to_4g)), e.pos);
    if (n < 0) {
      if (done != 0) break;
      return fail(r, errno == EBADF ? kAccessDenied : kReadFault);
    }
    if (n == 0) break;  // the end of the file
    if (direct) {
      e.pos += uint32_t(n);
      done += uint32_t(n);
    } else {
      a.at = e.pos;
      a.len = uint32_t(n);
      a.taken = now;
    }
  }
  succeed(r, uint16_t(done));
}

[[gnu::noinline]] void read_file(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const uint16_t count = r.cx;
  if (e->kind == Kind::kNull) return succeed(r, 0);
  if (!e->readable) return fail(r, kAccessDenied);
  const uint32_t start = linear(r.ds, r.dx);
  // A terminal is the console device: a line as DOS edits it, from the
  // keyboard.
  if (!e->regular && ::isatty(e->fd) == 1) {
    return succeed(r, detail::dos_console_read(start, count));
  }
  if (!e->regular) return read_through(r, *e, start, count);
  // Most reads: the whole of it in the handle's read-ahead block, read
  // moments ago, and nothing of the file held anywhere (a pointer of our
  // own means no held bytes of this handle; sharers are looked at on the
  // longer way).
  const Ahead& a = ahead[r.bx];
  const uint32_t off = e->pos - a.at;
  if (e->lazy && !e->shared && off < a.len && a.len - off >= count &&
      start + count <= kMemorySize &&
      detail::coarse_monotonic_ns() - a.taken < kAheadFreshNs) {
    std::memcpy(memory() + start, ahead_data[r.bx] + off, count);
    e->pos += count;
    return succeed(r, count);
  }
  read_regular(r, r.bx, *e, start, count);
}

// The file's size as DOS counts it, with every byte written to it there.
bool file_size(uint16_t h, const Entry& e, uint32_t* size) {
  flush_file(h);
  struct stat st;
  if (::fstat(e.fd, &st) != 0) return false;
  *size = detail::dos_count(st.st_size);
  return true;
}

// AL: from the start (0), the pointer (1) or the end (2), by the signed
// CX:DX. The pointer counts modulo 4 GiB, as DOS's: a move before the
// start of the file is no error, and reads there find nothing.
[[gnu::noinline]] void seek_file(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const uint8_t how = uint8_t(r.ax);
  if (how > SEEK_END) return fail(r, kInvalidFunction);
  const int32_t by = int32_t(uint32_t(r.cx) << 16 | r.dx);
  uint32_t to = 0;
  if (e->kind == Kind::kNull) {
    to = 0;
  } else if (!e->regular) {
    // A device has no pointer; a pipe or terminal says so.
    const off_t at = ::lseek(e->fd, off_t(by), how);
    to = at < 0 ? 0 : uint32_t(at);
  } else {
    uint32_t base = 0;
    if (how == SEEK_CUR) {
      detail::behind::write_out(r.bx);
      if (!take_pointer(*e)) return fail(r, kGeneralFailure);
      base = e->pos;
    } else if (how == SEEK_END) {
      if (!file_size(r.bx, *e, &base)) return fail(r, kGeneralFailure);
    } else {
      detail::behind::write_out(r.bx);
    }
    to = base + uint32_t(by);
    e->pos = to;
    e->lazy = true;
  }
  r.dx = uint16_t(to >> 16);
  succeed(r, uint16_t(to));
}

// AL 0: CX the time, DX the date of the file's last change; AL 1: set
// them. Held bytes land first, so that a later host write does not undo
// the date.
[[gnu::noinline]] void file_time(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const uint8_t al = uint8_t(r.ax);
  if (al > 1) return fail(r, kInvalidFunction);
  if (e->kind == Kind::kNull) return succeed(r, r.ax);
  if (e->regular) flush_file(r.bx);
  if (al == 0) {
    struct stat st;
    if (::fstat(e->fd, &st) != 0) return fail(r, kGeneralFailure);
    detail::dos_stamp(st.st_mtime, &r.cx, &r.dx);
    return succeed(r, r.ax);
  }
  const timespec times[2] = {{0, UTIME_OMIT},
                             {detail::host_time(r.cx, r.dx), 0}};
  if (::futimens(e->fd, times) != 0) {
    return fail(
        r, errno == EPERM || errno == EACCES ? kAccessDenied : kGeneralFailure);
  }
  succeed(r, r.ax);
}

// IOCTL 4400h, the device information word of a handle in DX: a file's
// drive (C:) and "not written" bit, or for a device bit 7 with those of a
// console (input, output) or NUL. The other IOCTL functions are not there.
[[gnu::noinline]] void ioctl(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (uint8_t(r.ax) != 0) return fail(r, kInvalidFunction);
  if (e == nullptr) return fail(r, kInvalidHandle);
  constexpr uint16_t kDevice = 0x80, kConsole = 0x03, kNul = 0x04;
  struct stat st {};
  uint16_t info = kDevice;
  if (e->kind == Kind::kHost && ::fstat(e->fd, &st) == 0) {
    if (S_ISREG(st.st_mode)) {
      info = 0x40 | kDriveC;
    } else if (::isatty(e->fd) == 1) {
      info = kDevice | kConsole;
    } else if (S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3)) {
      info = kDevice | kNul;  // /dev/null
    }
  }
  r.dx = info;
  succeed(r, r.ax);
}

// The program ends with status AL; what its files hold back reaches them
// (the exit hooks), as DOS closes every handle.
[[noreturn]] void end_program(const pcregs& r) {
  detail::leave_dos();
  std::exit(uint8_t(r.ax));
}

}  // namespace

namespace detail {

int above_std_streams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  const int err = errno;
  close_host(fd);
  errno = err;  // EMFILE when no higher descriptor is free
  return moved;
}

void dos_reset() {
  for (int h = 0; h < kHandles; ++h) {
    Entry& e = table[h];
    if (e.regular) behind::close(h);
    if (e.kind == Kind::kHost && e.owned) close_host(e.fd);
    e = Entry{};
  }
  for (int h = 0; h < 3; ++h) table[h] = Entry{Kind::kHost, h, false};
  for (int h = 3; h < kFirstFileHandle; ++h) table[h] = Entry{Kind::kNull};
  ahead = {};
  dos_paths_reset();
  dos_console_reset();
}

void dos_write_handle(pcregs& r) { write_file(r); }

}  // namespace detail

namespace {

void dispatch(pcregs& r) {
  switch (uint8_t(r.ax >> 8)) {
    case 0x01:  // read a character from the console, with echo
    case 0x02:  // write a character to the console
    case 0x06:  // console input without waiting, or output
    case 0x07:  // read a character, no echo, no Ctrl-C check
    case 0x08:  // read a character, no echo
    case 0x09:  // write a string ended by '$'
    case 0x0A:  // read a line into a buffer
    case 0x0B:  // is a character there?
    case 0x0C:  // empty the keyboard buffer, then read
      return detail::dos_console(r);
    case 0x19:  // current drive
      r.ax = uint16_t((r.ax & 0xFF00) | kDriveC);
      return;
    case 0x1A:  // set disk transfer area address
      return detail::dos_set_dta(r);
    case 0x2A:  // get date
      return detail::dos_get_date(r);
    case 0x2C:  // get time
      return detail::dos_get_time(r);
    case 0x2F:  // get disk transfer area address
      return detail::dos_get_dta(r);
    case 0x30:  // get DOS version
      return detail::dos_version(r);
    case 0x36:  // get free disk space
      return detail::dos_free_space(r);
    case 0x39:  // make directory
      return detail::dos_make_dir(r);
    case 0x3A:  // remove directory
      return detail::dos_remove_dir(r);
    case 0x3B:  // change current directory
      return detail::dos_change_dir(r);
    case 0x3C:  // create or truncate file
      return create_file(r);
    case 0x3D:  // open existing file
      return open_file(r);
    case 0x3E:  // close file
      return close_file(r);
    case 0x3F:  // read from file or device
      return read_file(r);
    case 0x40:  // write to file or device
      return write_file(r);
    case 0x41:  // delete file
      return detail::dos_delete(r);
    case 0x42:  // move file pointer
      return seek_file(r);
    case 0x43:  // get or set file attributes
      return detail::dos_attributes(r);
    case 0x44:  // IOCTL: a handle's device information
      return ioctl(r);
    case 0x47:  // get current directory
      return detail::dos_current_dir(r);
    case 0x4C:  // end program with a status
      return end_program(r);
    case 0x4E:  // find first matching file
      return detail::dos_find_first(r);
    case 0x4F:  // find next matching file
      return detail::dos_find_next(r);
    case 0x56:  // rename file
      return detail::dos_rename(r);
    case 0x57:  // get or set a file's date and time
      return file_time(r);
    default:
      return fail(r, kInvalidFunction);
  }
}

}  // namespace

namespace detail {

void dos_owned(pcregs& r) {
  ensure_on();
  if (!enter_dos(uintptr_t(__builtin_frame_address(0)))) {
    return fail(r, kGeneralFailure);
  }
  dispatch(r);
  leave_dos();
}

}  // namespace detail

void dos(pcregs& r) {
  detail::owner_only();
  detail::dos_owned(r);
}

}  // namespace pcemu
