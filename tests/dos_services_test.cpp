// The handle file services (creatfil, writefil, closefil) on the emulated
// DOS, against host files in a scratch directory, and the registers they
// hand to INT 21h.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pcemu.h"
#include "support/emulated_pc.h"
#include "support/tempdir.h"
#include "zul.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedCwd;
using testing_support::TempDir;

constexpr int16_t kPathNotFound = 3;
constexpr int16_t kTooManyOpenFiles = 4;
constexpr int16_t kAccessDenied = 5;
constexpr int16_t kInvalidHandle = 6;
constexpr int16_t kWriteFault = 0x1D;
constexpr int16_t kGeneralFailure = 0x1F;

int open_descriptors() {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// The host descriptor that has `file` open, or -1.
int descriptor_of(const fs::path& file) {
  const fs::path want = fs::canonical(file);
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) == want) {
      return std::stoi(e.path().filename().string());
    }
  }
  return -1;
}

bool has_write_bits(const fs::path& file) {
  struct stat st;
  return ::stat(file.c_str(), &st) == 0 && (st.st_mode & 0222) != 0;
}

// The PC's reset afterwards closes the test's host files before its
// directory goes.
class DosServices : public testing_support::EmulatedPc {
 protected:
  uint16_t create(const std::string& name, int16_t attr = 0) {
    uint16_t handle = 0xBEEF;
    EXPECT_EQ(creatfil(name.c_str(), attr, &handle), 0) << name;
    return handle;
  }

  uint16_t write(uint16_t handle, const std::string& bytes,
                 int16_t status = 0) {
    uint16_t actual = 0xBEEF;
    EXPECT_EQ(writefil(handle, uint16_t(bytes.size()), bytes.data(), &actual),
              status);
    return actual;
  }

  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(DosServices, WrittenBytesReachTheFileInOrder) {
  std::string first(300, '\0');
  for (size_t i = 0; i < first.size(); ++i) first[i] = char(i);
  const std::string second = "\r\n\x1A tail";

  const uint16_t h = create("out.dat");
  EXPECT_EQ(h, 5);
  EXPECT_EQ(write(h, first), first.size());
  EXPECT_EQ(write(h, second), second.size());
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("out.dat"), first + second);
}

TEST_F(DosServices, CreateEmptiesAnExistingFile) {
  dir_.write("old.dat", "previous contents");
  const uint16_t h = create("old.dat");
  EXPECT_EQ(dir_.read("old.dat"), "");
  EXPECT_EQ(write(h, "new"), 3);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("old.dat"), "new");
}

// As the shell's > and open(O_CREAT) do.
TEST_F(DosServices, CreateThroughALinkToNoFileCreatesItsTarget) {
  fs::create_directory(dir_ / "sub");
  fs::create_symlink("sub/target.dat", dir_ / "link.dat");
  const uint16_t h = create("link.dat");
  EXPECT_EQ(write(h, "via the link"), 12);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.dat"));
  EXPECT_EQ(dir_.read("sub/target.dat"), "via the link");
  // A link into a directory that does not exist still leads nowhere.
  fs::create_symlink("missing/target.dat", dir_ / "nowhere.dat");
  uint16_t handle = 0;
  EXPECT_EQ(creatfil("nowhere.dat", 0, &handle), kPathNotFound);
}

TEST_F(DosServices, BackslashesSeparateDirectories) {
  fs::create_directory(dir_ / "sub");
  const uint16_t h = create("sub\\inner.dat");
  EXPECT_EQ(write(h, "x"), 1);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("sub/inner.dat"), "x");
}

TEST_F(DosServices, CreateRefusesWhatDosRefuses) {
  fs::create_directory(dir_ / "sub");
  dir_.write("locked.dat", "keep me");
  fs::permissions(dir_ / "locked.dat", fs::perms::owner_read |
                                           fs::perms::group_read |
                                           fs::perms::others_read);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.dat").c_str(), 0666), 0);

  struct Case {
    const char* name;
    int16_t attr;
    int16_t code;
  } const cases[] = {
      {"missing/x.dat", 0, kPathNotFound},
      {"missing\\x.dat", 0, kPathNotFound},
      {"", 0, kPathNotFound},
      {"sub", 0, kAccessDenied},
      {"locked.dat", 0, kAccessDenied},
      {"dir.dat", 0x10, kAccessDenied},
      {"label.dat", 0x08, kAccessDenied},
      {"all.dat", -1, kAccessDenied},
      // A FIFO nobody reads fails at once rather than hanging.
      {"pipe.dat", 0, kGeneralFailure},
  };
  for (const Case& c : cases) {
    uint16_t handle = 0xBEEF;
    EXPECT_EQ(creatfil(c.name, c.attr, &handle), c.code) << c.name;
    EXPECT_EQ(handle, uint16_t(c.code)) << c.name;
  }
  EXPECT_FALSE(dir_.exists("dir.dat"));
  EXPECT_FALSE(dir_.exists("label.dat"));
  EXPECT_FALSE(dir_.exists("all.dat"));
  EXPECT_TRUE(fs::is_directory(dir_ / "sub"));
  EXPECT_EQ(dir_.read("locked.dat"), "keep me");
  // No refusal used up a handle.
  EXPECT_EQ(create("fine.dat"), 5);
}

