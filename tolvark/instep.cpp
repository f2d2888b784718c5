// instep.cpp - a translation compared with its source (instep.h).
#include "instep.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>

#include "charset.h"
#include "message.h"
#include "msgline.h"

namespace {

// The marks, as the shape keeps them.
enum Mark : uint8_t { kBreak = 1, kReturn = 2, kBell = 3 };
constexpr std::size_t kMarksKept = 16;

bool is_blank(uint8_t b) { return b == ' ' || b == '_'; }

// Sixteen bytes of a line, looked at together.
using Block = uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kWide = sizeof(Block);

// What a byte of a line means to its shape. Plain bytes are most of a
// message file and take the inner loop alone; blanks count as plain
// there, since only the runs at the two ends matter, found apart.
enum Class : uint8_t { kText, kFollow, kBackslash, kBellByte, kDigit, kEnd };

constexpr std::array<std::array<uint8_t, 256>, 2> kClasses = [] {
  std::array<std::array<uint8_t, 256>, 2> c{};
  for (auto& t : c) {
    t['\\'] = kBackslash;
    t[0x07] = kBellByte;
    for (int d = '0'; d <= '9'; ++d) t[d] = kDigit;
    t[0] = t['\r'] = t['\n'] = kEnd;
  }
  // In UTF-8, the bytes that go on a character do not count in the length.
  for (int b = 0x80; b < 0xC0; ++b) c[1][b] = kFollow;
  return c;
}();

// The bytes after a line's text that shape_of may read: its buffer has
// them, whatever they hold.
constexpr std::size_t kSlack = kWide;

// The shape of one line's text as the escape language reads it: `text`
// is the read's bytes up to its line end (a CR or NUL ends it early, as
// it ends the message), kSlack more readable after them. With `utf8`, a
// character of several bytes counts once in the length.
MsgShape shape_of(const uint8_t* text, std::size_t n, bool utf8) {
  MsgShape s;
  const std::array<uint8_t, 256>& cls = kClasses[utf8];
  unsigned length = 0, marks = 0;
  const auto mark = [&](Mark m) {
    if (marks < kMarksKept) s.marks |= uint32_t(m) << (2 * marks);
    ++marks;
  };
  std::size_t x = 0;
  for (;;) {
    // Sixteen bytes at a time while none is more than text; the 16 bytes
    // from x can be read whatever x is (kSlack).
    std::size_t plain = kWide;
    while (plain == kWide) {
      Block b;
      std::memcpy(&b, text + x, kWide);
      Block odd = Block((b == '\\') | (b <= '\r') | (Block(b - '0') < 10));
      if (utf8) odd |= Block((b & 0xC0) == 0x80);
      plain = first_lane(&odd);
      plain = std::min(plain, n - x);
      x += plain;
      length += unsigned(plain);
    }
    if (x == n) break;
    const uint8_t b = text[x];
    const uint8_t c = cls[b];
    if (c == kEnd) break;
    ++x;
    if (c == kFollow) continue;
    if (c == kText) {  // a control byte that is plain text (a tab)
      ++length;
      continue;
    }
    if (c == kDigit) {
      // The digits of a run, then a mark for its end: "1 2" is not "12".
      s.digits = s.digits * 31 + uint32_t(b - '0' + 1);
      ++length;
      if (x == n || cls[text[x]] != kDigit) s.digits = s.digits * 31 + 11;
      continue;
    }
    ++length;
    if (c == kBellByte) {
      mark(kBell);
      continue;
    }
    // A backslash and the byte after it, which is never taken as an
    // escape itself.
    const uint8_t ch = x < n ? text[x] : 0;
    if (ch == 0 || ch == '\r' || ch == '\n') break;  // stays as it is
    ++x;
    switch (ch) {
      case 'n':
        mark(kBreak);
        ++length;
        break;
      case 'r':
        mark(kReturn);
        break;
      case 'a':
        mark(kBell);
        break;
      case '\\':
        break;
      default:
        if (cls[ch] != kFollow) ++length;
        if (cls[ch] == kDigit) {
          s.digits = s.digits * 31 + uint32_t(ch - '0' + 1);
          if (x == n || cls[text[x]] != kDigit) s.digits = s.digits * 31 + 11;
        }
        break;
    }
  }
  // The blanks at the two ends of the text, which ends at x.
  std::size_t lead = 0;
  while (lead < x && is_blank(text[lead])) ++lead;
  std::size_t trail = 0;
  if (lead == x) {
    trail = lead;
  } else {
    while (trail < x && is_blank(text[x - 1 - trail])) ++trail;
    // An underscore after a backslash that makes a pair is no blank.
    std::size_t backslashes = 0;
    while (backslashes < x - trail &&
           text[x - trail - 1 - backslashes] == '\\') {
      ++backslashes;
    }
    if (trail > 0 && backslashes % 2 == 1 && text[x - trail] == '_') --trail;
  }
  s.lead = uint8_t(std::min<std::size_t>(lead, 255));
  s.trail = uint8_t(std::min<std::size_t>(trail, 255));
  s.nmarks = uint8_t(std::min(marks, 255u));
  s.length = uint8_t(std::min(length, 255u));
  return s;
}

// The reads of a file, made as the compile makes them: at most one read's
// worth (kReadMost - 1 characters) up to and including a line feed.
class Scanner {
 public:
  // `start`: the bytes fed begin the file, where a byte order mark may be.
  Scanner(MsgFile& out, bool utf8, bool start)
      : out_(out), utf8_(utf8), start_(start) {}

