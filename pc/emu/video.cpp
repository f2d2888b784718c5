// video.cpp - the video BIOS (INT 10h) over the emulated text memory.
//
// All video state lives where a PC BIOS keeps it: mode, geometry, active
// page and the eight cursors in the BIOS data area, the screen in text
// memory. Nothing is cached here, so a program that changes the data area
// behind the BIOS's back is honoured, as on a real PC.
//
// Cells are addressed as the BIOS does, in 16-bit arithmetic within the
// video buffer: page * page size + (row * columns + column) * 2. Whatever
// the registers or the data area say, a byte at an offset of 32 KiB or
// more is dropped (reads give 0), so nothing lands outside text memory.
//
// A page number of 8 or more names no page: it has no cursor (its cursor
// slot would be the cursor shape and the bytes after it), so functions
// that need one ignore it, 03h reports row 0, column 0, and 08h reports a
// character 0 with attribute 0, as cells beyond text memory read.
#include <algorithm>

#include "internal.h"

namespace pcemu {
namespace {

constexpr uint8_t kPages = 8;
constexpr uint16_t kBlank = 0x0720;  // a blank, light grey on black
constexpr uint16_t kCursorShape = 0x0607;

struct ModeInfo {
  uint8_t mode;
  uint16_t columns;
  uint16_t page_size;
  uint16_t text_seg;
  uint16_t crtc_port;
};

constexpr ModeInfo kModes[] = {
    {0, 40, 0x0800, kColourTextSeg, 0x3D4},
    {1, 40, 0x0800, kColourTextSeg, 0x3D4},
    {2, 80, 0x1000, kColourTextSeg, 0x3D4},
    {3, 80, 0x1000, kColourTextSeg, 0x3D4},
    {7, 80, 0x1000, kMonoTextSeg, 0x3B4},
};

const ModeInfo* find_mode(uint8_t mode) {
  for (const ModeInfo& m : kModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

// ---- The BIOS data area -------------------------------------------------

uint8_t bda8(uint16_t off) { return memory()[linear(kBdaSeg, off)]; }
uint16_t bda16(uint16_t off) {
  return uint16_t(bda8(off) | bda8(uint16_t(off + 1)) << 8);
}
void set_bda8(uint16_t off, uint8_t v) { memory()[linear(kBdaSeg, off)] = v; }
void set_bda16(uint16_t off, uint16_t v) {
  set_bda8(off, uint8_t(v));
  set_bda8(uint16_t(off + 1), uint8_t(v >> 8));
}

uint8_t current_page() { return bda8(bda::kActivePage); }
uint16_t columns_word() { return bda16(bda::kColumns); }
uint8_t last_row() { return bda8(bda::kRowsLess1); }
uint16_t page_size() { return bda16(bda::kPageSize); }

Cursor get_cursor(uint8_t page) {
  const uint16_t slot = uint16_t(bda::kCursors + 2 * page);
  return {bda8(uint16_t(slot + 1)), bda8(slot)};
}
void put_cursor(uint8_t page, uint8_t row, uint8_t col) {
  const uint16_t slot = uint16_t(bda::kCursors + 2 * page);
  set_bda8(slot, col);
  set_bda8(uint16_t(slot + 1), row);
}

// ---- Text memory --------------------------------------------------------

// The current adapter's text memory: monochrome in mode 7, else colour.
uint32_t text_base() {
  return linear(bda8(bda::kMode) == 7 ? kMonoTextSeg : kColourTextSeg, 0);
}

uint8_t vram_read(uint16_t off) {
  return off < kTextMemSize ? memory()[text_base() + off] : 0;
}
void vram_write(uint16_t off, uint8_t v) {
  if (off < kTextMemSize) memory()[text_base() + off] = v;
}

uint16_t bios_offset(uint8_t page, uint8_t row, uint8_t col) {
  // Unsigned 32-bit products cut to 16 bits wrap exactly as the BIOS's do.
  return uint16_t(uint32_t{page} * page_size() +
                  (uint32_t{row} * columns_word() + col) * 2u);
}

// ---- Telling the console ------------------------------------------------

// Set when the current BIOS call changed something the terminal shows.
bool changed = false;

// n bytes from off, wrapping at 16 bits as the BIOS's addressing does.
void touch(uint16_t off, uint32_t n) {
  changed = true;
  if (n >= 0x10000) {
    detail::console_touch(0, kTextMemSize);
    return;
  }
  const uint32_t first = std::min<uint32_t>(n, 0x10000u - off);
  detail::console_touch(off, first);
  if (n > first) detail::console_touch(0, n - first);
}
void touch_cursor() {
  changed = true;
  detail::console_touch_cursor();
}
void touch_all() {
  changed = true;
  detail::console_touch_all();
}

// ---- The functions ------------------------------------------------------

// What the BIOS writes to the CGA mode-select register for a text mode,
// and keeps a copy of at 0465h; and the palette register's copy at 0466h.
uint8_t mode_select(uint8_t mode) {
  switch (mode) {
    case 0:
      return 0x2C;
    case 1:
      return 0x28;
    case 2:
      return 0x2D;
    default:  // 3, and 7 on a monochrome adapter
      return 0x29;
  }
}
constexpr uint8_t kPaletteAfterModeSet = 0x30;

// Function 00h; AL bit 7 keeps the contents of text memory.
bool apply_mode(uint8_t al) {
  const ModeInfo* m = find_mode(al & 0x7F);
  if (m == nullptr) return false;
  set_bda8(bda::kMode, m->mode);
  set_bda16(bda::kColumns, m->columns);
  set_bda16(bda::kPageSize, m->page_size);
  set_bda16(bda::kPageStart, 0);
  for (uint8_t p = 0; p < kPages; ++p) put_cursor(p, 0, 0);
  set_bda16(bda::kCursorShape, kCursorShape);
  set_bda8(bda::kActivePage, 0);
  set_bda8(bda::kModeSelect, mode_select(m->mode));
  set_bda8(bda::kPalette, kPaletteAfterModeSet);
  set_bda16(0x63, m->crtc_port);  // where programs tell colour from mono
  set_bda8(bda::kRowsLess1, 24);
  set_bda16(bda::kCharHeight, 16);
  if ((al & 0x80) == 0) {
    uint8_t* text = memory() + linear(m->text_seg, 0);
    for (uint32_t i = 0; i < kTextMemSize; i += 2) {
      text[i] = uint8_t(kBlank);
      text[i + 1] = uint8_t(kBlank >> 8);
    }
  }
  touch_all();
  return true;
}

bool apply_page(uint8_t page) {
  if (page >= kPages) return false;
  set_bda8(bda::kActivePage, page);
  set_bda16(bda::kPageStart, uint16_t(page * page_size()));
  touch_all();
  return true;
}

// Functions 06h (up) and 07h (down) on the active page.
void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
            uint8_t bottom, uint8_t right) {
  const uint8_t page = current_page();
  const uint16_t cols = columns_word();
  if (page >= kPages || cols == 0) return;
  if (top > bottom || left > right) return;
  bottom = std::min(bottom, last_row());
  right = uint8_t(std::min<uint16_t>(right, uint16_t(cols - 1)));
  // A window that starts below the last row (or right of the last
  // column) holds no cell of the screen.
  if (top > bottom || left > right) return;

  const int height = bottom - top + 1;
  const int shift = lines == 0 || lines >= height ? height : lines;
  const uint32_t bytes = uint32_t(right - left + 1) * 2;
  for (int i = 0; i < height; ++i) {
    // Up: fill from the top so every source row is read before it is
    // overwritten; down: from the bottom.
    const int row = up ? top + i : bottom - i;
    const int src = up ? row + shift : row - shift;
    const bool copy = src >= top && src <= bottom;
    for (int col = left; col <= right; ++col) {
      const uint16_t to = bios_offset(page, uint8_t(row), uint8_t(col));
      uint8_t ch = ' ', at = attr;
      if (copy) {
        const uint16_t from = bios_offset(page, uint8_t(src), uint8_t(col));
        ch = vram_read(from);
        at = vram_read(uint16_t(from + 1));
      }
      vram_write(to, ch);
      vram_write(uint16_t(to + 1), at);
    }
    touch(bios_offset(page, uint8_t(row), left), bytes);
  }
}

// Functions 09h and 0Ah: count cells from page's cursor, linearly on
// through memory; the cursor stays.
void write_cells(uint8_t page, uint8_t ch, const uint8_t* attr,
                 uint16_t count) {
  if (page >= kPages || count == 0) return;
  const Cursor at = get_cursor(page);
  const uint16_t start = bios_offset(page, at.row, at.col);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t off = uint16_t(start + 2 * i);
    vram_write(off, ch);
    if (attr != nullptr) vram_write(uint16_t(off + 1), *attr);
  }
  touch(start, uint32_t{count} * 2);
}

// One row down for the teletype. On the last row the page scrolls up,
// the new line taking the attribute of the cell at (row, attr_col);
// a cursor already below the last row just moves on.
void teletype_down(uint8_t page, uint8_t& row, uint8_t attr_col) {
  if (row != last_row()) {
    ++row;
    return;
  }
  const uint8_t attr =
      vram_read(uint16_t(bios_offset(page, row, attr_col) + 1));
  const uint16_t cols = columns_word();
  if (cols == 0) return;
  scroll(true, 1, attr, 0, 0, row,
         uint8_t(std::min<uint16_t>(uint16_t(cols - 1), 0xFF)));
}

// Function 0Eh, always on the active page.
void teletype(uint8_t ch) {
  const uint8_t page = current_page();
  if (page >= kPages) return;
  // The bell is the speaker's business; the screen stays as it is.
  if (ch == 0x07) return;
  Cursor c = get_cursor(page);
  switch (ch) {
    case 0x08:
      if (c.col > 0) --c.col;
      break;
    case 0x0D:
      c.col = 0;
      break;
    case 0x0A:
      teletype_down(page, c.row, c.col);
      break;
    default: {
      const uint16_t off = bios_offset(page, c.row, c.col);
      vram_write(off, ch);
      touch(off, 1);
      // As the BIOS compares: only the step onto the column count wraps;
      // a cursor already past the row's end moves on in 8 bits.
      const uint8_t written = c.col;
      c.col = uint8_t(c.col + 1);
      if (c.col == columns_word()) {
        c.col = 0;
        teletype_down(page, c.row, written);
      }
      break;
    }
  }
  put_cursor(page, c.row, c.col);
  touch_cursor();
}

}  // namespace

namespace detail {

void video_reset() { apply_mode(3); }

int32_t cell_offset(uint8_t page, int row, int col) {
  if (page >= kPages || row < 0 || col < 0) return -1;
  const int64_t off =
      int64_t{page} * page_size() + (int64_t{row} * columns_word() + col) * 2;
  return off + 2 <= int64_t{kTextMemSize} ? int32_t(off) : -1;
}

}  // namespace detail

void video_bios(pcregs& r) {
  detail::ensure_on();
  changed = false;
  const uint8_t ah = uint8_t(r.ax >> 8), al = uint8_t(r.ax);
  const uint8_t bh = uint8_t(r.bx >> 8), bl = uint8_t(r.bx);
  const uint8_t ch = uint8_t(r.cx >> 8), cl = uint8_t(r.cx);
  const uint8_t dh = uint8_t(r.dx >> 8), dl = uint8_t(r.dx);
  switch (ah) {
    case 0x00:
      apply_mode(al);
      break;
    case 0x02:
      // No range check: any row and column are stored as they are.
      if (bh < kPages) {
        put_cursor(bh, dh, dl);
        if (bh == current_page()) touch_cursor();
      }
      break;
    case 0x03: {
      const Cursor c = bh < kPages ? get_cursor(bh) : Cursor{0, 0};
      r.dx = uint16_t(c.row << 8 | c.col);
      r.cx = bda16(bda::kCursorShape);
      break;
    }
    case 0x05:
      apply_page(al);
      break;
    case 0x06:
    case 0x07:
      scroll(ah == 0x06, al, bh, ch, cl, dh, dl);
      break;
    case 0x08:
      if (bh < kPages) {
        const Cursor c = get_cursor(bh);
        const uint16_t off = bios_offset(bh, c.row, c.col);
        r.ax = uint16_t(vram_read(uint16_t(off + 1)) << 8 | vram_read(off));
      } else {
        r.ax = 0;
      }
      break;
    case 0x09:
      write_cells(bh, al, &bl, r.cx);
      break;
    case 0x0A:
      write_cells(bh, al, nullptr, r.cx);
      break;
    case 0x0E:
      teletype(al);
      break;
    case 0x0F:
      r.ax = uint16_t(uint8_t(columns_word()) << 8 | bda8(bda::kMode));
      r.bx = uint16_t(current_page() << 8 | bl);
      break;
    default:
      break;
  }
  if (changed) detail::console_sync();
}

// ---- Control interface --------------------------------------------------

bool set_mode(uint8_t mode) {
  detail::ensure_on();
  if (!apply_mode(mode)) return false;
  detail::console_sync();
  return true;
}

bool set_rows(int rows) {
  detail::ensure_on();
  if (rows != 25 && rows != 43 && rows != 50) return false;
  const ModeInfo* m = find_mode(bda8(bda::kMode));
  if (m == nullptr) return false;
  set_bda8(bda::kRowsLess1, uint8_t(rows - 1));
  // The 8-line font gives 43 rows on 350 lines and 50 on 400.
  set_bda16(bda::kCharHeight, rows == 25 ? 16 : 8);
  const uint16_t size =
      rows == 25 ? m->page_size : uint16_t(rows * m->columns * 2 + 0x100);
  set_bda16(bda::kPageSize, size);
  const uint8_t page = current_page();
  if (page < kPages) set_bda16(bda::kPageStart, uint16_t(page * size));
  touch_all();
  detail::console_sync();
  return true;
}

bool select_page(uint8_t page) {
  detail::ensure_on();
  if (!apply_page(page)) return false;
  detail::console_sync();
  return true;
}

uint8_t video_mode() {
  detail::ensure_on();
  return bda8(bda::kMode);
}

int columns() {
  detail::ensure_on();
  return columns_word();
}

int rows() {
  detail::ensure_on();
  return last_row() + 1;
}

uint8_t active_page() {
  detail::ensure_on();
  return current_page();
}

Cursor cursor(uint8_t page) {
  detail::ensure_on();
  return page < kPages ? get_cursor(page) : Cursor{0, 0};
}

uint16_t cell(uint8_t page, int row, int col) {
  detail::ensure_on();
  const int32_t off = detail::cell_offset(page, row, col);
  if (off < 0) return 0;
  const uint8_t* p = memory() + text_base() + off;
  return uint16_t(p[0] | p[1] << 8);
}

void set_cell(uint8_t page, int row, int col, uint16_t value) {
  detail::ensure_on();
  const int32_t off = detail::cell_offset(page, row, col);
  if (off < 0) return;
  uint8_t* p = memory() + text_base() + off;
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
  detail::console_touch(uint32_t(off), 2);
  detail::console_sync();
}

std::vector<std::string> page_text(uint8_t page) {
  detail::ensure_on();
  // The BIOS reports at most 255 columns (function 0Fh returns them in a
  // byte); a larger count in the data area would only make huge strings.
  const int cols = std::min(columns(), 255);
  std::vector<std::string> text(size_t(rows()), std::string(size_t(cols), ' '));
  for (int r = 0; r < rows(); ++r) {
    for (int c = 0; c < cols; ++c) {
      const uint8_t ch = uint8_t(cell(page, r, c));
      if (ch != 0) text[size_t(r)][size_t(c)] = char(ch);
    }
  }
  return text;
}

}  // namespace pcemu
