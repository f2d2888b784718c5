// dos.cpp - MS-DOS handle services (INT 21h) on host files.
//
// Functions 3Ch (create), 40h (write) and 3Eh (close) over a 20-entry
// handle table. Handles 0, 1 and 2 are the process's own descriptors 0, 1
// and 2 (closing them frees the DOS handle only); 3 (AUX) and 4 (PRN) are
// null devices. Every other handle owns a host descriptor, never 0, 1 or
// 2: a program started with one of those closed would otherwise write its
// standard output or error into the file.
//
// Names are host paths, relative to the current directory; DOS's
// backslashes become slashes. Names and buffers are read from the emulated
// memory at DS:DX, never from the host's.
//
// Bytes for regular files that DOS opened may be held back and written in
// large blocks (writebehind.h); everything else is written through at once.
// Held bytes reach the file before it is closed, cut, or created again, and
// at the end of the program.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

#include "internal.h"
#include "writebehind.h"

namespace pcemu {
namespace {

constexpr int kHandles = 20;
constexpr int kFirstFileHandle = 5;  // after the five standard devices

using namespace pc::doserr;

// Attribute bits that 3Ch refuses: a directory or a volume label cannot
// be created as a file.
constexpr uint16_t kAttrReadOnly = 0x01;
constexpr uint16_t kAttrVolume = 0x08;
constexpr uint16_t kAttrDirectory = 0x10;

enum class Kind : uint8_t { kFree, kHost, kNull };

struct Entry {
  Kind kind = Kind::kFree;
  int fd = -1;
  bool owned = false;  // the table opened fd and must close it
  // A file of our own that is a pipe or socket. What the process's own
  // descriptors are is asked at each write: the program may change them.
  bool sigpipe = false;
  bool regular = false;  // a regular file of our own: writes may be held
};

std::array<Entry, kHandles> table;

void succeed(pcregs& r, uint16_t ax) {
  r.ax = ax;
  r.carry = 0;
}

void fail(pcregs& r, uint16_t code) {
  r.ax = code;
  r.carry = 1;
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

// The ASCIIZ name at ds:offset, read no further than the end of the
// segment. False when the segment ends before a NUL.
bool read_name(uint16_t ds, uint16_t offset, std::string& name) {
  const uint8_t* mem = memory();
  name.clear();
  for (uint32_t off = offset; off <= 0xFFFF; ++off) {
    const uint8_t c = mem[linear(ds, uint16_t(off))];
    if (c == 0) return true;
    name.push_back(c == '\\' ? '/' : char(c));
  }
  return false;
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
    fd = open_retrying(path.c_str(), flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) break;
    if (errno != EEXIST) {
      *code = create_error(errno);
      return -1;
    }
    fd = open_retrying(path.c_str(), flags, 0);
    // A symbolic link to a file that does not exist yet: the file is
    // created through it, as the shell's > and open(O_CREAT) do.
    struct stat link;
    if (fd < 0 && errno == ENOENT && ::lstat(path.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      fd = open_retrying(path.c_str(), flags | O_CREAT, mode);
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
  if (!read_name(r.ds, r.dx, name) || name.empty()) {
    return fail(r, kPathNotFound);
  }
  if (attr & (kAttrDirectory | kAttrVolume)) return fail(r, kAccessDenied);
  const int h = lowest_free();
  if (h < 0) return fail(r, kTooManyOpenFiles);
  // Held bytes of a file that this create may cut land first.
  detail::behind::settle_all();
  uint16_t code = 0;
  const int fd = create_host(name, attr, &code);
  if (fd < 0) return fail(r, code);
  struct stat st;
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  table[h] =
      Entry{Kind::kHost, fd, true, detail::may_raise_sigpipe(fd), regular};
  if (regular) detail::behind::open(h, fd, name.c_str());
  succeed(r, uint16_t(h));
}

// For a descriptor that some other program left non-blocking.
bool wait_writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, -1);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// CX = 0: the file ends at the current position, cut or extended.
[[gnu::noinline]] void set_length(pcregs& r, uint16_t handle, const Entry& e) {
  const int fd = e.fd;
  if (e.regular && detail::behind::settle(handle, true) != 0) {
    return fail(r, kWriteFault);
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

[[gnu::noinline]] void write_file(pcregs& r) {
  Entry* e = open_entry(r.bx);
  if (e == nullptr) return fail(r, kInvalidHandle);
  const uint16_t count = r.cx;
  if (e->kind == Kind::kNull) return succeed(r, count);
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
  *e = Entry{};  // freed whatever the host says
  if (was.kind == Kind::kHost && was.owned && ::close(was.fd) != 0) {
    const int err = errno;
    const bool lost = err == EIO || err == ENOSPC || err == EDQUOT;
    return fail(r, lost || held_lost != 0 ? kWriteFault : kGeneralFailure);
  }
  if (held_lost != 0) return fail(r, kWriteFault);
  r.carry = 0;  // AX is not an answer of this function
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
}

}  // namespace detail

namespace {

void dispatch(pcregs& r) {
  switch (uint8_t(r.ax >> 8)) {
    case 0x3C:  // create or truncate file
      return create_file(r);
    case 0x3E:  // close file
      return close_file(r);
    case 0x40:  // write to file or device
      return write_file(r);
    default:
      return fail(r, kInvalidFunction);
  }
}

}  // namespace

void dos(pcregs& r) {
  detail::ensure_on();
  if (!detail::enter_dos()) return fail(r, kGeneralFailure);
  dispatch(r);
  detail::leave_dos();
}

}  // namespace pcemu