TEST_F(DosServices, ReadOnlyAttributeStillGivesAWritableHandle) {
  const uint16_t h = create("ro.dat", 0x01);
  EXPECT_EQ(write(h, "abc"), 3);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("ro.dat"), "abc");
  EXPECT_FALSE(has_write_bits(dir_ / "ro.dat"));

  uint16_t again = 0;
  EXPECT_EQ(creatfil("ro.dat", 0, &again), kAccessDenied);
  EXPECT_EQ(dir_.read("ro.dat"), "abc");

  // Over an existing file the attribute applies too.
  dir_.write("was-rw.dat", "old");
  const uint16_t h2 = create("was-rw.dat", 0x01);
  EXPECT_EQ(write(h2, "new"), 3);
  EXPECT_EQ(closefil(h2), 0);
  EXPECT_EQ(dir_.read("was-rw.dat"), "new");
  EXPECT_FALSE(has_write_bits(dir_ / "was-rw.dat"));
}

TEST_F(DosServices, HiddenSystemAndArchiveAttributesMakeOrdinaryFiles) {
  for (const int16_t attr : {0x00, 0x02, 0x04, 0x20, 0x26}) {
    // Built by appending: GCC 12 warns falsely on "a" + std::string.
    const std::string name =
        std::string("a").append(std::to_string(attr)) + ".dat";
    const uint16_t h = create(name, attr);
    EXPECT_EQ(write(h, "z"), 1) << attr;
    EXPECT_EQ(closefil(h), 0) << attr;
    EXPECT_TRUE(has_write_bits(dir_ / name)) << attr;
    EXPECT_EQ(dir_.read(name), "z") << attr;
  }
}

TEST_F(DosServices, CountZeroEndsTheFileAtTheCurrentPosition) {
  struct Case {
    const char* label;
    uintmax_t host_size;  // the file as another program left it
    std::string expected;
  } const cases[] = {
      {"cut", 9, "hello"},
      {"extend", 2, std::string("he\0\0\0", 5)},
  };
  for (const Case& c : cases) {
    const uint16_t h = create("len.dat");
    EXPECT_EQ(write(h, "hello"), 5);
    // The handle's position stays at 5 whatever the file's length becomes.
    fs::resize_file(dir_ / "len.dat", c.host_size);
    uint16_t actual = 0xBEEF;
    EXPECT_EQ(writefil(h, 0, "ignored", &actual), 0) << c.label;
    EXPECT_EQ(actual, 0) << c.label;
    EXPECT_EQ(closefil(h), 0);
    EXPECT_EQ(dir_.read("len.dat"), c.expected) << c.label;
  }
}

TEST_F(DosServices, CountZeroOnADeviceJustSucceeds) {
  fs::create_symlink("/dev/null", dir_ / "null.dat");
  const uint16_t h = create("null.dat");
  for (const uint16_t handle : {h, uint16_t(3), uint16_t(4)}) {
    uint16_t actual = 0xBEEF;
    // No bytes to stage, so no buffer is needed either.
    EXPECT_EQ(writefil(handle, 0, nullptr, &actual), 0) << handle;
    EXPECT_EQ(actual, 0) << handle;
  }
}

TEST_F(DosServices, HandlesNotOpenAreRefused) {
  const uint16_t closed = create("closed.dat");
  ASSERT_EQ(closefil(closed), 0);

  for (const uint16_t handle : {uint16_t(7), uint16_t(19), uint16_t(20),
                                uint16_t(256), closed, uint16_t(0xFFFF)}) {
    uint16_t actual = 0xBEEF;
    EXPECT_EQ(writefil(handle, 3, "abc", &actual), kInvalidHandle) << handle;
    EXPECT_EQ(actual, uint16_t(kInvalidHandle)) << handle;
    EXPECT_EQ(closefil(handle), kInvalidHandle) << handle;
  }
  EXPECT_EQ(dir_.read("closed.dat"), "");
}

