// video_teletype.cpp - function 0Eh, teletype output, and its bell.
#include <cstdint>

#include "video.h"

namespace pcemu::video {
namespace {

// How long the BIOS holds the bell's tone: about a third of a second.
constexpr uint64_t kBellNs = 333'000'000;

// The bell as a BIOS sounds it, through the same ports a program uses:
// timer channel 2 as a square wave at the bell's divisor, gated to the
// speaker for the length of the tone, then the speaker off again.
void bell() {
  pc_outb(pc::port::kPitControl, pc::pit::kChannel2Square);
  pc_outb(pc::port::kPitChannel2, uint8_t(pc::pit::kBellDivisor));
  pc_outb(pc::port::kPitChannel2, uint8_t(pc::pit::kBellDivisor >> 8));
  const uint8_t control = pc_inb(pc::port::kSystemControl);
  pc_outb(pc::port::kSystemControl, uint8_t(control | pc::pit::kSpeakerBits));
  // Asleep on the host's monotonic clock, not the tick count's.
  detail::sleep_until(detail::monotonic_ns() + kBellNs);
  pc_outb(pc::port::kSystemControl, uint8_t(control & ~pc::pit::kSpeakerBits));
}

// One row down. On the last row the page scrolls up instead, the new line
// taking the attribute of the cell at (row, attr_col) as it was before
// the scroll; a cursor already below the last row just moves on (in 8
// bits, as the BIOS compares for the last row only).
void line_down(uint8_t page, uint8_t& row, uint8_t attr_col) {
  if (row != last_row()) {
    ++row;
    return;
  }
  const uint16_t cols = columns_word();
  if (cols == 0) return;
  const uint8_t attr =
      vram_read(uint16_t(bios_offset(page, row, attr_col) + 1));
  scroll(true, 1, attr, 0, 0, row,
         uint8_t(std::min<uint16_t>(uint16_t(cols - 1), 0xFF)));
}

}  // namespace

// Always on the active page (BH and BL count in graphics modes only); the
// written cell keeps its attribute.
void teletype(uint8_t ch) {
  if (ch == 0x07) {  // BEL: the speaker sounds, on any page; nothing moves
    bell();
    return;
  }
  const uint8_t page = current_page();
  if (page >= kPages) return;
  Cursor c = get_cursor(page);
  switch (ch) {
    case 0x08:  // BS: one column left, never to the row above; erases nothing
      if (c.col > 0) --c.col;
      break;
    case 0x0D:  // CR: column 0
      c.col = 0;
      break;
    case 0x0A:  // LF: one row down, same column; scrolls on the last row
      line_down(page, c.row, c.col);
      break;
    default: {  // any other character: written, then the column advances
      const uint16_t off = bios_offset(page, c.row, c.col);
      vram_write(off, ch);
      touch(off, 1);
      // As the BIOS compares: only the step onto the column count wraps;
      // a cursor already past the row's end moves on in 8 bits. A wrap
      // puts the cursor at column 0 first, so a scroll takes the
      // attribute of column 0 of the last row.
      c.col = uint8_t(c.col + 1);
      if (c.col == columns_word()) {
        c.col = 0;
        line_down(page, c.row, 0);
      }
      break;
    }
  }
  put_cursor(page, c.row, c.col);
  touch_cursor();
}

}  // namespace pcemu::video
