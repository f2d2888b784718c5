// video_cells.cpp - functions 08h (read a cell), 09h and 0Ah (write cells).
#include "video.h"

namespace pcemu::video {

// Function 08h: attribute in the high byte, character in the low byte, of
// the cell at page's cursor.
uint16_t read_cell(uint8_t page) {
  if (page >= kPages) return 0;
  const Cursor c = get_cursor(page);
  const uint16_t off = bios_offset(page, c.row, c.col);
  return uint16_t(vram_read(uint16_t(off + 1)) << 8 | vram_read(off));
}

// Functions 09h (with attr) and 0Ah (attr nullptr: each cell keeps its
// attribute): count cells from page's cursor, linearly on through memory,
// past the row's end, the page's end and the 16-bit offset's wrap; bytes
// beyond text memory are dropped. The cursor stays.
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

}  // namespace pcemu::video