TEST_F(DosServices, AuxAndPrnDiscardWrites) {
  for (const uint16_t handle : {uint16_t(3), uint16_t(4)}) {
    EXPECT_EQ(write(handle, "to the void"), 11) << handle;
    EXPECT_EQ(closefil(handle), 0) << handle;
    EXPECT_EQ(closefil(handle), kInvalidHandle) << handle;
  }
  // The freed standard handles are the lowest free ones now.
  EXPECT_EQ(create("a.dat"), 3);
  EXPECT_EQ(create("b.dat"), 4);
  EXPECT_EQ(create("c.dat"), 5);
}

TEST_F(DosServices, ClosingStandardHandlesLeavesTheHostDescriptors) {
  for (const uint16_t handle : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
    const bool host_open = ::fcntl(handle, F_GETFD) != -1;
    EXPECT_EQ(closefil(handle), 0) << handle;
    EXPECT_EQ(::fcntl(handle, F_GETFD) != -1, host_open) << handle;
  }
  EXPECT_EQ(create("zero.dat"), 0);
  pcemu::reset();
  pcemu::set_console(-1);
  EXPECT_EQ(create("five.dat"), 5);
}

TEST_F(DosServices, FifteenFilesFillTheHandleTable) {
  for (uint16_t expected = 5; expected < 20; ++expected) {
    EXPECT_EQ(create(std::string("f").append(std::to_string(expected))),
              expected);
  }
  uint16_t handle = 0;
  EXPECT_EQ(creatfil("one-too-many", 0, &handle), kTooManyOpenFiles);
  EXPECT_EQ(handle, uint16_t(kTooManyOpenFiles));
  EXPECT_FALSE(dir_.exists("one-too-many"));

  EXPECT_EQ(closefil(12), 0);
  EXPECT_EQ(closefil(9), 0);
  EXPECT_EQ(create("reuse"), 9);
  EXPECT_EQ(create("reuse2"), 12);
}

TEST_F(DosServices, HostDescriptorsAreClosedOnExecAndByReset) {
  const int before = open_descriptors();
  create("a.dat");
  create("b.dat");
  create("c.dat");
  EXPECT_EQ(open_descriptors(), before + 3);

  const int fd = descriptor_of(dir_ / "b.dat");
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);

  pcemu::reset();
  pcemu::set_console(-1);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(create("d.dat"), 5);
}

