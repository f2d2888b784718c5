// dos_paths.cpp - the MS-DOS services on names, folders and the clock.
//
// Drive C: is the host's file system: C:\ its root, the current
// directory the process's own. Names are taken as the create service takes
// them (relative to the current directory, backslash as separator); a
// component that does not exist as spelt is found regardless of case.
//
// Find first and find next (4Eh, 4Fh) list a folder's host names that are
// 8.3 names already, upper-cased; other host names are not listed. The
// names a search found are kept in one of a few slots, which the 21 bytes
// of the search's own in the DTA name, so that a program may keep several
// searches going, each in a DTA of its own.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "arith.h"
#include "internal.h"

namespace pcemu::detail {
namespace {

using namespace pc::doserr;
namespace attr = pc::dosattr;
namespace dta = pc::dta;

constexpr uint8_t kDriveC = 3;     // A: is 1, as 36h and 47h count drives
constexpr size_t kDirBuffer = 64;  // 47h: the path and its NUL

uint16_t dta_seg = kDataSeg;
uint16_t dta_off = dta::kDefault;

// ---- Names --------------------------------------------------------------

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in folder dir (empty: the current one) that is comp regardless
// of case, or an empty string.
std::string name_in(const std::string& dir, const std::string& comp) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return {};
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, comp.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

// path with each component spelt as the host spells it; from the first
// that is not there at all, the rest as given.
std::string match_case(const std::string& path) {
  if (path.empty() || exists(path) || errno != ENOENT) return path;
  std::string out;
  size_t i = 0;
  if (path[0] == '/') {
    out = "/";
    i = 1;
  }
  bool lost = false;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string comp = path.substr(i, j - i);
    if (!lost && !comp.empty() && comp != "." && comp != ".." &&
        !exists(out + comp)) {
      const std::string found = name_in(out, comp);
      if (found.empty()) {
        lost = true;
      } else {
        comp = found;
      }
    }
    out += comp;
    if (j < path.size()) out += '/';
    i = j + 1;
  }
  return out;
}

// The 8.3 form of a host name, upper-cased, or false where it has none:
// one to eight characters, then optionally a dot and one to three more,
// none of them outside those DOS allows in a name.
bool short_name(const char* host, char out[dta::kNameSize]) {
  static constexpr const char* kOther = "!#$%&'()-@^_`{}~";
  size_t base = 0, ext = 0, n = 0;
  bool dot = false;
  for (const char* p = host; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '.') {
      if (dot || base == 0) return false;
      dot = true;
    } else if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
               (c >= 'a' && c <= 'z') || std::strchr(kOther, c) != nullptr) {
      if (++(dot ? ext : base) > (dot ? 3u : 8u)) return false;
    } else {
      return false;
    }
    out[n++] = char(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  if (base == 0 || (dot && ext == 0)) return false;
  out[n] = '\0';
  return true;
}

// A name as the 11 characters of a directory entry (blank-padded name and
// extension), wildcards kept: '*' fills the rest of its part with '?'.
void fcb_form(const std::string& name, char out[11]) {
  std::memset(out, ' ', 11);
  if (name == "." || name == "..") {
    std::memcpy(out, name.data(), name.size());
    return;
  }
  size_t i = 0;
  for (int part = 0; part < 2; ++part) {
    const int first = part == 0 ? 0 : 8, width = part == 0 ? 8 : 3;
    int k = 0;
    for (; i < name.size() && name[i] != '.'; ++i) {
      char c = name[i];
      if (c == '*') {
        while (k < width) out[first + k++] = '?';
        continue;
      }
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      if (k < width) out[first + k++] = c;
    }
    if (i < name.size()) ++i;  // the dot
  }
}

bool fcb_match(const char pattern[11], const char name[11]) {
  for (int i = 0; i < 11; ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

// The host folder of a path ("" for the current one) and its last part.
void split(const std::string& path, std::string& dir, std::string& last) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    dir.clear();
    last = path;
  } else {
    dir = path.substr(0, slash + 1);
    last = path.substr(slash + 1);
  }
}

uint8_t attributes_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return attr::kDirectory;
  return uint8_t(attr::kArchive |
                 ((st.st_mode & 0222) == 0 ? attr::kReadOnly : 0));
}

void put_word(uint32_t addr, uint16_t v) {
  pokeb(addr, uint8_t(v));
  pokeb((addr + 1) & (kMemorySize - 1), uint8_t(v >> 8));
}

