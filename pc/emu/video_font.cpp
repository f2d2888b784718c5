// video_font.cpp - function 11h, the character generator: the ROM font
// loads that change the number of text rows.
#include "video.h"

namespace pcemu::video {
namespace {

// A VGA shows every text mode on 400 scan lines.
constexpr int kScanLines = 400;

// AL 11h, 12h, 14h: load a ROM font and recalculate, as a VGA BIOS does.
// It is a mode set that keeps text memory (page 0 active, every cursor
// home), then the rows that fit the font's height, the character height,
// the page size (rows * columns * 2 + 100h, as the BIOS recalculates it)
// and a cursor shape for the height: the two lines above the bottom, one
// line higher for fonts of 14 lines and more.
void load_and_recalculate(uint8_t height) {
  const uint8_t mode = bda8(bda::kMode);
  const ModeInfo* m = find_mode(mode);
  if (m == nullptr) return;
  apply_mode(uint8_t(mode | 0x80));
  const int rows = kScanLines / height;
  set_geometry(rows, height, recalculated_page_size(rows, m->columns));
  const uint8_t last = height >= 14 ? uint8_t(height - 2) : uint8_t(height - 1);
  set_bda16(bda::kCursorShape, uint16_t((last - 1) << 8 | last));
}

}  // namespace

void character_generator(pcregs& r) {
  switch (uint8_t(r.ax)) {
    case 0x11:  // 8x14 font, recalculated: 28 rows
      load_and_recalculate(14);
      break;
    case 0x12:  // 8x8 font, recalculated: 50 rows
      load_and_recalculate(8);
      break;
    case 0x14:  // 8x16 font, recalculated: 25 rows
      load_and_recalculate(16);
      break;
    default:  // the glyphs alone are not kept here; nothing else changes
      break;
  }
}

}  // namespace pcemu::video