TEST_F(DosServices, ClosedHandlesGiveTheirDescriptorsBack) {
  const int before = open_descriptors();
  for (int round = 0; round < 40; ++round) {
    const uint16_t h = create("again.dat");
    ASSERT_EQ(closefil(h), 0);
  }
  // Refused creates keep nothing open either.
  fs::create_directory(dir_ / "sub");
  dir_.write("locked.dat", "");
  fs::permissions(dir_ / "locked.dat", fs::perms::owner_read);
  uint16_t h = 0;
  EXPECT_EQ(creatfil("sub", 0, &h), kAccessDenied);
  EXPECT_EQ(creatfil("locked.dat", 0, &h), kAccessDenied);
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(DosServices, FullDiskIsAShortWriteNotAnError) {
  fs::create_symlink("/dev/full", dir_ / "cmds.dat");
  const uint16_t h = create("cmds.dat");
  const std::string record(258, 'r');
  EXPECT_EQ(write(h, record), 0);
  EXPECT_EQ(closefil(h), 0);
}

TEST_F(DosServices, WriteStopsShortAtTheFileSizeLimit) {
  const uint16_t h = create("limited.dat");
  const std::string record(258, 'r');

  // The limit stands in for a disk that fills up part way through a write.
  // Nothing may be reported while it holds: the test's own output could be
  // a file too.
  struct sigaction ignore = {};
  struct sigaction old_action = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 100;
  const bool limited = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  uint16_t first = 0xBEEF, second = 0xBEEF;
  const int16_t first_status =
      writefil(h, uint16_t(record.size()), record.data(), &first);
  const int16_t second_status =
      writefil(h, uint16_t(record.size()), record.data(), &second);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::sigaction(SIGXFSZ, &old_action, nullptr);

  ASSERT_TRUE(limited);
  EXPECT_EQ(first_status, 0);
  EXPECT_EQ(first, 100);
  EXPECT_EQ(second_status, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("limited.dat"), record.substr(0, 100));
}

// Runs body with host descriptor `target` replaced by `fd`.
template <typename Body>
void with_descriptor(int target, int fd, Body body) {
  const int saved = ::dup(target);
  ::dup2(fd, target);
  body();
  if (saved >= 0) {
    ::dup2(saved, target);
    ::close(saved);
  } else {
    ::close(target);
  }
}

TEST_F(DosServices, HostWriteFailuresMapToDosCodes) {
  dir_.write("input.txt", "");
  const int read_only = ::open((dir_ / "input.txt").c_str(), O_RDONLY);
  ASSERT_GE(read_only, 0);
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // nobody will read

  struct Case {
    const char* label;
    int fd;
    int16_t code;
  } const cases[] = {
      {"descriptor open for reading", read_only, kAccessDenied},
      // Must not end the program with SIGPIPE either.
      {"pipe without a reader", pipe_fds[1], kWriteFault},
  };
  for (const Case& c : cases) {
    uint16_t actual = 0xBEEF;
    int16_t status = -1;
    with_descriptor(2, c.fd, [&] { status = writefil(2, 3, "abc", &actual); });
    EXPECT_EQ(status, c.code) << c.label;
    EXPECT_EQ(actual, uint16_t(c.code)) << c.label;
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
  ::close(read_only);
  ::close(pipe_fds[1]);
}

TEST_F(DosServices, NameWithoutNulInItsSegmentIsRefused) {
  const std::string name(0x10000, 'a');
  uint16_t handle = 0;
  EXPECT_EQ(creatfil(name.c_str(), 0, &handle), kPathNotFound);
  EXPECT_EQ(handle, uint16_t(kPathNotFound));
}

// ---- The built-in INT 21h, register by register -----------------------

pcregs regs(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t ds, uint16_t dx) {
  pcregs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.ds = ds;
  r.si = 0x5151;
  r.di = 0xD1D1;
  r.es = 0xE5E5;
  return r;
}

void poke_string(uint32_t addr, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    pcemu::pokeb(uint32_t(addr + i), uint8_t(s[i]));
}

TEST_F(DosServices, NameStopsAtTheEndOfItsSegment) {
  // "name" fills the segment's last bytes; the NUL after it lies in the
  // next segment and does not count.
  poke_string(pcemu::linear(0x2000, 0xFFFC), std::string("name\0", 5));
  pcregs r = regs(0x3C00, 0, 0, 0x2000, 0xFFFC);
  pcemu::dos(r);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, kPathNotFound);
  EXPECT_FALSE(dir_.exists("name"));
}

TEST_F(DosServices, AddressesWrapAtTheEndOfMemory) {
  // FFFF:0020 is linear 10010h, which wraps to 00010h.
  poke_string(0x00010, std::string("wrap.dat\0", 9));
  pcregs r = regs(0x3C00, 0, 0, 0xFFFF, 0x0020);
  pcemu::dos(r);
  ASSERT_EQ(r.carry, 0);
  const uint16_t h = r.ax;

  // F000:FFE0 is FFFE0h: 32 bytes up to the end of memory, then 32 from 0.
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(char('A' + i % 26));
  poke_string(0xFFFE0, bytes.substr(0, 32));
  poke_string(0x00000, bytes.substr(32));
  r = regs(0x4000, h, 64, 0xF000, 0xFFE0);
  pcemu::dos(r);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(r.ax, 64);
  r = regs(0x3E00, h, 0, 0, 0);
  pcemu::dos(r);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(dir_.read("wrap.dat"), bytes);
}

TEST_F(DosServices, OnlyAxAndCarryChange) {
  poke_string(pcemu::linear(0x3000, 0x100), std::string("regs.dat\0", 9));
  struct Case {
    const char* label;
    pcregs in;
    uint16_t ax;
    uint16_t carry;
  } const cases[] = {
      {"create", regs(0x3C00, 0x1234, 0, 0x3000, 0x100), 5, 0},
      {"write", regs(0x4000, 5, 2, 0x3000, 0x100), 2, 0},
      {"write to 6", regs(0x40FF, 6, 2, 0x3000, 0x100), 6, 1},
      {"close", regs(0x3E00, 5, 0x7777, 0x3000, 0x100), 0x3E00, 0},
      {"close again", regs(0x3E00, 5, 0x7777, 0x3000, 0x100), 6, 1},
      {"function 00h", regs(0x0000, 1, 2, 3, 4), 1, 1},
      {"function 45h", regs(0x4500, 1, 2, 3, 4), 1, 1},
      {"function FFh", regs(0xFFFF, 1, 2, 3, 4), 1, 1},
  };
  for (const Case& c : cases) {
    pcregs r = c.in;
    r.carry = 1 - c.carry;  // the service sets or clears it either way
    pcemu::dos(r);
    EXPECT_EQ(r.ax, c.ax) << c.label;
    EXPECT_EQ(r.carry, c.carry) << c.label;
    pcregs rest = r;
    rest.ax = c.in.ax;
    rest.carry = c.in.carry;
    EXPECT_EQ(std::memcmp(&rest, &c.in, sizeof rest), 0) << c.label;
  }
  EXPECT_EQ(dir_.read("regs.dat"), "re");
}

// ---- What the library hands to INT 21h --------------------------------

// Records every INT 21h the library issues, with the bytes at DS:DX as the
// service found them, and answers as `answer` says.
class Recorder {
 public:
  struct Call {
    pcregs regs;
    std::string at_dsdx;
  };
  explicit Recorder(std::function<void(pcregs&)> answer)
      : answer_(std::move(answer)) {
    pcemu::hook(0x21, [this](pcregs& r) {
      Call c{r, {}};
      const uint32_t base = pcemu::linear(r.ds, r.dx);
      const uint8_t function = uint8_t(r.ax >> 8);
      if (function == 0x40) {  // the CX bytes to write
        for (uint32_t i = 0; i < r.cx; ++i) {
          c.at_dsdx.push_back(char(pcemu::peekb(base + i)));
        }
      } else if (function == 0x3C) {  // the name, up to its NUL
        for (uint8_t b; (b = pcemu::peekb(base + c.at_dsdx.size())) != 0;) {
          c.at_dsdx.push_back(char(b));
        }
      }
      calls.push_back(c);
      answer_(r);
    });
  }
  ~Recorder() { pcemu::unhook(0x21); }
  std::vector<Call> calls;

 private:
  std::function<void(pcregs&)> answer_;
};

TEST_F(DosServices, CreateHandsOverAttributeAndName) {
  Recorder rec(pcemu::dos);
  for (const int16_t attr :
       {int16_t(0), int16_t(1), int16_t(0x20), int16_t(-1), int16_t(0x1234)}) {
    uint16_t handle = 0;
    creatfil("hooked.dat", attr, &handle);
    ASSERT_FALSE(rec.calls.empty());
    const pcregs& r = rec.calls.back().regs;
    EXPECT_EQ(r.ax >> 8, 0x3C) << attr;
    EXPECT_EQ(r.cx, uint16_t(attr)) << attr;
    EXPECT_EQ(r.ds, pc_dataseg()) << attr;
    EXPECT_EQ(rec.calls.back().at_dsdx, "hooked.dat") << attr;
    if (attr == -1) {
      EXPECT_EQ(handle, uint16_t(kAccessDenied));
    }
  }
}

TEST_F(DosServices, HandlesAndCountsReachTheServiceUnchanged) {
  // Succeeds with AX = CX, as a write of everything would.
  Recorder rec([](pcregs& r) {
    r.ax = r.cx;
    r.carry = 0;
  });
  for (const uint16_t v :
       {uint16_t(0), uint16_t(255), uint16_t(256), uint16_t(0xFFFF)}) {
    std::string buf(v, '\0');
    for (size_t i = 0; i < buf.size(); ++i) buf[i] = char(i * 7 + 3);
    uint16_t actual = 0xBEEF;
    EXPECT_EQ(writefil(v, v, buf.data(), &actual), 0) << v;
    EXPECT_EQ(actual, v);
    ASSERT_EQ(rec.calls.size(), 1u);
    const pcregs& w = rec.calls[0].regs;
    EXPECT_EQ(w.ax >> 8, 0x40) << v;
    EXPECT_EQ(w.bx, v) << v;
    EXPECT_EQ(w.cx, v) << v;
    EXPECT_EQ(w.ds, pc_dataseg()) << v;
    EXPECT_TRUE(rec.calls[0].at_dsdx == buf) << v;

    EXPECT_EQ(closefil(v), 0) << v;
    ASSERT_EQ(rec.calls.size(), 2u);
    EXPECT_EQ(rec.calls[1].regs.ax >> 8, 0x3E) << v;
    EXPECT_EQ(rec.calls[1].regs.bx, v) << v;
    rec.calls.clear();
  }
}

TEST_F(DosServices, FailureCodesReachStatusAndWord) {
  struct Case {
    uint16_t carry, ax;
    int16_t status;
  } const cases[] = {
      {1, 0x0005, 5},      {1, 0x001D, 0x1D}, {1, 0x0100, 0x100},
      {1, 0x8000, -32768}, {1, 0xFFFF, -1},   {1, 0x0000, 99},
      {0, 0x1234, 0},      {0, 0x0000, 0},
  };
  for (const Case& c : cases) {
    Recorder rec([&c](pcregs& r) {
      r.ax = c.ax;
      r.carry = c.carry;
    });
    uint16_t handle = 0xBEEF, actual = 0xBEEF;
    EXPECT_EQ(creatfil("x.dat", 0, &handle), c.status) << c.ax;
    EXPECT_EQ(handle, c.ax) << c.ax;
    EXPECT_EQ(writefil(5, 1, "x", &actual), c.status) << c.ax;
    EXPECT_EQ(actual, c.ax) << c.ax;
    EXPECT_EQ(closefil(5), c.status) << c.ax;
  }
}

// ---- Bytes held back ---------------------------------------------------

// A file's first 4 KiB go through as they come; the emulated DOS holds
// back only what follows them.
const std::string kLeadIn(4096, 'L');

// n records of 258 bytes, each telling its number.
std::string records(int n) {
  std::string all;
  for (int i = 0; i < n; ++i) {
    std::string rec(258, char('a' + i % 26));
    std::memcpy(rec.data(), &i, sizeof i);
    all += rec;
  }
  return all;
}

// Where got departs from want: "" when they are equal, else the offset of
// the first differing byte and both sizes.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  const auto at =
      std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first -
      got.begin();
  return "first difference at byte " + std::to_string(at) + " of " +
         std::to_string(got.size()) + " (expected " +
         std::to_string(want.size()) + " bytes)";
}

