// tolvark - the Zenthra language file compiler.
//
// Compiles a message file (cmds.txt in the current directory unless the
// command line names another) into cmds.dat, or the file named by -o, one
// 258-byte message record per non-empty line. Standard output carries only
// the banner and one progress line per read; whatever goes wrong is said
// on standard error and shows in the exit status (see README.md).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "charset.h"
#include "host.h"
#include "message.h"
#include "pcfacts.h"
#include "poinput.h"
#include "reads.h"
#include "source.h"
#include "usage.h"
#include "utf8.h"
#include "zul.h"

namespace {

// Exit statuses of the tool's own (kExitUsage, 105, is in usage.h); a
// failed close of the output exits with the MS-DOS error code instead (1 to
// 99).
constexpr int kExitCreate = 100;  // the output could not be created
constexpr int kExitIo = 101;      // the input unreadable, or a record lost
constexpr int kExitCut = 102;     // a message was cut to 255 bytes
constexpr int kExitOutput = 103;  // standard output could not be written
// (kExitCheck, 106, --check found something to say, is in usage.h.)
constexpr int kExitConvert = 107;  // a character became '?' (charset.h)
constexpr int kExitStep = 108;     // out of step with --source: no output

constexpr uint16_t kRecordSize = sizeof(_cdd);

const char* dos_error_text(int16_t code) {
  switch (code) {
    case pc::doserr::kInvalidFunction:
      return "invalid function";
    case pc::doserr::kFileNotFound:
      return "file not found";
    case pc::doserr::kPathNotFound:
      return "path not found";
    case pc::doserr::kTooManyOpenFiles:
      return "too many open files";
    case pc::doserr::kAccessDenied:
      return "access denied";
    case pc::doserr::kInvalidHandle:
      return "invalid handle";
    case pc::doserr::kWriteFault:
      return "write fault";
    case pc::doserr::kReadFault:
      return "read fault";
    case pc::doserr::kGeneralFailure:
      return "general failure";
    case pc::doserr::kNoCode:
      return "failed without an error code";
    default:
      return "error";
  }
}

void report_dos(const char* what, const char* file, int16_t code) {
  std::fprintf(stderr, "tolvark: cannot %s %s: %s (MS-DOS error %d)\n", what,
               file, dos_error_text(code), code);
}

bool is_stdin(const Options& options) {
  return std::strcmp(options.input, "-") == 0;
}

// -o -: the records go to standard output (DOS's handle 1), and nothing
// else does.
constexpr uint16_t kStdoutHandle = 1;

bool is_stdout(const Options& options) {
  return std::strcmp(options.output, "-") == 0;
}

// The output's name in messages.
const char* output_name(const Options& options) {
  if (*options.output == '\0') return "''";
  return is_stdout(options) ? "standard output" : options.output;
}

// A failed write to standard output does not stop the compile; it is kept
// and said once at the end. Nothing more is sent there after it, so that
// what standard output received is the true start of the output, with no
// hole where the failed block was.
bool out_failed = false;
bool out_on = true;  // standard output takes text: not quiet, not failed

void out_check(int result) {
  if (result >= 0 || out_failed) return;
  out_failed = true;
  out_on = false;
  host_out_failed();
}

// The progress line, "Processing Line %3lu\r" as a formatted print puts
// it: the count right-aligned in three columns, wider as it needs. Lines
// are gathered in a buffer and flushed to standard output a batch at a
// time: a library call per read cost more than the rest of the read's
// work.
class Progress {
 public:
  Progress() {
    std::memcpy(line_, kWordsText, kWords);
    std::memcpy(line_ + kWords, "  1\r", 4);
  }

  // Counts a read and gathers its line; returns 0, or EOF when the flush
  // failed.
  int next() {
    const int result = used_ + kLongest > sizeof batch_ ? flush() : 0;
    // The whole of line_, whatever the count's width: a copy of fixed size
    // is a few moves, and the bytes past the CR are written over next.
    std::memcpy(batch_ + used_, line_, kLongest);
    used_ += kWords + width_ + 1;
    // The next read's count is made now, long before the copy that reads
    // it: a copy right after the digit's store waits for that store.
    count_up();
    return result;
  }