  // The line feeds taken so far.
  uint32_t lines() const { return line_ - 1; }

  // Takes the reads that lie whole in [p, p + n), or all of it when
  // `last`; returns the bytes taken.
  std::size_t feed(const uint8_t* p, std::size_t n, bool last) {
    std::size_t at = 0;
    if (start_ && utf8_) {
      // The byte order mark of UTF-8 is dropped, as the conversion does.
      if (n < 3 && !last) return 0;
      if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) at = 3;
      start_ = false;
    }
    constexpr std::size_t kMost = kReadMost - 1;
    while (at < n) {
      const uint8_t* const from = p + at;
      const std::size_t left = n - at;
      const auto* lf =
          static_cast<const uint8_t*>(std::memchr(from, '\n', left));
      std::size_t take;
      if (lf != nullptr && std::size_t(lf - from) < kMost) {
        take = std::size_t(lf - from) + 1;
      } else {
        take = units(from, lf != nullptr ? std::size_t(lf - from) + 1 : left);
        if (take == 0) {
          if (!last) break;  // more bytes are needed to tell
          take = left;
        }
      }
      read(from, take);
      at += take;
    }
    return at;
  }

 private:
  // The bytes of one read of kReadMost - 1 characters from [p, p + n),
  // which holds no line feed before its end; 0 when it is too short to
  // tell.
  std::size_t units(const uint8_t* p, std::size_t n) const {
    constexpr std::size_t kMost = kReadMost - 1;
    if (!utf8_) return n >= kMost ? kMost : 0;
    std::size_t chars = 0, i = 0;
    for (; i < n; ++i) {
      if ((p[i] & 0xC0) == 0x80) continue;
      if (chars == kMost) return i;
      ++chars;
    }
    return n > 0 && p[n - 1] == '\n' ? n : 0;
  }

  void read(const uint8_t* p, std::size_t n) {
    const bool ends = p[n - 1] == '\n';
    const uint8_t first = p[0];
    if (first == 0 || first == '\r' || first == '\n') {
      if (!continues_) out_.empty.push_back(line_);
    } else {
      const std::size_t text = ends ? n - 1 : n;
      MsgShape s = shape_of(p, text, utf8_);
      s.line = line_;
      out_.shapes.push_back(s);
      if (out_.with_texts) {
        out_.texts.push_back(msgtext({reinterpret_cast<const char*>(p), text}));
      }
    }
    continues_ = !ends;
    if (ends) ++line_;
  }

  MsgFile& out_;
  bool utf8_;
  bool start_;
  bool continues_ = false;
  uint32_t line_ = 1;
};

}  // namespace

// Bytes that are no character of `from` become '?', as in a compile.
ToUtf8::ToUtf8(const char* from) : cd_(iconv_open("UTF-8", from)) {}

