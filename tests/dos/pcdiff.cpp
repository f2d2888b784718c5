// pcdiff - the same screen, cursor and file calls on any machine, and a
// dump of what they left: text memory, the BIOS data area bytes the
// library uses, and the results of the calls.
//
// Built for the emulated PC and for real-mode DOS; tests/dos_test.cpp runs
// it on both (DOSBox for DOS) and compares SCREEN.BIN, RESULTS.BIN and the
// files it wrote.
//
// SCREEN.BIN holds one snapshot per phase: the 32 KiB of colour text
// memory, then the BIOS data area bytes 49h to 66h and 84h to 86h.
// RESULTS.BIN holds 16-bit words, little-endian, in the order they were
// taken.
#include <stdint.h>
#include <string.h>

#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace {

constexpr uint16_t kTextSize = 0x8000;
constexpr uint16_t kBdaLow = 0x49, kBdaLowEnd = 0x67;
constexpr uint16_t kBdaHigh = 0x84, kBdaHighEnd = 0x87;

uint8_t snapshot[kTextSize + (kBdaLowEnd - kBdaLow) + (kBdaHighEnd - kBdaHigh)];
uint16_t results[1024];
uint16_t nresults;
uint16_t screen_file;

void note(int v) {
  if (nresults < 1024) results[nresults++] = uint16_t(v);
}

void bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pcregs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.ds = r.es = pc_dataseg();
  pc_int(pc::vec::kVideo, &r);
}

void snap() {
  uint16_t n = 0;
  for (uint16_t off = 0; off < kTextSize; ++off)
    snapshot[n++] = pc_peekb(pc::seg::kColourText, off);
  for (uint16_t off = kBdaLow; off < kBdaLowEnd; ++off)
    snapshot[n++] = pc_peekb(pc::seg::kBda, off);
  for (uint16_t off = kBdaHigh; off < kBdaHighEnd; ++off)
    snapshot[n++] = pc_peekb(pc::seg::kBda, off);
  uint16_t actual;
  writefil(screen_file, n, snapshot, &actual);
}

void cursor_now() {
  int16_t row, col;
  curget(&row, &col);
  note(row);
  note(col);
}

// A page of 'A' to 'Z' in changing colours, by BIOS function 09h.
void fill_page(uint8_t page, uint16_t cells) {
  bios(0x0200, uint16_t(page << 8), 0, 0);
  bios(0x0900 | uint8_t('A' + page), uint16_t(page << 8 | (0x1E + page)),
       cells);
}

void screen_40_columns() {
  bios(0x0001);  // mode 1, 40x25
  fill_page(0, 1000);
  zul_rows = 24;
  note(clrscrn());
  int16_t mode, cols, page;
  getscmod(&mode, &cols, &page);
  note(mode);
  note(cols);
  note(page);
  curlocat(24, 39);
  curadv();
  cursor_now();
  snap();
}

void screen_80_columns() {
  bios(0x0003);  // mode 3, 80x25
  for (uint8_t p = 0; p < 8; ++p) fill_page(p, 2000);
  zul_rows = 10;
  note(clrscrn());  // rows 0 to 10 only
  cursor_now();
  curlocat(5, 10);
  cursor_now();
  curlocat(7, 79);
  curadv();  // to column 80, same row
  cursor_now();
  curlocat(256 + 3, -1);  // row 3, column 255
  cursor_now();
  curadv();  // column 255 becomes 0
  cursor_now();
  int16_t mode, cols, page;
  getscmod(&mode, &cols, &page);
  note(mode);
  note(cols);
  note(page);
  snap();

  // Page 1 active: the primitives act on it and leave page 0 alone.
  bios(0x0501);
  zul_rows = 24;
  note(clrscrn());
  curlocat(12, 40);
  cursor_now();
  getscmod(&mode, &cols, &page);
  note(page);
  snap();
  bios(0x0500);
  cursor_now();  // page 0's cursor, untouched
  snap();
}

