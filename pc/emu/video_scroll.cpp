// video_scroll.cpp - functions 06h (scroll up) and 07h (scroll down).
#include "video.h"

namespace pcemu::video {

// On the active page. Nothing happens for a window whose top is below its
// bottom or whose left is right of its right; otherwise the bottom and
// right are clipped to the screen, and a window then starting below the
// last row or right of the last column holds no cell. Lines 0, or more
// than the window has, blank the whole window.
void scroll(bool up, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left,
            uint8_t bottom, uint8_t right) {
  const uint8_t page = current_page();
  const uint16_t cols = columns_word();
  if (page >= kPages || cols == 0) return;
  if (top > bottom || left > right) return;
  bottom = std::min(bottom, last_row());
  right = uint8_t(std::min<uint16_t>(right, uint16_t(cols - 1)));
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

}  // namespace pcemu::video
