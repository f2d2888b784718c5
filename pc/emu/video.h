// video.h - what the files of the video BIOS share.
//
// All video state lives where a PC BIOS keeps it: mode, geometry, active
// page and the eight cursors in the BIOS data area, the screen in text
// memory. Nothing is cached, so a program that changes the data area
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
#ifndef ZUL_PC_EMU_VIDEO_H
#define ZUL_PC_EMU_VIDEO_H

#include <algorithm>
#include <cstdint>

#include "internal.h"

namespace pcemu::video {

inline constexpr uint16_t kBlank = pc::attr::kNormal << 8 | ' ';  // a blank
inline constexpr uint16_t kCursorShape = 0x0607;
inline constexpr int kRowsAfterModeSet = 25;
inline constexpr uint16_t kCharHeightAfterModeSet = 16;

struct ModeInfo {
  uint8_t mode;
  uint16_t columns;
  uint16_t page_size;
  uint16_t text_seg;
  uint16_t crtc_port;
};

// The text modes; nullptr for any other mode number.
const ModeInfo* find_mode(uint8_t mode);

// ---- The BIOS data area -------------------------------------------------

// Reads go through the view that the console draws from too.
// The BIOS runs with the machine on: its entry points saw to that.
inline detail::ScreenView screen() { return detail::ScreenView(detail::ram); }

inline uint8_t bda8(uint16_t off) { return screen().bda8(off); }
inline uint16_t bda16(uint16_t off) { return screen().bda16(off); }
inline void set_bda8(uint16_t off, uint8_t v) {
  detail::ram[linear(kBdaSeg, off)] = v;
}
inline void set_bda16(uint16_t off, uint16_t v) {
  set_bda8(off, uint8_t(v));
  set_bda8(uint16_t(off + 1), uint8_t(v >> 8));
}

inline uint8_t current_page() { return bda8(bda::kActivePage); }
inline uint16_t columns_word() { return bda16(bda::kColumns); }
inline uint8_t last_row() { return bda8(bda::kRowsLess1); }
inline uint16_t page_size() { return bda16(bda::kPageSize); }

inline Cursor get_cursor(uint8_t page) { return screen().cursor(page); }
inline void put_cursor(uint8_t page, uint8_t row, uint8_t col) {
  const uint16_t slot = uint16_t(bda::kCursors + 2 * page);
  set_bda8(slot, col);
  set_bda8(uint16_t(slot + 1), row);
}

// ---- Text memory --------------------------------------------------------

// The current adapter's text memory.
inline uint32_t text_base() { return video::text_base(bda8(bda::kMode)); }

inline uint8_t vram_read(uint16_t off) {
  return off < kTextMemSize ? detail::ram[text_base() + off] : 0;
}
inline void vram_write(uint16_t off, uint8_t v) {
  if (off < kTextMemSize) detail::ram[text_base() + off] = v;
}

inline uint16_t bios_offset(uint8_t page, uint8_t row, uint8_t col) {
  // Unsigned 32-bit products cut to 16 bits wrap exactly as the BIOS's do.
  return uint16_t(uint32_t{page} * page_size() +
                  (uint32_t{row} * columns_word() + col) * 2u);
}

// ---- Telling the console ------------------------------------------------

// n bytes from off were written, wrapping at 16 bits as the BIOS's
// addressing does. The console draws them at the end of the library call.
inline void touch(uint16_t off, uint32_t n) {
  if (n >= 0x10000) {
    detail::console_touch(0, kTextMemSize);
    return;
  }
  const uint32_t first = std::min<uint32_t>(n, 0x10000u - off);
  detail::console_touch(off, first);
  if (n > first) detail::console_touch(0, n - first);
}
inline void touch_cursor() { detail::console_touch_cursor(); }
inline void touch_all() { detail::console_touch_all(); }

// ---- The services, one file each ----------------------------------------

bool apply_mode(uint8_t al);    // 00h (video_mode.cpp)
bool apply_page(uint8_t page);  // 05h
void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
            uint8_t bottom, uint8_t right);  // 06h, 07h (video_scroll.cpp)
uint16_t read_cell(uint8_t page);            // 08h (video_cells.cpp)
void write_cells(uint8_t page, uint8_t ch, const uint8_t* attr,
                 uint16_t count);     // 09h, 0Ah
void teletype(uint8_t ch);            // 0Eh (video_teletype.cpp)
void character_generator(pcregs& r);  // 11h (video_font.cpp)

// The page size a VGA BIOS works out for rows of columns cells when a font
// changes the row count: the text and 100h bytes more.
inline uint16_t recalculated_page_size(int rows, uint16_t columns) {
  return uint16_t(rows * columns * 2 + 0x100);
}

// A geometry of rows (25, 43, 50 or 28) in the current text mode, with a
// character height and a page size, as a font load leaves it: 0484h,
// 0485h, 044Ch, and the active page's start with the new page size.
void set_geometry(int rows, uint16_t char_height, uint16_t page_size);

}  // namespace pcemu::video

#endif  // ZUL_PC_EMU_VIDEO_H