ToUtf8::~ToUtf8() {
  if (ok()) iconv_close(static_cast<iconv_t>(cd_));
}

bool ToUtf8::ok() const { return cd_ != reinterpret_cast<void*>(-1); }

void ToUtf8::operator()(std::string& text) const {
  const auto cd = static_cast<iconv_t>(cd_);
  std::string out;
  out.reserve(text.size() + kSlack);
  char* ip = text.data();
  std::size_t il = text.size();
  while (il > 0) {
    char chunk[64 * 1024];
    char* op = chunk;
    std::size_t ol = sizeof chunk;
    const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
    out.append(chunk, std::size_t(op - chunk));
    if (r == std::size_t(-1) && errno != E2BIG) {
      out += '?';
      ++ip;
      --il;
    }
  }
  // Each text from the charset's initial state.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  text = std::move(out);
}

namespace {

// The reads of [p, p + n) into out; with `padded`, kSlack bytes after it
// can be read too. In parts on threads of their own when it is large. A part
// starts after a line feed, where a read always starts, and counts its
// lines from 1; they are moved on by the lines before it afterwards.
void scan_all(const uint8_t* p, std::size_t n, bool padded, bool utf8,
              MsgFile& out) {
  constexpr std::size_t kPartMost = 8, kPartLeast = 4 << 20;
  const std::size_t parts = std::max<std::size_t>(
      1, std::min<std::size_t>(
             {kPartMost, n / kPartLeast,
              std::max(1u, std::thread::hardware_concurrency())}));
  std::vector<std::size_t> from(parts + 1, n);
  from[0] = 0;
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t at = std::max(n / parts * k, from[k - 1]);
    const void* lf = std::memchr(p + at, '\n', n - at);
    from[k] = lf != nullptr
                  ? std::size_t(static_cast<const uint8_t*>(lf) - p) + 1
                  : n;
  }
  std::vector<MsgFile> got(parts);
  for (MsgFile& g : got) g.with_texts = out.with_texts;
  std::vector<uint32_t> lines(parts);
  // A part that runs out of memory fails the whole, on whichever thread.
  std::atomic<bool> failed{false};
  const auto scan_part = [&](std::size_t k) {
    Scanner scanner(got[k], utf8, k == 0);
    const uint8_t* const at = p + from[k];
    const std::size_t len = from[k + 1] - from[k];
    if (padded || k + 1 < parts) {
      scanner.feed(at, len, true);
    } else {
      // The last reads go through a copy with room after it. Those before
      // them end a read's length and more before the end, so that
      // nothing is read past it.
      constexpr std::size_t kTail = kReadMost + kSlack;
      const std::size_t taken =
          len > kTail ? scanner.feed(at, len - kTail, false) : 0;
      std::vector<uint8_t> tail(at + taken, at + len);
      const std::size_t left = tail.size();
      tail.resize(left + kSlack);
      scanner.feed(tail.data(), left, true);
    }
    lines[k] = scanner.lines();
  };
  const auto scan = [&](std::size_t k) {
    try {
      scan_part(k);
    } catch (const std::bad_alloc&) {
      failed = true;
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < parts; ++k) {
    threads.push_back(thread_or_now([&scan, k] { scan(k); }));
  }
  scan(0);
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
  if (failed) throw std::bad_alloc();

  // Joined into room made once: grown a part at a time, the shapes would
  // be copied again and again, and the peak be twice theirs.
  std::size_t shapes = 0, texts = 0;
  for (const MsgFile& g : got) {
    shapes += g.shapes.size();
    texts += g.texts.size();
  }
  out.shapes = std::move(got[0].shapes);
  out.shapes.reserve(shapes);
  out.empty = std::move(got[0].empty);
  out.texts = std::move(got[0].texts);
  out.texts.reserve(texts);
  uint32_t before = lines[0];
  for (std::size_t k = 1; k < parts; ++k) {
    for (MsgShape& x : got[k].shapes) x.line += before;
    for (uint32_t& e : got[k].empty) e += before;
    out.shapes.insert(out.shapes.end(), got[k].shapes.begin(),
                      got[k].shapes.end());
    out.empty.insert(out.empty.end(), got[k].empty.begin(), got[k].empty.end());
    std::move(got[k].texts.begin(), got[k].texts.end(),
              std::back_inserter(out.texts));
    before += lines[k];
  }
}

// All of fd; false with errno set when a read fails.
bool read_all(int fd, std::string& out) {
  char buf[64 * 1024];
  for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buf, std::size_t(got));
  }
  return true;
}

}  // namespace

