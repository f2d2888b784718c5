// getscmod - report the video mode, its column count and the active page.
#include "bios.h"
#include "zul.h"

extern "C" void getscmod(int16_t* mode, int16_t* cols, int16_t* page) {
  const zul::bios::VideoState v = zul::bios::video_state();
  *mode = v.mode;
  *cols = v.cols;
  *page = v.page;
  pc_show();
}