uint16_t get_word(uint32_t addr) {
  return uint16_t(peekb(addr) | peekb((addr + 1) & (kMemorySize - 1)) << 8);
}

// ---- Searches -------------------------------------------------------------

// What a find first found: the host names that match, each with its 8.3
// name. The DTA keeps the slot, its tag (a slot used again is another
// search) and the next index.
struct Search {
  uint32_t tag = 0;
  std::string dir;
  uint8_t mask = 0;
  std::vector<std::pair<std::string, std::string>> names;  // host, 8.3
};
constexpr int kSearches = 8;
std::array<Search, kSearches> searches;
uint32_t next_tag = 0;
int next_slot = 0;

// The search's own bytes of the DTA.
constexpr uint16_t kDtaDrive = 0x00;    // byte: the drive, A: is 1
constexpr uint16_t kDtaPattern = 0x01;  // 11 bytes: the name looked for
constexpr uint16_t kDtaMask = 0x0C;     // byte: the attributes looked for
constexpr uint16_t kDtaIndex = 0x0D;    // word: the next name to give
constexpr uint16_t kDtaSlot = 0x0F;     // byte
constexpr uint16_t kDtaTag = 0x10;      // 4 bytes

uint32_t dta_at(uint16_t off) {
  return linear(dta_seg, uint16_t(dta_off + off));
}

// Hidden, system and folder entries are found only where the mask asks
// for them; read-only and archive ones always.
bool wanted(uint8_t found, uint8_t mask) {
  constexpr uint8_t kSpecial = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (found & kSpecial & ~mask) == 0;
}

// Gives the search's next name that still exists and is wanted into the
// DTA, from its index on.
void give_next(pcregs& r, const Search& s, uint16_t index) {
  while (index < s.names.size()) {
    const auto& [host, name] = s.names[index++];
    struct stat st;
    if (::stat((s.dir + host).c_str(), &st) != 0) continue;
    const uint8_t a = attributes_of(st);
    if (!wanted(a, s.mask)) continue;
    put_word(dta_at(kDtaIndex), index);
    uint16_t time = 0, date = 0;
    dos_stamp(st.st_mtime, &time, &date);
    pokeb(dta_at(dta::kAttribute), a);
    put_word(dta_at(dta::kTime), time);
    put_word(dta_at(dta::kDate), date);
    const uint32_t size =
        S_ISDIR(st.st_mode) ? 0 : detail::dos_count(st.st_size);
    put_word(dta_at(dta::kSize), uint16_t(size));
    put_word(dta_at(dta::kSize + 2), uint16_t(size >> 16));
    for (uint16_t k = 0; k < dta::kNameSize; ++k) {
      pokeb(dta_at(uint16_t(dta::kName + k)),
            k < name.size() ? uint8_t(name[k]) : 0);
    }
    return dos_succeed(r, 0);
  }
  put_word(dta_at(kDtaIndex), index);
  dos_fail(r, kNoMoreFiles);
}

// ---- The clock ------------------------------------------------------------

tm local_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm t{};
  localtime_r(&now.tv_sec, &t);
  return t;
}

}  // namespace

// ---- What dos.cpp shares --------------------------------------------------

bool dos_path(uint16_t seg, uint16_t off, std::string& host, uint16_t* code) {
  const uint8_t* mem = memory();
  host.clear();
  *code = kPathNotFound;
  bool ended = false;
  for (uint32_t o = off; o <= 0xFFFF; ++o) {
    const uint8_t c = mem[linear(seg, uint16_t(o))];
    if (c == 0) {
      ended = true;
      break;
    }
    host.push_back(c == '\\' ? '/' : char(c));
  }
  if (!ended) return false;
  if (host.size() >= 2 && host[1] == ':') {
    if ((host[0] | 0x20) != 'c') return false;
    host.erase(0, 2);
  }
  if (host.empty()) return false;
  host = match_case(host);
  return true;
}