bool read_whole_file(const char* path, std::string& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = read_all(fd, out);
  const int error = errno;
  ::close(fd);
  errno = error;
  return ok;
}

namespace {

bool read_file(const char* path, const char* from, MsgFile& out) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool utf8 = from != nullptr;
  const bool convert_first = utf8 && !charset_names_utf8(from);
  // A file as it stands is read where it lies, in the page cache.
  struct stat st;
  if (!convert_first && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > 0) {
    const auto n = std::size_t(st.st_size);
    void* const map = mmap(nullptr, n, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map != MAP_FAILED) {
      ::close(fd);
      out.utf16 = utf8 ? nullptr : utf16_mark(map, n);
      if (out.utf16 == nullptr) {
        scan_all(static_cast<const uint8_t*>(map), n, false, utf8, out);
      }
      munmap(map, n);
      return true;
    }
  }
  std::string text;
  bool ok = read_all(fd, text);
  const int error = errno;
  ::close(fd);
  if (ok && convert_first) {
    const ToUtf8 to_utf8(from);
    ok = to_utf8.ok();
    if (ok) to_utf8(text);
  }
  if (!ok) {
    errno = error;
    return false;
  }
  const std::size_t n = text.size();
  text.append(kSlack, '\0');
  if (!utf8 && (out.utf16 = utf16_mark(text.data(), n)) != nullptr) {
    return true;
  }
  scan_all(reinterpret_cast<const uint8_t*>(text.data()), n, true, utf8, out);
  return true;
}

}  // namespace

bool read_messages(const char* path, const char* from, MsgFile& out) {
  try {
    return read_file(path, from, out);
  } catch (const std::bad_alloc&) {
    MsgFile none;
    none.name = out.name;
    none.with_texts = out.with_texts;
    out = std::move(none);
    errno = ENOMEM;
    return false;
  }
}

