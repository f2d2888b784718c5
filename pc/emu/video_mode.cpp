// video_mode.cpp - the text modes, mode set (00h), page select (05h) and
// the geometry that the font loads and the control interface change.
#include "video.h"

namespace pcemu::video {
namespace {

constexpr ModeInfo kModes[] = {
    {0, 40, 0x0800, kColourTextSeg, pc::port::kColourCrtc},
    {1, 40, 0x0800, kColourTextSeg, pc::port::kColourCrtc},
    {2, 80, 0x1000, kColourTextSeg, pc::port::kColourCrtc},
    {3, 80, 0x1000, kColourTextSeg, pc::port::kColourCrtc},
    {kMonoMode, 80, 0x1000, kMonoTextSeg, pc::port::kMonoCrtc},
};

// What the BIOS writes to the CGA mode-select register for a text mode,
// keeping a copy at 0465h; and the palette register's copy at 0466h.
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

}  // namespace

const ModeInfo* find_mode(uint8_t mode) {
  for (const ModeInfo& m : kModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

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
  // Where programs tell colour from mono.
  set_bda16(bda::kCrtcPort, m->crtc_port);
  set_bda8(bda::kRowsLess1, kRowsAfterModeSet - 1);
  set_bda16(bda::kCharHeight, kCharHeightAfterModeSet);
  if ((al & 0x80) == 0) {
    uint8_t* text = detail::ram + linear(m->text_seg, 0);
    for (uint32_t i = 0; i < kTextMemSize; i += 2) {
      text[i] = uint8_t(kBlank);
      text[i + 1] = uint8_t(kBlank >> 8);
    }
  }
  touch_all();
  return true;
}

// Function 05h.
bool apply_page(uint8_t page) {
  if (page >= kPages) return false;
  set_bda8(bda::kActivePage, page);
  set_bda16(bda::kPageStart, uint16_t(page * page_size()));
  touch_all();
  return true;
}

void set_geometry(int rows, uint16_t char_height, uint16_t size) {
  set_bda8(bda::kRowsLess1, uint8_t(rows - 1));
  set_bda16(bda::kCharHeight, char_height);
  set_bda16(bda::kPageSize, size);
  const uint8_t page = current_page();
  if (page < kPages) set_bda16(bda::kPageStart, uint16_t(page * size));
  touch_all();
}

}  // namespace pcemu::video