// The cell primitives and the printers, in every colour rule.
void screen_cells() {
  bios(0x0003);
  zul_rows = 24;
  clrscrn();
  int16_t ch, fg, bg;
  curlocat(1, 2);
  wrtchatr(5, 'x', 14, 1);
  cursor_now();
  curlocat(2, 78);
  wrtchatr(5, 'y', 4, 2);  // runs on into the next row
  curlocat(2, 0);
  wrtch(3, 'z');  // the cells keep their attributes
  curlocat(3, 0);
  colrprtc('c', 10, 3);
  cursor_now();
  colrprta('a', 20, 5);  // a foreground of 16 to 127 blinks
  cursor_now();
  colrprta('b', 7, 9);  // background 9 keeps three bits
  cursor_now();
  zul_bac16 = 1;
  curlocat(4, 0);
  colrprts("bright background", 15, 12);
  cursor_now();
  zul_bac16 = 2;  // as 0
  colrprts(" and not", 15, 12);
  zul_bac16 = 0;
  curlocat(5, 70);
  colrprts("runs past the right edge", 2, 0);
  cursor_now();
  curlocat(6, 0);
  colrprtb("field\tand\0more", 3, 1, 12);
  cursor_now();
  curlocat(7, 0);
  note(colrprtn("at most", 6, 0, 4));
  note(colrprtn("end", 6, 0, 40));
  cursor_now();
  curlocat(8, 0);
  editprtb("ed\tit\0x", 5, 2, 8);
  cursor_now();
  curlocat(9, 0);
  note(editprtn("tab\there", 1, 7, 20));
  note(editprtn("a\tb", 1, 7, 2));
  cursor_now();
  for (int16_t col = 0; col < 3; ++col) {
    curlocat(3, col);
    note(rdchatr(&ch, &fg, &bg));
    note(ch);
    note(fg);
    note(bg);
  }
  curlocat(10, 5);
  wrtchtty('T', 4);
  wrtchtty('\r', 0);
  wrtchtty('\n', 0);
  wrtchtty('U', 0);
  wrtchtty(8, 0);
  wrtchtty(8, 0);
  wrtchtty(8, 0);  // never back past column 0
  wrtchtty('V', 0);
  cursor_now();
  curlocat(12, 79);
  wrtchtty('W', 0);  // wraps to the next row
  cursor_now();
  snap();

  // The last page's cells run on past the end of text memory: dropped.
  bios(0x0507);
  curlocat(24, 75);
  wrtchatr(200, 'E', 1, 6);
  curlocat(24, 70);
  colrprts("the end of text memory", 14, 4);
  cursor_now();
  snap();
  bios(0x0500);
}

// Teletype output that scrolls the page. The new line takes the attribute
// of the cell where the cursor then stands; it is 07h here, as DOSBox
// fills with 07h whatever the cell holds.
void screen_teletype() {
  bios(0x0003);
  for (uint8_t row = 0; row < 25; ++row) {
    curlocat(row, 0);
    colrprtn("line of text", uint8_t(row % 15 + 1), 0, 0);
  }
  curlocat(24, 20);
  wrtchtty('\n', 0);  // past the last row: one line up
  cursor_now();
  curlocat(24, 78);
  wrtchtty('y', 0);
  wrtchtty('z', 0);  // wraps past the last row: one line up again
  cursor_now();
  curlocat(27, 3);  // beyond the last row: written there, no scroll
  wrtchtty('Q', 0);
  cursor_now();
  wrtchtty('\n', 0);
  cursor_now();
  snap();
}

// The mode-select values of the other text modes.
void screen_modes() {
  bios(0x0000);
  int16_t mode, cols, page;
  getscmod(&mode, &cols, &page);
  note(mode);
  note(cols);
  snap();
  bios(0x0002);
  getscmod(&mode, &cols, &page);
  note(mode);
  note(cols);
  snap();
}