// Sets the file size limit for its lifetime, with SIGXFSZ ignored, as a
// disk that is full beyond `bytes`.
class SizeLimit {
 public:
  explicit SizeLimit(rlim_t bytes) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &old_action_);
    ::getrlimit(RLIMIT_FSIZE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = bytes;
    ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~SizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_limit_);
    ::sigaction(SIGXFSZ, &old_action_, nullptr);
  }
  bool ok() const { return ok_; }

 private:
  struct sigaction old_action_ = {};
  rlimit old_limit_{};
  bool ok_ = false;
};

TEST_F(DosServices, ManyWritesLandWholeAndInOrder) {
  // Several blocks' worth, in writes of the tool's size and of odd sizes.
  const std::string all = records(9000) + "odd\x1A" + std::string(60000, 'z');
  const uint16_t h = create("many.dat");
  for (std::size_t at = 0; at < 9000 * 258; at += 258) {
    ASSERT_EQ(write(h, all.substr(at, 258)), 258) << at;
  }
  EXPECT_EQ(write(h, all.substr(9000 * 258, 4)), 4);
  EXPECT_EQ(write(h, all.substr(9000 * 258 + 4)), 60000);
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(difference(dir_.read("many.dat"), all), "");
  // Disk space reserved ahead of the bytes is given back at the close.
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "many.dat").c_str(), &st), 0);
  EXPECT_LE(uintmax_t(st.st_blocks) * 512, all.size() + 256 * 1024);
}