  // Hands what is gathered to standard output; 0, or EOF as fwrite fails.
  int flush() {
    const std::size_t n = used_;
    used_ = 0;
    return n == 0 || std::fwrite(batch_, 1, n, stdout) == n ? 0 : EOF;
  }

 private:
  static constexpr char kWordsText[] = "Processing Line ";
  static constexpr std::size_t kWords = sizeof kWordsText - 1;
  // The words, the widest count (20 digits) and the CR.
  static constexpr std::size_t kLongest = kWords + 20 + 1;

  // The count is kept as its text and counted up in place, as an odometer
  // turns: nearly every read changes only the last digit, and dividing by
  // ten for each digit was a large part of the loop's work.
  void count_up() {
    char* const first = line_ + kWords;
    char* d = first + width_;
    while (*--d == '9') *d = '0';
    if (d >= first) {
      *d = *d == ' ' ? '1' : char(*d + 1);
      return;
    }
    // Every column was a nine: one column more.
    *first = '1';
    std::memset(first + 1, '0', width_);
    ++width_;
    first[width_] = '\r';
  }

  std::size_t width_ = 3;  // columns of the count
  // The next read's line: the words, then its count, 1 to begin with.
  char line_[kLongest] = {};
  // Large for a small machine's stack, so not on it; one run at a time.
  static constexpr std::size_t kBatchSize = 16 * 1024;
  static char batch_[kBatchSize];
  std::size_t used_ = 0;  // where the next line goes
};

char Progress::batch_[Progress::kBatchSize];

// A failed close must never end as status 0, whatever its low byte says.
int close_status(int16_t status) {
  const int low = uint16_t(status) & 0xFF;
  return status == 0 ? 0 : (low != 0 ? low : pc::doserr::kNoCode);
}

// The input's name in messages.
const char* input_name(const Options& options) {
  if (*options.input == '\0') return "''";
  return is_stdin(options) ? "standard input" : options.input;
}

// The input stream, or nullptr. cmds.txt missing where no input was named
// compiles as an empty input; any other failure sets open_error.
std::FILE* open_input(const Options& options, std::FILE* po, int& open_error) {
  std::FILE* in = po != nullptr       ? po
                  : is_stdin(options) ? stdin
                                      : std::fopen(options.input, "rb");
  const bool absent_default = errno == ENOENT && !options.input_named;
  open_error = in == nullptr && !absent_default ? errno : 0;
  // A directory opens, and a closed standard input reads as empty: both
  // are said as the first read would find them.
  if (in != nullptr && (open_error = host_input_refused(in)) != 0) {
    if (in != stdin) std::fclose(in);
    in = nullptr;
  }
  if (in != nullptr) host_stream_own(in);
  return in;
}

// UTF-16 text compiles to records of a byte or two. The mark at the start
// of the input, unless -f names a charset that reads it; looked for before the
// reads where the first bytes can be had (a regular file), else in the first
// read.
const char* utf16_input(std::FILE* in) {
  unsigned char head[4];
  const std::size_t n = in != nullptr ? host_peek(in, head, sizeof head) : 0;
  const char* mark = utf16_mark(head, n);
  return mark != nullptr && !charset_takes_mark(head, n) ? mark : nullptr;
}

// The screen cleared when asked, and the banner printed.
void show_banner(bool clear, bool on_terminal) {
  if (clear) clrscrn();
  if (out_on) {
    out_check(std::printf("TOLVARK: Zenthra Language File Compiler, v1.00\n"));
  }
  if (out_on) {
    out_check(std::printf(
        "Copyright (C) The Zenthra developers. All rights reserved.\n\n"));
  }
  if (on_terminal && out_on) out_check(std::fflush(stdout));
}

// What went wrong before the first read, said only now, so that clearing
// the screen does not wipe it away. True when the input cannot be read.
bool report_start(const Options& options, bool same, int16_t created,
                  int open_error) {
  if (same) {
    std::fprintf(stderr,
                 "tolvark: cannot create %s: it is %s under another name\n",
                 output_name(options), input_name(options));
  }
  const char* why =
      created != 0 ? host_create_reason(options.output, created) : nullptr;
  if (why != nullptr) {
    std::fprintf(stderr, "tolvark: cannot create %s: %s\n",
                 output_name(options), why);
  } else if (created != 0) {
    report_dos("create", output_name(options), created);
  }
  if (open_error != 0) {
    std::fprintf(stderr, "tolvark: cannot open %s: %s\n", input_name(options),
                 std::strerror(open_error));
  }
  return open_error != 0;
}

// Closes the input; true when a read of it failed.
bool finish_input(std::FILE* in, const Options& options) {
  if (in == nullptr) return false;
  const int error = reads_error();
  if (error != 0) {
    std::fprintf(stderr, "tolvark: cannot read %s: %s\n", input_name(options),
                 std::strerror(error));
  }
  if (in != stdin) std::fclose(in);
  return error != 0;
}

// The rest of the progress out, and a failure of standard output said.
// On a terminal the cursor goes to a fresh line, so that the shell's prompt
// does not cover the last progress line.
void finish_output(Progress& progress, bool fresh_line) {
  if (out_on) out_check(progress.flush());
  if (out_on && fresh_line) out_check(std::fputs("\n", stdout));
  if (out_on && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    out_check(EOF);
  }
  if (out_failed) {
    std::fprintf(stderr, "tolvark: cannot write standard output: %s\n",
                 host_out_reason());
  }
}

// "1 byte", "2 bytes".
const char* bytes_word(unsigned long n) { return n == 1 ? "byte" : "bytes"; }

// What is said about the lines of the input, as FILE:LINE: or
// FILE:LINE:COLUMN:, lines counted by their line feeds. An ordinary read
// is a whole line, and the next read starts the next line; only the odd
// ones (reads.h) are looked at here, so the compile loop pays nothing for
// the others.
class Lines {
 public:
  explicit Lines(const char* name) : name_(name) {}

