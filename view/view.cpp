// tolvark-view (VIEW.COM on DOS) - shows the records of a cmds.dat, each
// message as a DOS program prints it.
//
//   tolvark-view [FILE]     FILE, or cmds.dat in the current directory
//
// Written against the library and the machine seam alone, so that one
// source runs on the emulated PC and on DOS: the file through DOS's handle
// services, keys through the keyboard BIOS, clicks through the mouse
// driver, the screen through the video BIOS.
#include <stdint.h>

#include "host.h"
#include "input.h"
#include "layout.h"
#include "message.h"
#include "msgfile.h"
#include "screen.h"
#include "zul.h"

#ifndef TOLVARK_VERSION
#define TOLVARK_VERSION "1.0"
#endif
#ifndef VIEW_NAME
#define VIEW_NAME "tolvark-view"
#endif

namespace {

using view::Cell;
using view::cell;
using view::Event;

// Exit statuses (tolvark-view(1)).
constexpr int kExitQuit = 0;
constexpr int kExitUsage = 1;
constexpr int kExitCannotRead = 2;
constexpr int kExitNotMessages = 3;

// Attributes.
constexpr uint8_t kTitle = 0x1F;    // white on blue
constexpr uint8_t kList = 0x07;     // as the DOS screen
constexpr uint8_t kChosen = 0x70;   // black on grey
constexpr uint8_t kInfo = 0x30;     // black on cyan
constexpr uint8_t kWarn = 0x4F;     // white on red
constexpr uint8_t kWindow = 0x07;   // as a program's print leaves it
constexpr uint8_t kFooter = 0x70;   // black on grey
constexpr uint8_t kHelpBox = 0x1F;  // white on blue
constexpr uint8_t kMore = 0x0E;     // yellow: rows beyond the window

constexpr uint16_t kRecordBytes = sizeof(_cdd);
// Beeps sounded for one message, however many bells it holds.
constexpr uint16_t kMostBeeps = 4;
constexpr uint16_t kPromptMost = 40;
constexpr uint16_t kDigitsMost = 9;

constexpr uint16_t kStdout = 1;
constexpr uint16_t kStderr = 2;

// ---- Text ----------------------------------------------------------------

uint16_t length(const char* s) {
  uint16_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

#ifndef VIEW_LINE_END
#define VIEW_LINE_END "\n"
#endif

// s on a standard handle, each \n as the system ends a line.
void say(uint16_t handle, const char* s) {
  uint16_t actual = 0;
  while (*s != 0) {
    uint16_t n = 0;
    while (s[n] != 0 && s[n] != '\n') ++n;
    writefil(handle, n, s, &actual);
    s += n;
    if (*s == '\n') {
      writefil(handle, length(VIEW_LINE_END), VIEW_LINE_END, &actual);
      ++s;
    }
  }
}

// A string built in place, cut at its room.
class Text {
 public:
  Text& operator<<(const char* s) {
    while (*s != 0 && n_ + 1u < sizeof buf_) buf_[n_++] = *s++;
    buf_[n_] = 0;
    return *this;
  }
  Text& operator<<(uint32_t v) {
    char digits[11];
    uint16_t i = sizeof digits;
    digits[--i] = 0;
    do {
      digits[--i] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
    return *this << &digits[i];
  }
  // A length field, signed as the file keeps it.
  Text& field(int16_t len) {
    if (len < 0) *this << "-";
    return *this << uint32_t(len < 0 ? -int32_t(len) : len);
  }
  // t right-aligned in width columns.
  Text& pad(const Text& t, uint16_t width) {
    for (uint16_t i = t.size(); i < width; ++i) *this << " ";
    return *this << t.str();
  }
  Text& pad(uint32_t v, uint16_t width) {
    Text t;
    t << v;
    return pad(t, width);
  }
  const char* str() const { return buf_; }
  uint16_t size() const { return n_; }

 private:
  char buf_[120] = {};
  uint16_t n_ = 0;
};

uint8_t folded(uint8_t c) {
  return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c;
}

// Whether the text holds what, letters compared without their case.
bool holds(const uint8_t* text, uint16_t n, const char* what) {
  const uint16_t m = length(what);
  if (m == 0) return false;
  for (uint16_t at = 0; at + m <= n; ++at) {
    uint16_t i = 0;
    while (i < m && folded(text[at + i]) == folded(uint8_t(what[i]))) ++i;
    if (i == m) return true;
  }
  return false;
}

const char* dos_error(uint16_t code) {
  switch (code) {
    case 2:  // file not found
      return "file not found";
    case 3:  // path not found
      return "path not found";
    case 4:  // too many open files
      return "too many open files";
    case 5:  // access denied
      return "access denied";
    case 0x1E:  // read fault
      return "read fault";
    default:
      return nullptr;
  }
}

// ---- The viewer --------------------------------------------------------

enum class Mode : uint8_t { kBrowse, kHelp, kGoTo, kFind };

constexpr uint32_t kNone = 0xFFFFFFFF;  // no record

class Viewer {
 public:
  Viewer(const char* name, view::MsgFile& file) : name_(name), file_(file) {}
  int run();

 private:
  void choose(uint32_t k);
  void draw();
  void draw_list(uint16_t top, uint16_t rows);
  void draw_message(uint16_t top, uint16_t rows);
  void draw_help();
  void draw_footer(uint16_t row);
  bool handle(const Event& e);  // false: quit
  void prompt_key(const Event& e);
  void find_next();
  void load();
  void beeps();
  bool notice_change();

  uint16_t list_rows() const { return uint16_t((screen_.rows() - 3) / 3); }
  uint16_t window_top() const { return uint16_t(list_rows() + 2); }
  uint16_t window_rows() const {
    return uint16_t(screen_.rows() - 3 - list_rows());
  }

  const char* name_;
  view::MsgFile& file_;
  view::Screen screen_;
  view::Input input_;
  Mode mode_ = Mode::kBrowse;
  uint32_t chosen_ = 0;      // the record shown
  uint32_t list_first_ = 0;  // the record on the list's first row
  uint16_t scrolled_ = 0;    // message rows above the window
  _cdd rec_ = {};            // the chosen record
  uint32_t loaded_ = kNone;  // the record rec_ was read for
  bool rec_read_ = false;    // and the read succeeded
  uint16_t read_error_ = 0;  // else why not
  uint32_t beeped_for_ = kNone;
  char prompt_[kPromptMost + 1] = {};
  uint16_t prompt_n_ = 0;
  char find_[kPromptMost + 1] = {};
  const char* status_ = nullptr;  // a word for the footer, until a key
  bool refused_ = false;          // the key asked for what is not there
  bool refusal_shown_ = false;    // status_ says why a key was refused
  Text changed_;                  // status_ when the file changed
};

// The chosen record into rec_, once for each choice.
void Viewer::load() {
  if (file_.records == 0 || loaded_ == chosen_) return;
  loaded_ = chosen_;
  read_error_ = view::read_record(file_, chosen_, rec_);
  rec_read_ = read_error_ == 0;
}

void Viewer::choose(uint32_t k) {
  if (file_.records == 0) return;
  if (k >= file_.records) k = file_.records - 1;
  if (k != chosen_) scrolled_ = 0;
  chosen_ = k;
  const uint16_t rows = list_rows();
  if (chosen_ < list_first_) list_first_ = chosen_;
  if (chosen_ >= list_first_ + rows) list_first_ = chosen_ - rows + 1;
}

void Viewer::draw_list(uint16_t top, uint16_t rows) {
  const uint16_t cols = screen_.cols();
  for (uint16_t i = 0; i < rows; ++i) {
    const uint16_t row = uint16_t(top + i);
    const uint32_t k = list_first_ + i;
    const uint8_t attr = k == chosen_ && k < file_.records ? kChosen : kList;
    screen_.fill(row, 0, cols, cell(' ', attr));
    if (file_.records == 0 && i == 0) {
      screen_.text(row, 1, "(no records)", kList);
      continue;
    }
    if (k >= file_.records) continue;
    _cdd rec;
    Text t;
    if (view::read_record(file_, k, rec) != 0) {
      t.pad(k, 6) << "  cannot be read";
      screen_.text(row, 0, t.str(), attr);
      continue;
    }
    t.pad(k, 6) << " ";
    Text len;
    len.field(rec.len);
    t.pad(len, 4) << "  ";
    uint16_t col = screen_.text(row, 0, t.str(), attr);
    // The text as glyphs, control bytes too: one row per record.
    const uint16_t n = view::text_length(rec.cdd, sizeof rec.cdd);
    for (uint16_t j = 0; j < n && col < cols; ++j, ++col)
      screen_.put(row, col, cell(rec.cdd[j], attr));
  }
}

void Viewer::draw_message(uint16_t top, uint16_t rows) {
  const uint16_t cols = screen_.cols();
  for (uint16_t i = 0; i < rows; ++i)
    screen_.fill(uint16_t(top + i), 0, cols, cell(' ', kWindow));
  const uint16_t info = uint16_t(top - 1);
  screen_.fill(info, 0, cols, cell(' ', kInfo));
  if (file_.records == 0) {
    Text t;
    t << " " << name_ << " holds no records";
    screen_.text(info, 0, t.str(), kInfo);
    return;
  }
  Text t;
  if (!rec_read_) {
    t << " Record " << chosen_ << ": cannot be read";
    const char* why = dos_error(read_error_);
    if (why != nullptr) {
      t << " (" << why << ")";
    } else {
      t << " (DOS error " << uint32_t(read_error_) << ")";
    }
    screen_.fill(info, 0, cols, cell(' ', kWarn));
    screen_.text(info, 0, t.str(), kWarn);
    return;
  }
  const uint16_t n = view::text_length(rec_.cdd, sizeof rec_.cdd);
  const uint16_t first = scrolled_;
  const view::Laid laid = view::lay_out(
      rec_.cdd, n, cols, [&](uint16_t row, uint16_t col, uint8_t ch) {
        if (row >= first && row - first < rows)
          screen_.put(uint16_t(top + row - first), col, cell(ch, kWindow));
      });
  t << " Record " << chosen_ << " of " << file_.records << "   len ";
  t.field(rec_.len) << "   " << uint32_t(laid.rows)
                    << (laid.rows == 1 ? " row" : " rows");
  if (laid.bells != 0) t << "   " << uint32_t(laid.bells) << " BEL";
  if (laid.rows > rows) {
    t << "   showing " << uint32_t(first + 1) << "-"
      << uint32_t(laid.rows < first + rows ? laid.rows : first + rows);
  }
  uint8_t attr = kInfo;
  const char* flaw = nullptr;
  switch (view::shape_of(rec_)) {
    case view::Shape::kSound:  // a record as tolvark writes it
      break;
    case view::Shape::kBadLength:  // the field disagrees with the text
      flaw = "   len is not its text's length plus 1";
      break;
    case view::Shape::kNoText:  // nothing before the NUL
      flaw = "   no text";
      break;
    case view::Shape::kNoTerminator:  // 256 bytes without a NUL
      flaw = "   no NUL ends the text";
      break;
    case view::Shape::kJunkBehind:  // bytes behind the NUL
      flaw = "   bytes behind the text's NUL";
      break;
  }
  if (flaw != nullptr) {
    t << flaw;
    attr = kWarn;
    screen_.fill(info, 0, cols, cell(' ', attr));
  }
  screen_.text(info, 0, t.str(), attr);
  if (laid.rows > first + rows) {
    // More of the message lies below the window.
    static const char kMoreMark[] = " more \x19 ^PgDn";
    screen_.text(uint16_t(top + rows - 1),
                 uint16_t(cols - (sizeof kMoreMark - 1)), kMoreMark, kMore);
  }
}

void Viewer::draw_footer(uint16_t row) {
  const uint16_t cols = screen_.cols();
  screen_.fill(row, 0, cols, cell(' ', kFooter));
  Text t;
  switch (mode_) {
    case Mode::kGoTo:  // typing a record number
      t << " Go to record: " << prompt_;
      break;
    case Mode::kFind:  // typing what to find
      t << " Find: " << prompt_;
      break;
    case Mode::kBrowse:  // the keys, or what the last one did
    case Mode::kHelp:
      if (status_ != nullptr) {
        t << " " << status_;
      } else {
        t << " F1 Help  \x18\x19 PgUp PgDn Home End  G Go to  / Find  "
             "F3 Next  Esc Quit";
      }
      break;
  }
  screen_.text(row, 0, t.str(), kFooter);
}

const char* const kHelpLines[] = {
    "Up, Down        the record before, after",
    "PgUp, PgDn      a list's height back, on",
    "Home, End       the first, the last record",
    "G or a digit    go to a record by its number",
    "/               find a text (letters in any case)",
    "F3 or N         find it again, further on",
    "Ctrl-PgUp/PgDn  the message's rows above, below",
    "Mouse click     choose the record under it",
    "Esc or F10      quit",
    "",
    "The window shows the message as a DOS program",
    "prints it: CR LF start a line, BEL beeps.",
    "Records count from 0.  Any key closes this.",
};

void Viewer::draw_help() {
  constexpr uint16_t kLines = sizeof kHelpLines / sizeof kHelpLines[0];
  constexpr uint16_t kWide = 54;
  const uint16_t cols = screen_.cols();
  const uint16_t wide = kWide < cols ? kWide : cols;
  const uint16_t left = uint16_t((cols - wide) / 2);
  const uint16_t top = 2;
  for (uint16_t i = 0; i < kLines + 4; ++i)
    screen_.fill(uint16_t(top + i), left, wide, cell(' ', kHelpBox));
  // A double frame, code page 437's box-drawing characters.
  screen_.put(top, left, cell(0xC9, kHelpBox));
  screen_.fill(top, uint16_t(left + 1), uint16_t(wide - 2),
               cell(0xCD, kHelpBox));
  screen_.put(top, uint16_t(left + wide - 1), cell(0xBB, kHelpBox));
  const uint16_t bottom = uint16_t(top + kLines + 3);
  screen_.put(bottom, left, cell(0xC8, kHelpBox));
  screen_.fill(bottom, uint16_t(left + 1), uint16_t(wide - 2),
               cell(0xCD, kHelpBox));
  screen_.put(bottom, uint16_t(left + wide - 1), cell(0xBC, kHelpBox));
  for (uint16_t row = uint16_t(top + 1); row < bottom; ++row) {
    screen_.put(row, left, cell(0xBA, kHelpBox));
    screen_.put(row, uint16_t(left + wide - 1), cell(0xBA, kHelpBox));
  }
  screen_.text(top, uint16_t(left + 2), " Keys ", kHelpBox);
  for (uint16_t i = 0; i < kLines; ++i)
    screen_.text(uint16_t(top + 2 + i), uint16_t(left + 3), kHelpLines[i],
                 kHelpBox);
}

void Viewer::draw() {
  const uint16_t cols = screen_.cols();
  screen_.fill(0, 0, cols, cell(' ', kTitle));
  Text title;
  title << " TOLVARK message viewer   " << name_ << "   " << file_.records
        << (file_.records == 1 ? " record" : " records");
  screen_.text(0, 0, title.str(), kTitle);
  load();
  draw_list(1, list_rows());
  draw_message(window_top(), window_rows());
  if (mode_ == Mode::kHelp) draw_help();
  const uint16_t footer = uint16_t(screen_.rows() - 1);
  draw_footer(footer);
  uint8_t row = uint8_t(footer), col = uint8_t(cols - 1);
  if (mode_ == Mode::kGoTo || mode_ == Mode::kFind) {
    // The cursor where the next character of the prompt goes.
    col = uint8_t((mode_ == Mode::kGoTo ? 15 : 7) + prompt_n_);
  }
  if (input_.mouse()) screen_.invert(input_.mouse_row(), input_.mouse_col());
  screen_.paint(row, col);
}

// After the page is shown: a refusal's beep, or the bells of a message
// just chosen.
void Viewer::beeps() {
  if (refused_) {
    refused_ = false;
    beep();
  }
  if (!rec_read_ || beeped_for_ == chosen_) return;
  beeped_for_ = chosen_;
  const uint16_t n = view::text_length(rec_.cdd, sizeof rec_.cdd);
  uint16_t bells = 0;
  for (uint16_t i = 0; i < n; ++i)
    if (rec_.cdd[i] == view::kBell && bells < kMostBeeps) {
      ++bells;
      beep();
    }
}

void Viewer::find_next() {
  if (find_[0] == 0) return;
  _cdd rec;
  for (uint32_t i = 1; i <= file_.records; ++i) {
    const uint32_t k = (chosen_ + i) % file_.records;
    if (view::read_record(file_, k, rec) != 0) continue;
    if (holds(rec.cdd, view::text_length(rec.cdd, sizeof rec.cdd), find_)) {
      if (k == chosen_) {
        status_ = "Only this record holds it";
      } else if (k < chosen_) {
        status_ = "Found on from the first record";
      }
      choose(k);
      return;
    }
  }
  status_ = "Not found";
  refused_ = true;
  refusal_shown_ = true;
}

void Viewer::prompt_key(const Event& e) {
  const uint8_t ch = uint8_t(e.key & 0xFF);
  if (ch == 0x1B) {  // Esc: the prompt is dropped
    mode_ = Mode::kBrowse;
    return;
  }
  if (ch == '\r') {
    const Mode was = mode_;
    mode_ = Mode::kBrowse;
    if (was == Mode::kGoTo) {
      if (prompt_n_ == 0) return;
      uint32_t k = 0;
      bool big = false;
      for (uint16_t i = 0; i < prompt_n_; ++i) {
        k = k * 10 + uint32_t(prompt_[i] - '0');
        if (k >= file_.records) big = true;
      }
      if (big) {
        status_ = "No record of that number";
        refused_ = true;
        refusal_shown_ = true;
        return;
      }
      choose(k);
    } else {
      for (uint16_t i = 0; i <= prompt_n_; ++i) find_[i] = prompt_[i];
      find_next();
    }
    return;
  }
  if (ch == '\b') {
    if (prompt_n_ > 0) prompt_[--prompt_n_] = 0;
    return;
  }
  // A record number of nine digits at most fits in 32 bits.
  const bool go_to = mode_ == Mode::kGoTo;
  const bool fits = prompt_n_ < (go_to ? kDigitsMost : kPromptMost);
  const bool takes =
      go_to ? ch >= '0' && ch <= '9' : ch >= 0x20 && ch != 0x7F && ch != 0xE0;
  if (fits && takes) {
    prompt_[prompt_n_++] = char(ch);
    prompt_[prompt_n_] = 0;
  }
}

bool Viewer::handle(const Event& e) {
  if (e.moved && !e.click) return true;  // the page draws the mouse anew
  status_ = nullptr;
  // Esc first takes away what a refused key said.
  const bool dismiss =
      refusal_shown_ && uint8_t(e.key & 0xFF) == 0x1B && mode_ == Mode::kBrowse;
  refusal_shown_ = false;
  if (dismiss) return true;
  if (e.click) {
    if (mode_ == Mode::kHelp) {
      mode_ = Mode::kBrowse;
      return true;
    }
    const uint16_t row = e.row;
    if (mode_ == Mode::kBrowse && row >= 1 && row <= list_rows() &&
        list_first_ + (row - 1) < file_.records) {
      choose(list_first_ + (row - 1));
    }
    return true;
  }
  if (e.key == 0) return false;  // Ctrl-Break, as the BIOS buffers it
  if (e.key == view::kCtrlC) return false;  // at a prompt too
  const uint8_t scan = uint8_t(e.key >> 8), ch = uint8_t(e.key & 0xFF);
  if (mode_ == Mode::kGoTo || mode_ == Mode::kFind) {
    prompt_key(e);
    return true;
  }
  if (mode_ == Mode::kHelp) {
    mode_ = Mode::kBrowse;
    return !(scan == view::key::kF10 && ch == 0);
  }
  const uint32_t page = list_rows();
  const uint32_t last = file_.records != 0 ? file_.records - 1 : 0;
  uint32_t k = chosen_;
  if (ch == 0 || ch == 0xE0) {
    switch (scan) {
      case view::key::kF10:  // quit
        return false;
      case view::key::kF1:  // help
        mode_ = Mode::kHelp;
        return true;
      case view::key::kF3:  // find again
        find_next();
        return true;
      case view::key::kUp:  // the record before
        k = k > 0 ? k - 1 : 0;
        break;
      case view::key::kDown:  // the record after
        k = k < last ? k + 1 : last;
        break;
      case view::key::kPgUp:  // a list's height back
        k = k > page ? k - page : 0;
        break;
      case view::key::kPgDn:  // a list's height on
        k = last - k > page ? k + page : last;
        break;
      case view::key::kHome:  // the first record
        k = 0;
        break;
      case view::key::kEnd:  // the last record
        k = last;
        break;
      case view::key::kCtrlPgUp:  // the message's rows above the window
        scrolled_ =
            scrolled_ > window_rows() ? uint16_t(scrolled_ - window_rows()) : 0;
        return true;
      case view::key::kCtrlPgDn: {  // the message's rows below it
        const uint16_t n = view::text_length(rec_.cdd, sizeof rec_.cdd);
        const view::Laid laid = view::lay_out(
            rec_.cdd, n, screen_.cols(), [](uint16_t, uint16_t, uint8_t) {});
        if (rec_read_ && scrolled_ + window_rows() < laid.rows)
          scrolled_ = uint16_t(scrolled_ + window_rows());
        return true;
      }
      default:
        return true;
    }
    if (k != chosen_) {
      choose(k);
    }
    return true;
  }
  switch (ch) {
    case 0x1B:  // Esc: quit
      return false;
    case 0x03:  // Ctrl-C: quit as well
      return false;
    case 'g':  // go to a record
    case 'G':
      mode_ = Mode::kGoTo;
      prompt_n_ = 0;
      prompt_[0] = 0;
      return true;
    case '/':  // find a text
      mode_ = Mode::kFind;
      prompt_n_ = 0;
      prompt_[0] = 0;
      return true;
    case 'n':  // find again
    case 'N':
      find_next();
      return true;
    default:
      if (ch >= '0' && ch <= '9') {
        // A digit starts the number of a record to go to.
        mode_ = Mode::kGoTo;
        prompt_[0] = char(ch);
        prompt_[1] = 0;
        prompt_n_ = 1;
      }
      return true;
  }
}

// The file looked at again, at each key and each idle second: a rewrite
// (another size or time) is read afresh, the chosen record kept where it
// still is, and said on the footer. True when it changed.
bool Viewer::notice_change() {
  view::MsgFile now;
  if (view::open_messages(name_, now) != 0) return false;
  if (now.size == file_.size && now.stamp == file_.stamp) {
    view::close_messages(now);
    return false;
  }
  view::close_messages(file_);
  file_ = now;
  loaded_ = kNone;
  beeped_for_ = kNone;
  const uint32_t records = file_.records;
  chosen_ = records == 0 ? 0 : chosen_ < records ? chosen_ : records - 1;
  list_first_ = list_first_ <= chosen_ ? list_first_ : chosen_;
  scrolled_ = 0;
  choose(chosen_);
  changed_ = Text();
  changed_ << name_ << " changed: " << records
           << (records == 1 ? " record" : " records");
  if (file_.size % kRecordBytes != 0) changed_ << " and part of one";
  status_ = changed_.str();
  refusal_shown_ = false;
  return true;
}

int Viewer::run() {
  screen_.start(view::rows_shown());
  input_.start(screen_.cols());
  bool redraw = true;
  for (;;) {
    if (redraw) {
      draw();
      beeps();
    }
    const Event e = input_.next();
    if (e.idle) {
      redraw = notice_change();
      continue;
    }
    if (!handle(e)) break;
    notice_change();
    redraw = true;
  }
  screen_.restore();
  return kExitQuit;
}

bool same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

const char kUsage[] = "Usage: " VIEW_NAME " [FILE]\n";
const char kHelp[] =
    "Shows the message records of FILE (cmds.dat when none is given), each\n"
    "message as a DOS program prints it. F1 in the viewer lists its keys.\n"
    "\n"
    "  --help     print this text and end\n"
    "  --version  print the version and end\n"
    "\n"
    "Exit status: 0 the viewer was left; 1 a wrong command line, or a\n"
    "terminal it cannot draw on (below 80x24, TERM dumb); 2 the file cannot\n"
    "be opened or read; 3 it is not a message file.\n";

}  // namespace

int main(int argc, char** argv) {
  const char* name = nullptr;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (options && same(a, "--")) {
      options = false;
    } else if (options && (same(a, "--help") || same(a, "/?"))) {
      say(kStdout, kUsage);
      say(kStdout, kHelp);
      return kExitQuit;
    } else if (options && same(a, "--version")) {
      say(kStdout, VIEW_NAME " " TOLVARK_VERSION "\n");
      return kExitQuit;
    } else if (options && a[0] == '-' && a[1] != 0) {
      Text t;
      t << VIEW_NAME ": unknown option " << a << "\n";
      say(kStderr, t.str());
      say(kStderr, kUsage);
      return kExitUsage;
    } else if (name == nullptr) {
      name = a;
    } else {
      say(kStderr, VIEW_NAME ": one file at a time\n");
      say(kStderr, kUsage);
      return kExitUsage;
    }
  }
  if (name == nullptr) name = "cmds.dat";

  view::MsgFile file;
  if (view::is_directory(name)) {
    Text t;
    t << VIEW_NAME ": cannot open " << name << ": is a directory\n";
    say(kStderr, t.str());
    return kExitCannotRead;
  }
  const uint16_t error = view::open_messages(name, file);
  if (error != 0) {
    Text t;
    t << VIEW_NAME ": cannot open " << name << ": ";
    const char* why = dos_error(error);
    if (why != nullptr) {
      t << why;
    } else {
      t << "DOS error " << uint32_t(error);
    }
    t << "\n";
    say(kStderr, t.str());
    return kExitCannotRead;
  }
  if (file.device) {
    Text t;
    t << VIEW_NAME ": " << name << " is not a message file: it is a device\n";
    say(kStderr, t.str());
    view::close_messages(file);
    return kExitNotMessages;
  }
  if (file.size % kRecordBytes != 0) {
    Text t;
    t << VIEW_NAME ": " << name << " is not a message file: its " << file.size
      << " bytes are not whole records of " << uint32_t(kRecordBytes) << "\n";
    say(kStderr, t.str());
    view::close_messages(file);
    return kExitNotMessages;
  }
  char why[100];
  if (view::prepare_screen(why, sizeof why) != nullptr) {
    Text t;
    t << VIEW_NAME ": " << why << "\n";
    say(kStderr, t.str());
    view::close_messages(file);
    return kExitUsage;
  }
  Viewer v(name, file);
  const int status = v.run();
  view::close_messages(file);
  return status;
}