// Two files written in turn, each write of its own odd size: the held
// block changes hands at every write, and blocks end wherever the files
// have got to.
TEST_F(DosServices, WritesToTwoFilesInTurnLandWholeAndInOrder) {
  const std::string one = records(5000),
                    two = std::string(900000, 'q') + records(3);
  const uint16_t a = create("one.dat"), b = create("two.dat");
  std::size_t at_one = 0, at_two = 0;
  for (std::size_t n = 1; at_one < one.size() || at_two < two.size(); ++n) {
    const std::size_t k_one = std::min(one.size() - at_one, 258 + n % 7);
    const std::size_t k_two = std::min(two.size() - at_two, 2000 + n % 1000);
    ASSERT_EQ(write(a, one.substr(at_one, k_one)), k_one) << at_one;
    ASSERT_EQ(write(b, two.substr(at_two, k_two)), k_two) << at_two;
    at_one += k_one;
    at_two += k_two;
  }
  EXPECT_EQ(closefil(a), 0);
  EXPECT_EQ(closefil(b), 0);
  EXPECT_EQ(difference(dir_.read("one.dat"), one), "");
  EXPECT_EQ(difference(dir_.read("two.dat"), two), "");
}

TEST_F(DosServices, HeldWritesStillStopShortAtTheFileSizeLimit) {
  const std::string all = records(4);
  const uint16_t h = create("limited.dat");
  EXPECT_EQ(write(h, kLeadIn), kLeadIn.size());
  uint16_t got[4] = {};
  int16_t status[4] = {};
  {
    SizeLimit limit(kLeadIn.size() + 600);
    ASSERT_TRUE(limit.ok());
    for (int i = 0; i < 4; ++i) {
      status[i] = writefil(h, 258, all.data() + 258 * i, &got[i]);
    }
  }
  // The disk is full within the third record: a short write, carry clear.
  const uint16_t want[4] = {258, 258, 84, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(status[i], 0) << "write " << i;
    EXPECT_EQ(got[i], want[i]) << "write " << i;
  }
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(dir_.read("limited.dat"), kLeadIn + all.substr(0, 600));
}