  // The line of the read made last, the reads counted so far.
  unsigned long line(unsigned long reads) const { return reads - pieces_; }

  // Places an odd read in its line: `record` is the number its record has
  // (if it has one).
  void place(const Read& read, unsigned long record) {
    const ReadShape& s = read.shape;
    if (s.continues) {
      ++pieces_;
    } else {
      bytes_ = 0;
      first_record_ = record;
      records_ = 0;
    }
    column_ = bytes_ + 1;
    bytes_ += s.end;
    records_ += read.length != 0;
    open_ = !s.line_ends;
  }

  // Says what was dropped from the odd read placed last, and about its
  // line if the read ends it. True when something was said.
  bool report(const Read& read, unsigned long reads) {
    const ReadShape& s = read.shape;
    bool said = false;
    if (s.stray != 0) said = stray(read, reads);
    if (s.cut < s.end) said = dropped(read, reads) || said;
    if (!open_) said = finish(reads) || said;
    return said;
  }

  // Where the odd read placed last starts in its line: 1 unless it
  // continues a line.
  unsigned long column() const { return column_; }

  const char* name() const { return name_; }

  // At the end of the input: the last line, if it had no line end.
  bool end(unsigned long reads) { return open_ && finish(reads); }

 private:
  // A backslash before a letter that makes no escape: the pair stays as
  // written, which is nearly always a mistyped escape or an undoubled
  // backslash in a path.
  bool stray(const Read& read, unsigned long reads) const {
    const ReadShape& s = read.shape;
    const char letter = char(s.letter);
    const unsigned more = s.strays - 1u;
    if (more == 0) {
      std::fprintf(stderr,
                   "tolvark: %s:%lu:%lu: \\%c is no escape: it stays a "
                   "backslash and '%c' (the escapes are \\n, \\r, \\a and "
                   "\\\\)\n",
                   name_, po_line(line(reads)), column_ + s.stray - 1, letter,
                   letter);
    } else {
      std::fprintf(stderr,
                   "tolvark: %s:%lu:%lu: \\%c is no escape: it stays a "
                   "backslash and '%c' (the escapes are \\n, \\r, \\a and "
                   "\\\\); %u more such in the line\n",
                   name_, po_line(line(reads)), column_ + s.stray - 1, letter,
                   letter, more);
    }
    return true;
  }

  // A lone CR or a NUL ended the text before the line's end.
  bool dropped(const Read& read, unsigned long reads) {
    const ReadShape& s = read.shape;
    const unsigned long lost = s.end - s.cut - 1u;
    if (lost == 0) return false;
    std::fprintf(
        stderr,
        "tolvark: %s:%lu:%lu: %s ends the message: %lu %s after it "
        "dropped%s\n",
        name_, po_line(line(reads)), column_ + s.cut,
        s.stop == '\r' ? "a carriage return without a line feed" : "a NUL byte",
        lost, bytes_word(lost), read.length == 0 ? ", no record" : "");
    return true;
  }