uint16_t dos_path_error(int err, const std::string& host) {
  switch (err) {
    case ENOENT: {
      std::string dir, last;
      split(host, dir, last);
      struct stat st;
      const bool folder =
          dir.empty() || (::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
      return folder ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
    case EILSEQ:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EXDEV:
      return kNotSameDevice;
    case ENOMEM:
      return kInsufficientMemory;
    case EIO:
      return kGeneralFailure;
    default:  // EACCES, EPERM, EROFS, EEXIST, ENOTEMPTY, EBUSY, EISDIR...
      return kAccessDenied;
  }
}

void dos_stamp(time_t t, uint16_t* time, uint16_t* date) {
  tm lt{};
  if (localtime_r(&t, &lt) == nullptr || lt.tm_year < 80) {
    *time = 0;
    *date = 1 << 5 | 1;  // 1 January 1980
    return;
  }
  if (lt.tm_year > 207) {
    *time = 23 << 11 | 59 << 5 | 29;
    *date = uint16_t(127 << 9 | 12 << 5 | 31);  // 31 December 2107
    return;
  }
  *time = uint16_t(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
  *date = uint16_t((lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);
}

time_t host_time(uint16_t time, uint16_t date) {
  tm lt{};
  lt.tm_year = (date >> 9) + 80;
  lt.tm_mon = ((date >> 5) & 0x0F) - 1;
  lt.tm_mday = date & 0x1F;
  lt.tm_hour = time >> 11;
  lt.tm_min = (time >> 5) & 0x3F;
  lt.tm_sec = (time & 0x1F) * 2;
  lt.tm_isdst = -1;
  return mktime(&lt);
}

// ---- The read-only attribute ----------------------------------------------

namespace {

// The write bits that the read-only attribute took from a file, so that
// clearing it gives back exactly those: a file that only its owner could
// write never becomes writable by the world. Kept for the files this
// process made read-only, the latest first.
struct TakenBits {
  dev_t dev = 0;
  ino_t ino = 0;
  mode_t bits = 0;  // 0: an empty slot
};
std::array<TakenBits, 16> taken_bits;

// The process's umask, read without changing it (umask() sets it, which
// another thread creating a file meanwhile would meet).
mode_t current_umask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[128];
    unsigned m = 0;
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::sscanf(line, "Umask: %o", &m) == 1) {
        mask = mode_t(m) & 0777;
        break;
      }
    }
    std::fclose(f);
  }
  return mask;
}

}  // namespace

void remember_write_bits(const struct stat& st) {
  const mode_t bits = st.st_mode & 0222;
  if (bits == 0) return;
  auto it = std::find_if(
      taken_bits.begin(), taken_bits.end(), [&](const TakenBits& t) {
        return t.bits != 0 && t.dev == st.st_dev && t.ino == st.st_ino;
      });
  if (it == taken_bits.end()) it = taken_bits.end() - 1;
  std::rotate(taken_bits.begin(), it, it + 1);
  taken_bits[0] = {st.st_dev, st.st_ino, bits};
}

mode_t write_bits_taken(const struct stat& st) {
  for (TakenBits& t : taken_bits) {
    if (t.bits != 0 && t.dev == st.st_dev && t.ino == st.st_ino) {
      const mode_t bits = t.bits;
      t = TakenBits{};
      return bits;
    }
  }
  // Made read-only elsewhere: writable by whoever may read it, as far as
  // the umask lets a new file be.
  return ((st.st_mode & 0444) >> 1) & ~current_umask();
}

void dos_paths_reset() {
  dta_seg = kDataSeg;
  dta_off = dta::kDefault;
  searches = {};
  next_slot = 0;
}

// ---- The services ---------------------------------------------------------