// The limit drops below bytes already held: the host refuses them when
// they are written out, which the cut (CX = 0) that writes them reports,
// and every later write and the close with it.
TEST_F(DosServices, LostHeldBytesFailTheNextWritesAndTheClose) {
  const std::string all = records(3);
  const uint16_t h = create("lost.dat");
  EXPECT_EQ(write(h, kLeadIn), kLeadIn.size());
  EXPECT_EQ(write(h, all.substr(0, 258)), 258);    // held back
  EXPECT_EQ(write(h, all.substr(258, 258)), 258);  // held back
  int16_t cut = 0, later = 0;
  uint16_t cut_ax = 0, later_ax = 0;
  {
    SizeLimit limit(kLeadIn.size() + 358);
    ASSERT_TRUE(limit.ok());
    cut = writefil(h, 0, nullptr, &cut_ax);
    later = writefil(h, 258, all.data() + 516, &later_ax);
  }
  EXPECT_EQ(cut, kWriteFault);
  EXPECT_EQ(cut_ax, uint16_t(kWriteFault));
  EXPECT_EQ(later, kWriteFault);
  EXPECT_EQ(later_ax, uint16_t(kWriteFault));
  EXPECT_EQ(closefil(h), kWriteFault);
  // What landed is a prefix of what was written, with no gap.
  EXPECT_EQ(dir_.read("lost.dat"), kLeadIn + all.substr(0, 358));
}

// Blocks that the writer has on its way when the host starts refusing
// them: the loss shows at a later write, and nothing after it lands.
TEST_F(DosServices, LostBlockOnItsWayFailsALaterWrite) {
  constexpr int kRecords = 20000;
  const std::string all = kLeadIn + records(kRecords);
  const uint16_t h = create("lost.dat");
  EXPECT_EQ(write(h, kLeadIn), kLeadIn.size());
  EXPECT_EQ(write(h, all.substr(kLeadIn.size(), 258)), 258);
  int failed_at = -1;
  int16_t status = 0;
  {
    SizeLimit limit(kLeadIn.size() + 1000);
    ASSERT_TRUE(limit.ok());
    for (int i = 1; i < kRecords && failed_at < 0; ++i) {
      uint16_t actual = 0;
      status = writefil(h, 258, all.data() + kLeadIn.size() + 258 * i, &actual);
      if (status != 0) failed_at = i;
    }
  }
  ASSERT_GE(failed_at, 0) << "no write reported the lost block";
  EXPECT_EQ(status, kWriteFault);
  EXPECT_EQ(closefil(h), kWriteFault);
  const std::string landed = dir_.read("lost.dat");
  EXPECT_LE(landed.size(), kLeadIn.size() + 1000);
  EXPECT_EQ(difference(landed, all.substr(0, landed.size())), "");
}

// Runs body in a child process that then ends by exit(), and returns
// how it ended (waitpid's status).
template <typename Body>
int in_child(Body body) {
  ::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    std::exit(0);
  }
  int wstatus = -1;
  if (child < 0 || ::waitpid(child, &wstatus, 0) != child) return -1;
  return wstatus;
}

// DOS closes a program's files when it ends; so the emulated DOS writes
// out what it holds when the program exits without a close.
TEST_F(DosServices, ProgramEndingWithoutACloseLosesNoByte) {
  const std::string all = records(5000);
  const int wstatus = in_child([&] {
    uint16_t h = 0, actual = 0;
    if (creatfil("unclosed.dat", 0, &h) != 0) ::_exit(2);
    for (int i = 0; i < 5000; ++i) {
      if (writefil(h, 258, all.data() + 258 * i, &actual) != 0) ::_exit(3);
    }
  });
  ASSERT_TRUE(WIFEXITED(wstatus)) << wstatus;
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(difference(dir_.read("unclosed.dat"), all), "");
}