  // The line is over: longer than one read takes, it made several records.
  bool finish(unsigned long reads) {
    open_ = false;
    if (bytes_ <= kReadMost - 1) return false;
      // One print for each message: standard error has no buffer, and a
      // failed write then loses a whole message, never a part of one.
#define TOLVARK_LONG                                        \
  "tolvark: %s:%lu: line is %lu bytes long, more than one " \
  "read takes (%u): it became "
    const auto most = unsigned(kReadMost - 1);
    const unsigned long at = po_line(line(reads));
    if (records_ == 0) {
      std::fprintf(stderr, TOLVARK_LONG "no record\n", name_, at, bytes_, most);
    } else if (records_ == 1) {
      std::fprintf(stderr, TOLVARK_LONG "1 record, number %lu\n", name_, at,
                   bytes_, most, first_record_);
    } else {
      std::fprintf(stderr, TOLVARK_LONG "%lu records, numbers %lu to %lu\n",
                   name_, at, bytes_, most, records_, first_record_,
                   first_record_ + records_ - 1);
    }
#undef TOLVARK_LONG
    return true;
  }

  const char* name_;
  unsigned long pieces_ = 0;  // reads that went on the line before them
  // The line being read: its bytes so far before its line end, the number
  // of its first record, and its records so far.
  unsigned long bytes_ = 0, first_record_ = 0, records_ = 0;
  unsigned long column_ = 1;  // where the odd read placed last starts
  bool open_ = false;         // the last read did not end its line
};

// The message cut to 255 bytes; the column is given for a piece that does
// not start its line.
void say_cut(const char* name, unsigned long read_line, unsigned long column,
             std::size_t length) {
  const unsigned long line = po_line(read_line);
  if (column > 1) {
    std::fprintf(stderr,
                 "tolvark: %s:%lu:%lu: message is %zu bytes long; kept the "
                 "first %zu\n",
                 name, line, column, length, kMaxText);
  } else {
    std::fprintf(stderr,
                 "tolvark: %s:%lu: message is %zu bytes long; kept the first "
                 "%zu\n",
                 name, line, length, kMaxText);
  }
}

// One run: what the command line asked, the files, and how it went.
struct Run {
  Options opt;
  bool on_terminal = false;  // standard output is a console
  bool same = false;         // the output is the input under another name
  int16_t created = 0;       // creatfil's status
  uint16_t handle = 0;       // the output's
  bool writing = false;      // records still go to the output
  std::FILE* in = nullptr;
  std::FILE* po = nullptr;  // a PO input's messages, made into lines
  int open_error = 0;
  bool opened = false;          // the input was opened before the output
  bool kept = false;            // ... could not be read: the output left alone
  const char* utf16 = nullptr;  // the input's UTF-16 mark: not compiled
  bool io_failed = false;       // the input unreadable, or a record lost
  bool cut = false;             // a message was cut to 255 bytes
  bool converting = false;      // the input is read through charset.h
  bool replaced = false;        // ... and some character became '?'
  bool warned = false;      // something said about the input, the cuts apart
  unsigned long reads = 0;  // every read counts; no 16-bit limit on it
  Progress progress;
};

// The conversion of the input, when -f or -t asks for one; false, having
// said why, when there is none to be had. No file has been touched yet.
bool choose_charsets(Run& run) {
  const Options& opt = run.opt;
  if (opt.from_code == nullptr && opt.to_code == nullptr) return true;
  if (!charset_start(opt.from_code, opt.to_code, input_name(opt))) return false;
  run.converting = charset_on();
  return true;
}

// With --source, what the comparison with the source found, said: -1 for
// the run to go on, else the run's status. A compile waits for it before
// any file is touched; --check reads the input meanwhile.
int source_status(Run& run) {
  switch (source_finish()) {
    case SourceCheck::kInStep:
      return -1;
    case SourceCheck::kWarned:
      run.warned = true;
      return -1;
    case SourceCheck::kOutOfStep:
      return kExitStep;
    case SourceCheck::kUnreadable:
      return kExitIo;
    case SourceCheck::kRefused:
      break;
  }
  return kExitUsage;
}

// Standard streams made safe, and whether the progress shows at once: on
// a terminal it is brought up to date every few milliseconds, which looks
// the same to a person as a write per line; redirected output stays
// buffered.
void prepare(Run& run) {
  host_prepare();
  host_stream_own(stdout);
  run.on_terminal = host_out_is_console();
  out_on = !run.opt.quiet && !run.opt.check;
}

// Creating the output empties it: when it is the input under another name
// (a link either way), it is left alone and the run fails. --check makes
// no output at all. The output exists, and is empty, from here on
// whatever the input holds.
void create_output(Run& run) {
  const Options& opt = run.opt;
  if (opt.check || run.kept) return;
  if (is_stdout(opt)) {
    // Standard output appending to the input would feed it its records.
    run.same = !is_stdin(opt) && host_names_stdout(opt.input);
    run.handle = kStdoutHandle;
    run.writing = !run.same;
    return;
  }
  run.same = host_same_file(opt.output, is_stdin(opt) ? nullptr : opt.input);
  host_await_reader(opt.output);
  if (!run.same) run.created = creatfil(opt.output, 0, &run.handle);
  host_output_made();
  run.writing = !run.same && run.created == 0;
}

// A named INPUT is opened, and looked at, before the output is touched: a
// mistyped name must not empty the last good output. The output shares
// standard output with nothing: there, the banner and progress would land
// among the records.
void open_named_input(Run& run) {
  const Options& opt = run.opt;
  if (!opt.check && (is_stdout(opt) || host_names_stdout(opt.output))) {
    out_on = false;
  }
  if (!opt.input_named) return;
  run.opened = true;
  run.in = open_input(opt, run.po, run.open_error);
  run.utf16 = utf16_input(run.in);
  run.kept = run.open_error != 0 || run.utf16 != nullptr;
}

// The input opened, and the banner shown: only standard output's terminal
// is cleared, so a redirected run leaves the terminal as it was. What
// went wrong so far is said after the clear, which would wipe it away.
void start(Run& run) {
  cddclear(cdd);
  if (!run.opened) {
    run.in = open_input(run.opt, run.po, run.open_error);
    run.utf16 = utf16_input(run.in);
  }
  show_banner(run.on_terminal && out_on, run.on_terminal);
  run.io_failed = report_start(run.opt, run.same, run.created, run.open_error);
  if (run.utf16 != nullptr) {
    say_utf16(stderr, "tolvark", input_name(run.opt), run.utf16);
    run.io_failed = true;
  }
}

// Says why a record did not reach the output whole.
void report_lost(const Run& run, int16_t status, uint16_t actual) {
  if (status != 0) {
    report_dos("write", output_name(run.opt), status);
  } else {
    std::fprintf(stderr,
                 "tolvark: cannot write %s: disk full (%u of %u bytes of a "
                 "record written)\n",
                 output_name(run.opt), unsigned{actual}, unsigned{kRecordSize});
  }
}

// A UTF-16 mark that starts the first read of a pipe: nothing is
// compiled, and the rest is read to its end unseen.
bool first_read_utf16(Run& run, const Read& read) {
  run.utf16 = run.converting
                  ? charset_utf16_mark()
                  : utf16_mark(read.rec->cdd, read.length >= 2 ? 2 : 0);
  if (run.utf16 == nullptr) return false;
  say_utf16(stderr, "tolvark", input_name(run.opt), run.utf16);
  run.writing = false;
  run.io_failed = true;
  return true;
}

// The compile loop: a record written for each read that has text, the
// progress counted, and what is odd about the input said. Kept out of
// main, which compilers take for code that runs once and optimize for
// size.
[[gnu::hot, gnu::noinline]] void compile(Run& run) {
  if (run.in == nullptr || run.utf16 != nullptr) return;
  reads_start(run.in);
  Read read;
  Lines lines(input_name(run.opt));
  unsigned long records = 0;  // made so far, written or not
  while (reads_next(read)) {
    ++run.reads;
    if (run.reads == 1 && (read.odd || run.converting)) [[unlikely]] {
      if (first_read_utf16(run, read)) continue;
    }
    if (run.utf16 != nullptr) [[unlikely]]
      continue;
    // What the conversion found up to this line is said before the line's
    // own news (a read that goes on a line is not placed in it yet).
    if (run.converting) [[unlikely]] {
      charset_say(lines.line(run.reads) - (read.odd && read.shape.continues));
    }
    if (out_on) out_check(run.progress.next());
    const std::size_t length = read.length;
    const bool too_long = length > kMaxText;
    const unsigned long record = records;
    records += length != 0;
    int16_t status = 0;
    uint16_t actual = 0;
    bool lost = false;  // the record did not reach the output whole
    if (run.writing && length != 0) {
      status = writefil(run.handle, kRecordSize, read.rec, &actual);
      lost = status != 0 || actual != kRecordSize;
    }
    // The terminal shows a line once its record is written, and before
    // what is said about it.
    if (run.on_terminal && out_on &&
        (too_long || read.odd || lost || host_console_due())) {
      out_check(run.progress.flush());
      if (out_on) out_check(std::fflush(stdout));
    }
    if (read.odd) [[unlikely]] {
      // The line's own news (a part of it, something dropped from it)
      // comes after what is said about the record.
      lines.place(read, record);
      if (too_long) {
        say_cut(lines.name(), lines.line(run.reads), lines.column(), length);
      }
      run.warned = lines.report(read, run.reads) || run.warned;
    } else if (too_long) {
      say_cut(lines.name(), lines.line(run.reads), 1, length);
    }
    run.cut = run.cut || too_long;
    if (!lost) continue;
    report_lost(run, status, actual);
    // A record that is not whole would shift every later one: nothing more
    // is written, but the input is still read to its end.
    run.writing = false;
    run.io_failed = true;
  }
  run.warned = lines.end(run.reads) || run.warned;
  // Of UTF-16 text read as another charset nothing more is said.
  run.replaced = run.utf16 == nullptr && charset_finish();
  if (!run.converting) {
    run.warned = say_utf8_input(lines.name()) || run.warned;
  }
}

// The input closed and the rest of the progress out.
void finish(Run& run) {
  run.io_failed = finish_input(run.in, run.opt) || run.io_failed;
  finish_output(run.progress, run.on_terminal && run.reads > 0);
}

// The first status that applies: no output, its close, then the rest.
// --check has no output: a failed read, then anything said.
int exit_status(const Run& run) {
  if (run.opt.check) {
    if (run.io_failed) return kExitIo;
    return run.cut || run.replaced || run.warned ? kExitCheck : 0;
  }
  if (run.kept) return kExitIo;
  if (run.same || run.created != 0) return kExitCreate;
  const int16_t closed = closefil(run.handle);
  if (closed != 0) {
    report_dos("close", output_name(run.opt), closed);
    return close_status(closed);
  }
  if (run.io_failed) return kExitIo;
  if (run.cut) return kExitCut;
  if (run.replaced) return kExitConvert;
  if (out_failed) return kExitOutput;
  return 0;
}

}  // namespace