namespace {

// How little two messages look alike: 0 for the same shape; a message
// deleted or added costs kGap. A translation changes lengths by about
// its language's ratio, which is taken out first.
constexpr double kGap = 3.0;

double unlike(const MsgShape& s, const MsgShape& t, double ratio) {
  double c = 0;
  if (s.marks != t.marks || s.nmarks != t.nmarks) c += 4;
  if ((s.lead != 0) != (t.lead != 0)) c += 2;
  if ((s.trail != 0) != (t.trail != 0)) c += 2;
  if (s.digits != t.digits) c += 2;
  const double r = std::log((t.length + 1.0) / (ratio * (s.length + 1.0)));
  return c + std::min(3.0, 1.5 * std::fabs(r));
}

// The marks written as the escapes that make them.
std::string marks_text(const MsgShape& s) {
  if (s.nmarks == 0) return "none";
  std::string t;
  for (unsigned i = 0; i < s.nmarks && i < kMarksKept; ++i) {
    switch ((s.marks >> (2 * i)) & 3) {
      case kBreak:
        t += "\\n";
        break;
      case kReturn:
        t += "\\r";
        break;
      default:
        t += "\\a";
        break;
    }
  }
  if (s.nmarks > kMarksKept) t += "...";
  return t;
}

std::string blanks_text(unsigned n) {
  if (n == 0) return "no blank";
  return n == 1 ? "1 blank" : std::to_string(n) + " blanks";
}

// One place where the two fall out of step, in the translation's order.
struct Gap {
  std::size_t i;  // the source's message at it
  std::size_t j;  // the translation's message at it
  bool added;     // the translation has a message more here (else less)
};

// The gaps of the cheapest alignment of the two, found along a band
// around the diagonal wide enough for the difference in counts; empty
// when the band would not fit in memory.
std::vector<Gap> align(const std::vector<MsgShape>& s,
                       const std::vector<MsgShape>& t, double ratio) {
  const auto m = std::ptrdiff_t(s.size()), n = std::ptrdiff_t(t.size());
  const std::ptrdiff_t d = n - m;
  const std::ptrdiff_t kmin = std::min<std::ptrdiff_t>(0, d) - 2;
  const std::ptrdiff_t kmax = std::max<std::ptrdiff_t>(0, d) + 2;
  const std::ptrdiff_t w = kmax - kmin + 1;
  if (double(m + 1) * double(w) > 512e6) return {};
  constexpr double kNone = 1e300;
  enum : uint8_t { kMatch, kLess, kMore };  // how a cell was reached
  std::vector<uint8_t> how(std::size_t((m + 1) * w));
  const auto width = std::size_t(w);
  std::vector<double> prev(width, kNone), cur(width, kNone);
  for (std::ptrdiff_t i = 0; i <= m; ++i) {
    for (std::ptrdiff_t k = 0; k < w; ++k) {
      const std::ptrdiff_t j = i + kmin + k;
      double best = kNone;
      uint8_t from = kMatch;
      if (j < 0 || j > n) {
        cur[std::size_t(k)] = kNone;
        continue;
      }
      if (i == 0 && j == 0) best = 0;
      if (i > 0 && j > 0 && prev[std::size_t(k)] < kNone) {
        best = prev[std::size_t(k)] +
               unlike(s[std::size_t(i - 1)], t[std::size_t(j - 1)], ratio);
      }
      if (i > 0 && k + 1 < w && prev[std::size_t(k + 1)] + kGap < best) {
        best = prev[std::size_t(k + 1)] + kGap;
        from = kLess;
      }
      if (j > 0 && k > 0 && cur[std::size_t(k - 1)] + kGap < best) {
        best = cur[std::size_t(k - 1)] + kGap;
        from = kMore;
      }
      cur[std::size_t(k)] = best;
      how[std::size_t(i * w + k)] = from;
    }
    std::swap(prev, cur);
  }
  std::vector<Gap> gaps;
  std::ptrdiff_t i = m, j = n;
  while (i > 0 || j > 0) {
    const std::ptrdiff_t k = j - i - kmin;
    const uint8_t from = how[std::size_t(i * w + k)];
    if (from == kMatch) {
      --i;
      --j;
    } else if (from == kLess) {
      --i;
      gaps.push_back({std::size_t(i), std::size_t(j), false});
    } else {
      --j;
      gaps.push_back({std::size_t(i), std::size_t(j), true});
    }
  }
  std::reverse(gaps.begin(), gaps.end());
  return gaps;
}

// The first empty line of the translation between two lines, or 0.
uint32_t empty_between(const MsgFile& t, uint32_t after, uint32_t before) {
  const auto it = std::upper_bound(t.empty.begin(), t.empty.end(), after);
  return it != t.empty.end() && *it < before ? *it : 0;
}

constexpr std::size_t kGapsSaid = 10;

void say_out_of_step(const MsgFile& src, const MsgFile& tr, double ratio,
                     std::FILE* err) {
  const std::size_t m = src.shapes.size(), n = tr.shapes.size();
  std::fprintf(err,
               "tolvark: %s: out of step with its source: %zu message%s, "
               "%s has %zu\n",
               tr.name.c_str(), n, n == 1 ? "" : "s", src.name.c_str(), m);
  const std::vector<Gap> gaps = align(src.shapes, tr.shapes, ratio);
  const char* const t = tr.name.c_str();
  const char* const s = src.name.c_str();
  for (std::size_t g = 0; g < gaps.size() && g < kGapsSaid; ++g) {
    const Gap& gap = gaps[g];
    const uint32_t before = gap.j > 0 ? tr.shapes[gap.j - 1].line : 0;
    if (gap.added) {
      const MsgShape& here = tr.shapes[gap.j];
      if (gap.i > 0) {
        std::fprintf(err,
                     "tolvark: %s:%u: this message has none in %s: added? "
                     "(the one before it stands for %s:%u)\n",
                     t, unsigned{here.line}, s, s,
                     unsigned{src.shapes[gap.i - 1].line});
      } else {
        std::fprintf(err,
                     "tolvark: %s:%u: this message has none in %s: added? "
                     "(it comes before the first)\n",
                     t, unsigned{here.line}, s);
      }
      continue;
    }
    const uint32_t after_line = gap.j < n ? tr.shapes[gap.j].line : UINT32_MAX;
    const uint32_t source_line = src.shapes[gap.i].line;
    if (const uint32_t e = empty_between(tr, before, after_line); e != 0) {
      std::fprintf(err,
                   "tolvark: %s:%u: an empty line where %s:%u has a message: "
                   "emptied?\n",
                   t, unsigned{e}, s, unsigned{source_line});
    } else if (gap.j < n) {
      std::fprintf(err,
                   "tolvark: %s:%u: the message of %s:%u is missing before "
                   "this one: deleted?\n",
                   t, unsigned{after_line}, s, unsigned{source_line});
    } else {
      std::fprintf(err,
                   "tolvark: %s:%u: the message of %s:%u is missing at the "
                   "end: deleted?\n",
                   t, unsigned{before + 1}, s, unsigned{source_line});
    }
  }
  if (gaps.size() > kGapsSaid) {
    std::fprintf(err, "tolvark: %s: and %zu more places out of step\n", t,
                 gaps.size() - kGapsSaid);
  }
}

}  // namespace