[[gnu::noinline]] void dos_delete(pcregs& r) {
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    return dos_fail(r, dos_path_error(errno, path));
  }
  // DOS deletes neither a folder nor a read-only file.
  if (S_ISDIR(st.st_mode)) return dos_fail(r, kAccessDenied);
  if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) {
    return dos_fail(r, kAccessDenied);
  }
  if (::unlink(path.c_str()) != 0) {
    return dos_fail(r, dos_path_error(errno, path));
  }
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_rename(pcregs& r) {
  std::string from, to;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, from, &code)) return dos_fail(r, code);
  if (!dos_path(r.es, r.di, to, &code)) return dos_fail(r, code);
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) {
    return dos_fail(r, dos_path_error(errno, from));
  }
  // DOS never renames over an existing name.
  if (exists(to)) return dos_fail(r, kAccessDenied);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                  RENAME_NOREPLACE) != 0) {
    int err = errno;
    // A file system without the flag: the name was free a moment ago.
    if (err == EINVAL && ::rename(from.c_str(), to.c_str()) == 0) {
      return dos_succeed(r, r.ax);
    }
    if (err == EINVAL) err = errno;
    return dos_fail(r, dos_path_error(err, to));
  }
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_attributes(pcregs& r) {
  const uint8_t al = uint8_t(r.ax);
  if (al > 1) return dos_fail(r, kInvalidFunction);
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    return dos_fail(r, dos_path_error(errno, path));
  }
  if (al == 0) {  // get
    r.cx = attributes_of(st);
    return dos_succeed(r, r.cx);
  }
  // Set: read-only is the host's write permission; hidden, system and
  // archive have no host counterpart and are taken without effect.
  if (r.cx & (attr::kVolume | attr::kDirectory)) {
    return dos_fail(r, kAccessDenied);
  }
  if (!S_ISREG(st.st_mode)) return dos_succeed(r, r.ax);
  mode_t mode = st.st_mode & 07777;
  if (r.cx & attr::kReadOnly) {
    remember_write_bits(st);
    mode &= ~mode_t(0222);
  } else if ((mode & 0222) == 0) {
    mode |= write_bits_taken(st);
  }
  if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) {
    return dos_fail(r, dos_path_error(errno, path));
  }
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_set_dta(pcregs& r) {
  dta_seg = r.ds;
  dta_off = r.dx;
}

[[gnu::noinline]] void dos_get_dta(pcregs& r) {
  r.es = dta_seg;
  r.bx = dta_off;
}

[[gnu::noinline]] void dos_find_first(pcregs& r) {
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  std::string dir, last;
  split(path, dir, last);
  char pattern[11];
  fcb_form(last, pattern);
  const uint8_t mask = uint8_t(r.cx);

  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return dos_fail(r, kPathNotFound);
  Search s;
  // Find next looks there even after a change of the current directory.
  if (dir.empty() || dir[0] != '/') {
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) != nullptr) s.dir = std::string(cwd) + '/';
  }
  s.dir += dir;
  s.mask = mask;
  // Only a volume label is asked for: the host has none.
  const bool label = mask == attr::kVolume;
  while (const dirent* e = label ? nullptr : ::readdir(d)) {
    const std::string host = e->d_name;
    char name[dta::kNameSize];
    char fcb[11];
    if (host == "." || host == "..") {
      // The root has neither, as on a DOS disk.
      struct stat here, root;
      if (::stat(dir.empty() ? "." : dir.c_str(), &here) != 0 ||
          (::stat("/", &root) == 0 && here.st_ino == root.st_ino &&
           here.st_dev == root.st_dev)) {
        continue;
      }
      std::strcpy(name, host.c_str());
    } else if (!short_name(host.c_str(), name)) {
      continue;
    }
    fcb_form(name, fcb);
    if (fcb_match(pattern, fcb)) s.names.emplace_back(host, name);
  }
  ::closedir(d);
  // Folder order on the host is no order at all: by name, "." and ".."
  // first as DOS keeps them.
  std::sort(s.names.begin(), s.names.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });

  const int slot = next_slot;
  next_slot = (next_slot + 1) % kSearches;
  s.tag = ++next_tag;
  searches[slot] = std::move(s);
  pokeb(dta_at(kDtaDrive), kDriveC);
  for (uint16_t k = 0; k < 11; ++k) {
    pokeb(dta_at(uint16_t(kDtaPattern + k)), uint8_t(pattern[k]));
  }
  pokeb(dta_at(kDtaMask), mask);
  pokeb(dta_at(kDtaSlot), uint8_t(slot));
  put_word(dta_at(kDtaTag), uint16_t(next_tag));
  put_word(dta_at(kDtaTag + 2), uint16_t(next_tag >> 16));
  give_next(r, searches[slot], 0);
}

[[gnu::noinline]] void dos_find_next(pcregs& r) {
  const uint8_t slot = peekb(dta_at(kDtaSlot));
  const uint32_t tag =
      get_word(dta_at(kDtaTag)) | uint32_t(get_word(dta_at(kDtaTag + 2))) << 16;
  // A DTA that no find first filled, or whose search has made room for
  // newer ones, has nothing more.
  if (slot >= kSearches || tag == 0 || searches[slot].tag != tag) {
    return dos_fail(r, kNoMoreFiles);
  }
  give_next(r, searches[slot], get_word(dta_at(kDtaIndex)));
}