// What each video function hands back in every register, from registers
// that hold values of their own.
void bios_registers() {
  bios(0x0003);
  struct Call {
    uint16_t ax, bx, cx, dx;
  };
  static const Call calls[] = {
      {0x0200, 0x0011, 0x2233, 0x0A05},  // set cursor: row 10, column 5
      {0x0344, 0x0055, 0x6677, 0x8899},  // read cursor
      {0x0600, 0x0700, 0x0101, 0x0303},  // scroll a window
      {0x0800, 0x0011, 0x2233, 0x4455},  // read cell
      {0x0941, 0x001E, 0x0003, 0x4455},  // write cells
      {0x0A42, 0x0011, 0x0002, 0x4455},  // write characters
      {0x0E43, 0x0011, 0x2233, 0x4455},  // teletype
      {0x0F00, 0x0011, 0x2233, 0x4455},  // read mode
      {0x0500, 0x0011, 0x2233, 0x4455},  // select page 0
  };
  for (const Call& c : calls) {
    pcregs r{};
    r.ax = c.ax;
    r.bx = c.bx;
    r.cx = c.cx;
    r.dx = c.dx;
    r.si = 0x1357;
    r.di = 0x2468;
    r.ds = r.es = pc_dataseg();
    pc_int(pc::vec::kVideo, &r);
    note(r.ax);
    note(r.bx);
    note(r.cx);
    note(r.dx);
    note(r.si);
    note(r.di);
    note(r.es == pc_dataseg());
    note(r.carry);
  }
  snap();
}

// 50 rows with the 8x8 font: clrscrn clears as far as zul_rows says.
void screen_50_rows() {
  bios(0x0003);
  bios(0x1112, 0);
  fill_page(0, 4000);
  zul_rows = 24;
  clrscrn();  // rows 25 to 49 keep their contents
  curlocat(30, 3);
  colrprts("row 30", 14, 1);
  cursor_now();
  snap();
  zul_rows = 49;
  clrscrn();
  cursor_now();
  zul_rows = 200;  // the BIOS clips the window to the last row
  curlocat(49, 0);
  colrprts("last row", 14, 1);
  clrscrn();
  zul_rows = 24;
  snap();

  // 28 rows with the 8x14 font, then back to 25 with the 8x16 one; the
  // cursors go home, the screen stays.
  bios(0x1111, 0);
  curlocat(27, 10);
  colrprts("row 27", 10, 0);
  cursor_now();
  zul_rows = 26;
  clrscrn();
  snap();
  bios(0x1114, 0);
  cursor_now();
  zul_rows = 24;
  snap();
  bios(0x0003);
}

// The speaker: tones end, and leave it off (port 61h bits 0 and 1; DOSBox
// toggles bits 4 and 5 on every read).
void speaker() {
  const auto speaker_bits = [] {
    note(pc_inb(pc::port::kSystemControl) & pc::pit::kSpeakerBits);
  };
  sound1(1000, 2);
  speaker_bits();
  sound1(0, 1);  // a wait without a tone
  speaker_bits();
  sound1(440, 0);  // no wait at all
  speaker_bits();
  beep();
  speaker_bits();
}