StepReport compare_messages(const MsgFile& src, const MsgFile& tr,
                            std::FILE* err) {
  StepReport report;
  const std::vector<MsgShape>& s = src.shapes;
  const std::vector<MsgShape>& t = tr.shapes;
  double ls = 0, lt = 0;
  for (const MsgShape& x : s) ls += x.length + 1.0;
  for (const MsgShape& x : t) lt += x.length + 1.0;
  const double ratio = ls > 0 && lt > 0 ? (lt / t.size()) / (ls / s.size()) : 1;
  if (s.size() != t.size()) {
    report.out_of_step = true;
    say_out_of_step(src, tr, ratio, err);
    return report;
  }
  const char* const sn = src.name.c_str();
  const char* const tn = tr.name.c_str();
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Two neighbours that each fit the other's source far better than
    // their own were swapped.
    const double straight =
        i + 1 < s.size()
            ? unlike(s[i], t[i], ratio) + unlike(s[i + 1], t[i + 1], ratio)
            : 0;
    if (straight >= 4) {
      const double crossed =
          unlike(s[i], t[i + 1], ratio) + unlike(s[i + 1], t[i], ratio);
      if (crossed + 4 <= straight) {
        std::fprintf(err,
                     "tolvark: %s:%u: this message and the next (line %u) "
                     "look swapped: they fit %s:%u and %s:%u the other way "
                     "round\n",
                     tn, unsigned{t[i].line}, unsigned{t[i + 1].line}, sn,
                     unsigned{s[i + 1].line}, sn, unsigned{s[i].line});
        ++report.warnings;
        ++i;
        continue;
      }
    }
    const MsgShape& a = s[i];
    const MsgShape& b = t[i];
    if (a.marks != b.marks || a.nmarks != b.nmarks) {
      std::fprintf(err,
                   "tolvark: %s:%u: line breaks, carriage returns and bells "
                   "differ from %s:%u: %s here, %s there\n",
                   tn, unsigned{b.line}, sn, unsigned{a.line},
                   marks_text(b).c_str(), marks_text(a).c_str());
      ++report.warnings;
    }
    if (a.lead != b.lead) {
      std::fprintf(err, "tolvark: %s:%u: starts with %s, %s:%u with %s\n", tn,
                   unsigned{b.line}, blanks_text(b.lead).c_str(), sn,
                   unsigned{a.line}, blanks_text(a.lead).c_str());
      ++report.warnings;
    }
    if (a.trail != b.trail && (a.lead != a.length || b.lead != b.length)) {
      std::fprintf(err, "tolvark: %s:%u: ends with %s, %s:%u with %s\n", tn,
                   unsigned{b.line}, blanks_text(b.trail).c_str(), sn,
                   unsigned{a.line}, blanks_text(a.trail).c_str());
      ++report.warnings;
    }
  }
  return report;
}