[[gnu::noinline]] void dos_make_dir(pcregs& r) {
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int err = errno;
    // DOS says path not found for a folder that is not there, and access
    // denied for a name that is.
    return dos_fail(r,
                    err == ENOENT ? kPathNotFound : dos_path_error(err, path));
  }
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_remove_dir(pcregs& r) {
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  struct stat st, here;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    return dos_fail(r,
                    err == ENOENT ? kPathNotFound : dos_path_error(err, path));
  }
  if (!S_ISDIR(st.st_mode)) return dos_fail(r, kPathNotFound);
  if (::stat(".", &here) == 0 && here.st_ino == st.st_ino &&
      here.st_dev == st.st_dev) {
    return dos_fail(r, kCurrentDirectory);
  }
  if (::rmdir(path.c_str()) != 0) {
    return dos_fail(r, dos_path_error(errno, path));  // not empty: denied
  }
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_change_dir(pcregs& r) {
  std::string path;
  uint16_t code;
  if (!dos_path(r.ds, r.dx, path, &code)) return dos_fail(r, code);
  if (::chdir(path.c_str()) != 0) return dos_fail(r, kPathNotFound);
  dos_succeed(r, r.ax);
}

[[gnu::noinline]] void dos_current_dir(pcregs& r) {
  const uint8_t drive = uint8_t(r.dx);
  if (drive != 0 && drive != kDriveC) return dos_fail(r, kInvalidDrive);
  char buf[4096];
  if (::getcwd(buf, sizeof buf) == nullptr) return dos_fail(r, kPathNotFound);
  // Without its drive and leading backslash, as DOS gives it; a path that
  // does not fit the program's 64 bytes is not given at all.
  const char* p = buf + (buf[0] == '/' ? 1 : 0);
  const size_t n = std::strlen(p);
  if (n >= kDirBuffer) return dos_fail(r, kPathNotFound);
  for (size_t k = 0; k <= n; ++k) {
    pokeb(linear(r.ds, uint16_t(r.si + k)), p[k] == '/' ? '\\' : uint8_t(p[k]));
  }
  dos_succeed(r, 0x0100);  // what MS-DOS leaves in AX
}

[[gnu::noinline]] void dos_free_space(pcregs& r) {
  const uint8_t drive = uint8_t(r.dx);
  struct statvfs fs;
  if ((drive != 0 && drive != kDriveC) || ::statvfs(".", &fs) != 0) {
    r.ax = 0xFFFF;  // invalid drive
    return;
  }
  // In 512-byte sectors, with clusters as large as it takes to count the
  // disk in 16 bits (at most 64 KiB: DOS counts no more than 4 GiB).
  constexpr uint64_t kSector = 512;
  const uint64_t total = uint64_t(fs.f_blocks) * fs.f_frsize;
  const uint64_t free = uint64_t(fs.f_bavail) * fs.f_frsize;
  uint64_t per_cluster = 1;
  while (per_cluster < 128 && total / (kSector * per_cluster) > 0xFFFF) {
    per_cluster *= 2;
  }
  const uint64_t cluster = kSector * per_cluster;
  r.ax = uint16_t(per_cluster);
  r.bx = uint16_t(std::min<uint64_t>(free / cluster, 0xFFFF));
  r.cx = uint16_t(kSector);
  r.dx = uint16_t(std::min<uint64_t>(total / cluster, 0xFFFF));
}

[[gnu::noinline]] void dos_get_date(pcregs& r) {
  const tm t = local_now();
  r.cx = uint16_t(t.tm_year + 1900);
  r.dx = uint16_t((t.tm_mon + 1) << 8 | t.tm_mday);
  r.ax = uint16_t((r.ax & 0xFF00) | t.tm_wday);
}

[[gnu::noinline]] void dos_get_time(pcregs& r) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm t{};
  localtime_r(&now.tv_sec, &t);
  r.cx = uint16_t(t.tm_hour << 8 | t.tm_min);
  r.dx = uint16_t(std::min(t.tm_sec, 59) << 8 | now.tv_nsec / 10000000);
}

[[gnu::noinline]] void dos_version(pcregs& r) {
  // MS-DOS 5.00, its OEM number; no serial number.
  r.ax = 0x0005;
  r.bx = 0xFF00;
  r.cx = 0;
}

}  // namespace pcemu::detail