void files() {
  static char block[300];
  for (int i = 0; i < 300; ++i) block[i] = char(i * 7 + 1);
  uint16_t h = 0, actual = 0;
  note(creatfil("A.TXT", 0, &h));
  note(h);
  note(writefil(h, 5, "hello", &actual));
  note(actual);
  note(writefil(h, 300, block, &actual));
  note(actual);
  note(writefil(h, 0, block, &actual));  // cuts at the position: nothing
  note(actual);
  note(closefil(h));
  note(closefil(h));  // not open any more
  note(writefil(h, 1, block, &actual));
  note(actual);

  // Standard output takes the bytes as they are.
  note(writefil(1, 7, "out\r\n\x1a\n", &actual));
  note(actual);

  // An existing file is cut to zero length.
  note(creatfil("A.TXT", 0, &h));
  note(writefil(h, 3, "new", &actual));
  note(closefil(h));

  // A read-only file still comes with a handle that writes.
  note(creatfil("RO.TXT", 1, &h));
  note(writefil(h, 4, "kept", &actual));
  note(actual);
  note(closefil(h));

  note(creatfil("NODIR\\C.TXT", 0, &h));
  note(h);
  note(closefil(0x7FFF));

  // Attributes: a directory is refused, hidden, system and archive are
  // accepted. (A volume label, 08h, is refused by a PC's DOS; DOSBox
  // creates a file.)
  static const int16_t attrs[] = {0x10, 0x02, 0x04, 0x20, 0x23, -1};
  for (int i = 0; i < 6; ++i) {
    const int16_t attr = attrs[i];
    char name[] = "ATTR0.TXT";
    name[4] = char('0' + i);
    const int16_t status = creatfil(name, attr, &h);
    note(status);
    note(h);
    if (status == 0) note(closefil(h));
  }
  // SUB is a directory (the test makes it): a file goes in it. (Creating
  // SUB itself gives 5 on a PC, 2 under DOSBox.)
  note(creatfil("SUB\\IN.TXT", 0, &h));
  note(writefil(h, 2, "in", &actual));
  note(closefil(h));

  // Handles 5 to 19, then no more.
  uint16_t handles[20];
  int n = 0;
  for (; n < 20; ++n) {
    char name[] = "H0.TXT";
    name[1] = char('A' + n);
    const int16_t status = creatfil(name, 0, &handles[n]);
    note(status);
    note(handles[n]);
    if (status != 0) break;
  }
  for (int i = 0; i < n; ++i) note(closefil(handles[i]));

  // AUX and PRN may be closed, and their numbers are handed out again.
  note(closefil(3));
  note(closefil(4));
  note(creatfil("AGAIN.TXT", 0, &h));
  note(h);
  note(writefil(h, 5, "again", &actual));
  note(closefil(h));
  note(closefil(3));
}

// ---- The services a program reads and keeps its files with -------------

pcregs dos_call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                uint16_t di = 0) {
  pcregs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.di = di;
  r.ds = r.es = pc_dataseg();
  pc_int(pc::vec::kDos, &r);
  return r;
}

void note_answer(const pcregs& r) {
  note(r.carry);
  note(r.ax);
}

// The carry, and AX where it is an error code: many functions leave no
// answer in AX, and DOSes leave different things there.
void note_outcome(const pcregs& r) {
  note(r.carry);
  if (r.carry) note(r.ax);
}

// Function ah on the name, with AL and CX; the outcome noted.
pcregs on_name(uint8_t ah, const char* name, uint8_t al = 0, uint16_t cx = 0) {
  const pcregs r = dos_call(uint16_t(ah << 8 | al), 0, cx, pc_nearz(name));
  note_outcome(r);
  return r;
}

uint16_t open_file(const char* name, uint8_t mode) {
  return on_name(0x3D, name, mode).ax;
}

// 42h: the pointer it leaves, both halves noted.
void seek(uint16_t h, uint8_t how, int32_t by) {
  const uint32_t u = uint32_t(by);
  const pcregs r =
      dos_call(uint16_t(0x4200 | how), h, uint16_t(u >> 16), uint16_t(u));
  note(r.carry);
  note(r.dx);
  note(r.ax);
}

// 3Fh of n bytes: the count, and the sum and first bytes of what came.
void read(uint16_t h, uint16_t n) {
  static char buf[512];
  const uint16_t at = pc_near(buf, n);
  const pcregs r = dos_call(0x3F00, h, n, at);
  note_answer(r);
  if (r.carry) return;
  uint16_t sum = 0;
  for (uint16_t i = 0; i < r.ax; ++i) {
    const uint8_t b = pc_peekb(pc_dataseg(), uint16_t(at + i));
    sum = uint16_t(sum * 31 + b);
    if (i < 4) note(b);
  }
  note(sum);
}

void write(uint16_t h, const char* bytes, uint16_t n) {
  uint16_t actual = 0;
  note(writefil(h, n, bytes, &actual));
  note(actual);
}

