// video.cpp - the video BIOS (INT 10h) over text memory. (stub)
#include "internal.h"

namespace pcemu {
namespace detail {
void video_reset() {}
}  // namespace detail
void video_bios(pcregs&) {}
}  // namespace pcemu