// Bytes that a late exit handler of the program writes, after the emulated
// DOS has written out what it held, still reach the file.
uint16_t late_handle = 0;
std::string late_bytes;
void write_late() {
  uint16_t actual = 0;
  writefil(late_handle, uint16_t(late_bytes.size()), late_bytes.data(),
           &actual);
}

TEST_F(DosServices, WritesOfALateExitHandlerStillLand) {
  late_bytes = std::string(1000, 'x');
  const std::string all = records(60) + late_bytes;
  const int wstatus = in_child([&] {
    // Registered before the first held write, so it runs after the
    // emulated DOS's own exit handler.
    std::atexit(write_late);
    if (creatfil("late.dat", 0, &late_handle) != 0) ::_exit(2);
    uint16_t actual = 0;
    for (int i = 0; i < 60; ++i) {
      if (writefil(late_handle, 258, all.data() + 258 * i, &actual) != 0) {
        ::_exit(3);
      }
    }
  });
  ASSERT_TRUE(WIFEXITED(wstatus)) << wstatus;
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(difference(dir_.read("late.dat"), all), "");
}

// A child that ends while its parent is writing a file leaves the
// parent's file, and the room reserved in it, alone.
TEST_F(DosServices, AForkedChildLeavesTheParentsFileAlone) {
  const std::string all = records(3000);
  const std::string path = (dir_ / "parent.dat").string();
  const uint16_t h = create("parent.dat");
  EXPECT_EQ(write(h, kLeadIn), kLeadIn.size());
  // Enough held that room well beyond the file's end is reserved.
  for (std::size_t at = 0; at < 2000 * 258; at += 258) {
    ASSERT_EQ(write(h, all.substr(at, 258)), 258) << at;
  }
  // A fork writes out what the parent holds: a first child that ends at
  // once, running no exit handler, brings the file to where it stands.
  ASSERT_EQ(in_child([] { ::_exit(0); }), 0);
  struct stat before, after;
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  EXPECT_GT(uintmax_t(before.st_blocks) * 512, uintmax_t(before.st_size))
      << "no room reserved beyond the end: the test shows nothing";
  ASSERT_EQ(in_child([] {}), 0);
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_blocks, before.st_blocks)
      << "the child gave back room the parent had reserved";
  for (std::size_t at = 2000 * 258; at < all.size(); at += 258) {
    ASSERT_EQ(write(h, all.substr(at, 258)), 258) << at;
  }
  EXPECT_EQ(closefil(h), 0);
  EXPECT_EQ(difference(dir_.read("parent.dat"), kLeadIn + all), "");
}

// A file-size limit is a full disk for any program on the library, not a
// death by SIGXFSZ, whether or not the program ignores that signal.
TEST_F(DosServices, AFileSizeLimitNeverKillsTheProgram) {
  const std::string all = records(2);
  const int wstatus = in_child([&] {
    ::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 100;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    uint16_t h = 0, first = 0, second = 0;
    if (creatfil("limited.dat", 0, &h) != 0) ::_exit(3);
    if (writefil(h, 258, all.data(), &first) != 0 || first != 100) ::_exit(4);
    if (writefil(h, 258, all.data() + 258, &second) != 0 || second != 0) {
      ::_exit(5);
    }
    if (closefil(h) != 0) ::_exit(6);
  });
  ASSERT_TRUE(WIFEXITED(wstatus))
      << "ended by signal " << (WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_EQ(dir_.read("limited.dat"), all.substr(0, 100));
}

// A program may start with its standard streams closed. The files it
// creates then still get descriptors above 0, 1 and 2, so that nothing it
// writes to standard output or error lands in one of them.
TEST_F(DosServices, FilesNeverTakeTheStandardDescriptors) {
  const char* const names[] = {"a.dat", "b.dat", "c.dat"};
  int saved[3];
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) ::close(fd);
  int16_t status[3];
  uint16_t handle[3];
  int taken[3];
  for (int i = 0; i < 3; ++i) {
    status[i] = creatfil(names[i], 0, &handle[i]);
    taken[i] = descriptor_of(dir_ / names[i]);
  }
  for (int fd = 0; fd < 3; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(status[i], 0) << names[i];
    EXPECT_GT(taken[i], 2) << names[i];
    EXPECT_EQ(write(handle[i], names[i]), 5);
    EXPECT_EQ(closefil(handle[i]), 0);
    EXPECT_EQ(dir_.read(names[i]), names[i]);
  }
}

}  // namespace