// A PO file is made into the lines of a message file, in UTF-8, before
// any file is touched; --source then gives the order of its messages.
// -1 for the run to go on, else the run's status.
int read_po(Run& run) {
  Options& opt = run.opt;
  if (!opt.input_named || !po_named(opt.input)) return -1;
  int status = 0;
  run.po = po_input(opt.input, opt.source, opt.from_code, status);
  if (run.po == nullptr) return status;
  opt.from_code = "UTF-8";
  opt.source = nullptr;
  charset_lines(po_line);
  return -1;
}

int main(int argc, char** argv) {
  Run run;
  if (const int status = usage(argc, argv, run.opt); status >= 0) {
    return status;
  }
  if (const int status = read_po(run); status >= 0) return status;
  if (!choose_charsets(run)) return kExitUsage;
  const Options& opt = run.opt;
  const bool compare = opt.source != nullptr;
  if (compare &&
      !source_start(opt.source, opt.input, opt.input_named, opt.from_code)) {
    return kExitUsage;
  }
  if (compare && !opt.check) {
    if (const int status = source_status(run); status >= 0) return status;
  }
  prepare(run);
  open_named_input(run);
  create_output(run);
  start(run);
  compile(run);
  const int step = compare && opt.check ? source_status(run) : -1;
  finish(run);
  const int status = exit_status(run);
  return step >= 0 && status != kExitIo ? step : status;
}