// Every name a search finds, in the order of their names (the order of a
// folder is the disk's own), each with its attribute and size.
void find_all(const char* pattern, uint16_t mask) {
  constexpr int kMost = 64;
  static char names[kMost][13];
  static uint8_t attrs[kMost];
  static uint16_t sizes[kMost];
  int n = 0;
  pcregs r = dos_call(0x4E00, 0, mask, pc_nearz(pattern));
  while (r.carry == 0 && n < kMost) {
    for (uint16_t i = 0; i < 13; ++i)
      names[n][i] = char(pc_peekb(pc_dataseg(), uint16_t(0x80 + 0x1E + i)));
    names[n][12] = 0;
    attrs[n] = pc_peekb(pc_dataseg(), 0x80 + 0x15);
    sizes[n] = pc_peekw(pc_dataseg(), 0x80 + 0x1A);
    ++n;
    r = dos_call(0x4F00);
  }
  note_answer(r);
  note(n);
  for (int i = 1; i < n; ++i) {  // insertion sort by name
    for (int j = i; j > 0 && strcmp(names[j - 1], names[j]) > 0; --j) {
      char t[13];
      memcpy(t, names[j], 13);
      memcpy(names[j], names[j - 1], 13);
      memcpy(names[j - 1], t, 13);
      const uint8_t a = attrs[j];
      attrs[j] = attrs[j - 1];
      attrs[j - 1] = a;
      const uint16_t z = sizes[j];
      sizes[j] = sizes[j - 1];
      sizes[j - 1] = z;
    }
  }
  for (int i = 0; i < n; ++i) {
    for (int k = 0; names[i][k] != 0; ++k) note(uint8_t(names[i][k]));
    // DOSBox keeps no read-only attribute, gives folders the archive bit
    // and the host's size.
    note(attrs[i] & 0x10);
    if ((attrs[i] & 0x10) == 0) note(sizes[i]);
  }
}

// 2Ah's date as a directory entry keeps it.
uint16_t dos_date_today() {
  const pcregs d = dos_call(0x2A00);
  return uint16_t((d.cx - 1980) << 9 | (d.dx >> 8) << 5 | (d.dx & 0x1F));
}

void file_reads() {
  // The screen snapshots are done: their buffer holds the bytes to write.
  char* const block = reinterpret_cast<char*>(snapshot);
  for (int i = 0; i < 1000; ++i) block[i] = char(i * 3 + 1);
  uint16_t h = 0, actual = 0;
  creatfil("R.TXT", 0, &h);
  writefil(h, 1000, block, &actual);
  closefil(h);

  h = open_file("R.TXT", 0);
  read(h, 10);
  seek(h, 0, 500);
  read(h, 4);
  seek(h, 1, -100);
  read(h, 4);
  seek(h, 2, 0);
  seek(h, 2, -10);
  read(h, 100);  // short: the last 10
  read(h, 100);  // nothing
  seek(h, 2, 50);
  read(h, 10);        // past the end: nothing
  write(h, "no", 2);  // opened for reading
  note(closefil(h));

  h = open_file("R.TXT", 1);
  write(h, "WXYZ", 4);
  read(h, 4);  // opened for writing
  note(closefil(h));
  h = open_file("R.TXT", 2);
  seek(h, 2, 0);
  write(h, "tail", 4);
  seek(h, 0, 0);
  read(h, 8);
  note(closefil(h));

  // (An origin of 3 and access code 3 are left out: MS-DOS gives 1 and
  // 0Ch, DOSBox 6 and 5.)
  open_file("NONE.TXT", 0);
  open_file("NODIR\\X.TXT", 0);
  read(19, 4);  // no such handle
  seek(19, 0, 0);

  // A file read back through the handle that writes it, bytes held back
  // on Linux among them. (Through another handle, DOSBox sees only what
  // its own buffers have written.)
  char* const more = reinterpret_cast<char*>(snapshot);
  for (int i = 0; i < 6000; ++i) more[i] = char(i * 5 + 2);
  uint16_t w = 0;
  creatfil("W.TXT", 0, &w);
  writefil(w, 4096, more, &actual);
  writefil(w, 1904, more + 4096, &actual);
  seek(w, 0, 5990);
  read(w, 10);
  seek(w, 0, 100);
  write(w, "over", 4);
  seek(w, 0, 98);
  read(w, 8);
  seek(w, 2, 0);
  // A date and time for the file: 31 December 1999, 23:59:58. (DOSBox
  // takes them and keeps nothing, so only the outcomes are compared; it
  // also takes an AL of 2, which MS-DOS refuses.)
  note_outcome(
      dos_call(0x5701, w, 23 << 11 | 59 << 5 | 29, 19 << 9 | 12 << 5 | 31));
  note_outcome(dos_call(0x5700, w));
  note(closefil(w));
  const uint16_t r = open_file("W.TXT", 0);
  seek(r, 2, 0);
  seek(r, 0, 96);
  read(r, 12);
  note(closefil(r));
}

