// colour.h - the one rule that turns two colours into a cell attribute.
#ifndef ZUL_LIB_SCREEN_COLOUR_H
#define ZUL_LIB_SCREEN_COLOUR_H

#include <stdint.h>

#include "zul.h"

namespace zul::colour {

// Bits 0-3 foreground, 4-6 background, 7 blink. Only the low byte of each
// argument counts. The background keeps its fourth bit (landing on bit 7)
// only when zul_bac16 is exactly 1; a foreground of 16 to 127 (positive as
// a signed byte, above 15) is its low four bits with the blink bit, and any
// other foreground byte goes in unchanged.
inline uint8_t compose(int16_t fg, int16_t bg) {
  uint8_t back = uint8_t(uint8_t(bg) << 4);
  if (zul_bac16 != 1) back &= 0x70;
  uint8_t fore = uint8_t(fg);
  if (int8_t(fore) > 15) {
    back |= 0x80;
    fore &= 0x0F;
  }
  return uint8_t(fore | back);
}

// The colours an attribute reads back as: bit 7 always counts as blink and
// goes to the foreground (0-31); the background is bits 4-6 (0-7).
inline int16_t foreground_of(uint8_t attr) {
  return int16_t((attr & 0x0F) + ((attr & 0x80) != 0 ? 16 : 0));
}
inline int16_t background_of(uint8_t attr) {
  return int16_t((attr & 0x70) >> 4);
}

}  // namespace zul::colour

#endif  // ZUL_LIB_SCREEN_COLOUR_H
