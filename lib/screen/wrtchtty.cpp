// wrtchtty - teletype output of one character.
#include "bios.h"
#include "zul.h"

extern "C" void wrtchtty(int16_t ch, int16_t colour) {
  // The colour goes to the BIOS raw: it counts in graphics modes only.
  zul::bios::teletype(zul::bios::active_page(), uint8_t(ch), uint8_t(colour));
  pc_show();
}