void file_names() {
  // Attributes as a file has them; DOSBox gives folders the archive bit
  // too, keeps no read-only attribute of its own and says 2 for a missing
  // folder, so none of those is here.
  note(on_name(0x43, "R.TXT").cx);
  on_name(0x43, "NONE.TXT");
  on_name(0x43, "R.TXT", 1, 0x20);
  note(on_name(0x43, "R.TXT").cx);

  on_name(0x41, "NONE.TXT");
  static char names[] = "R.TXT\0S.TXT\0W.TXT\0NONE.TXT\0X.TXT";
  const uint16_t at = pc_near(names, sizeof names);
  note_answer(dos_call(0x5600, 0, 0, at, uint16_t(at + 6)));  // R to S
  note_answer(dos_call(0x5600, 0, 0, uint16_t(at + 6), uint16_t(at + 12)));
  note_answer(dos_call(0x5600, 0, 0, uint16_t(at + 18), uint16_t(at + 27)));
  on_name(0x41, "S.TXT");
  open_file("S.TXT", 0);

  // Folders, and names relative to the current one.
  on_name(0x39, "NEWDIR");
  on_name(0x39, "NEWDIR");
  on_name(0x3B, "NEWDIR");
  uint16_t h = 0, actual = 0;
  creatfil("IN.TXT", 0, &h);
  writefil(h, 2, "in", &actual);
  closefil(h);
  creatfil("B.DAT", 0, &h);
  closefil(h);
  creatfil("C.TXT", 0, &h);
  writefil(h, 3, "ccc", &actual);
  closefil(h);
  on_name(0x39, "DEEP");
  static char cwd[64];
  const uint16_t buf = pc_near(cwd, 64);
  pcregs r{};
  r.ax = 0x4700;
  r.ds = r.es = pc_dataseg();
  r.si = buf;
  pc_int(pc::vec::kDos, &r);
  note(r.carry);
  uint16_t last = 0;  // the path's last part only: the rest is the host's
  for (uint16_t i = 0; i < 64 && pc_peekb(pc_dataseg(), uint16_t(buf + i)); ++i)
    if (pc_peekb(pc_dataseg(), uint16_t(buf + i)) == '\\')
      last = uint16_t(i + 1);
  for (uint16_t i = last; i < 64; ++i) {
    const uint8_t c = pc_peekb(pc_dataseg(), uint16_t(buf + i));
    note(c);
    if (c == 0) break;
  }
  on_name(0x3B, "..");
  on_name(0x3A, "NEWDIR");  // not empty
  on_name(0x39, "GONE");
  on_name(0x3A, "GONE");
  on_name(0x3A, "GONE");
  on_name(0x3B, "NONE");

  // Finds, in the default DTA at 80h.
  const pcregs d = dos_call(0x2F00);
  note(d.bx);
  note(d.es == pc_dataseg());
  find_all("W.*", 0);
  find_all("?.TXT", 0);
  find_all("NEWDIR\\*.*", 0x10);
  find_all("NEWDIR\\*.*", 0);
  find_all("NEWDIR\\*.TXT", 0);
  find_all("NEWDIR\\?.*", 0);
  find_all("NEWDIR\\*", 0x10);
  find_all("NEWDIR\\DEEP\\*.*", 0x10);
  find_all("NONE.*", 0);
  find_all("NODIR\\*.*", 0);
  note_answer(dos_call(0x4F00));  // after the end
  // A file written today has today's date on both machines.
  on_name(0x4E, "NEWDIR\\IN.TXT");
  note(pc_peekw(pc_dataseg(), 0x80 + 0x18) == dos_date_today());

  const pcregs v = dos_call(0x3000);
  note(v.ax);
  note(dos_call(0x1900).ax & 0xFF);
  const pcregs date = dos_call(0x2A00);  // both clocks read the host's
  note(date.cx);
  note(date.dx);
  note(date.ax & 0xFF);
  note(dos_call(0x3600, 0, 0, 1).ax);  // A:, which neither has
}

}  // namespace

pcregs keys(uint16_t ax, uint16_t cx = 0) {
  pcregs r{};
  r.ax = ax;
  r.cx = cx;
  pc_int(pc::vec::kKeyboard, &r);
  return r;
}

// Keys in the ring, counted from head and tail.
uint16_t keys_waiting() {
  const uint16_t size = pc::bda::kKeyRingEnd - pc::bda::kKeyRing;
  const uint16_t head = pc_peekw(pc::seg::kBda, pc::bda::kKeyHead);
  const uint16_t tail = pc_peekw(pc::seg::kBda, pc::bda::kKeyTail);
  return uint16_t((tail - head + size) % size / 2);
}

// Keys placed in the BIOS buffer with INT 16h 05h, read back with the
// enhanced functions and with the old ones, which pass over the keys the
// old keyboard lacked. No call looks at an empty buffer: with no keyboard
// at all, the emulated PC's holds an Esc.
void keyboard() {
  pcregs r{};
  r.ax = 0x0C00;  // DOS: empty the keyboard buffer
  pc_int(pc::vec::kDos, &r);
  note(keys_waiting());
  static const uint16_t kWords[] = {0x1E61, 0x48E0, 0x8DE0, 0x1AF0,
                                    0xE00D, 0x8600, 0xE02F, 0x4800};
  for (uint16_t w : kWords) note(keys(0x0500, w).ax & 0xFF);
  note(keys_waiting());
  for (uint16_t i = 0; i < 8; ++i) {
    r = keys(0x1100);
    note(r.zero);
    note(r.ax);
    note(keys(0x1000).ax);
  }
  for (uint16_t w : kWords) keys(0x0500, w);
  // 1E61; 48E0 as 4800; 8DE0 and 1AF0 passed over; E00D as 1C0D; 8600
  // passed over; E02F as 352F; 4800.
  for (uint16_t i = 0; i < 5; ++i) {
    r = keys(0x0100);
    note(r.zero);
    note(r.ax);
    note(keys(0x0000).ax);
  }
  note(keys_waiting());
  // Fifteen keys fill the ring; the sixteenth finds it full.
  for (uint16_t i = 0; i < 16; ++i) note(keys(0x0500, 0x1E61).ax & 0xFF);
  note(keys_waiting());
  r.ax = 0x0C00;
  pc_int(pc::vec::kDos, &r);
  note(keys_waiting());
}

int main() {
  uint16_t results_file = 0, actual = 0;
  creatfil("SCREEN.BIN", 0, &screen_file);
  screen_40_columns();
  screen_80_columns();
  screen_cells();
  screen_teletype();
  screen_modes();
  bios_registers();
  screen_50_rows();
  speaker();
  files();
  file_reads();
  file_names();
  keyboard();
  creatfil("RESULTS.BIN", 0, &results_file);
  writefil(results_file, uint16_t(nresults * 2), results, &actual);
  closefil(results_file);
  closefil(screen_file);
  return 0;
}
