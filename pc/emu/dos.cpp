// dos.cpp - MS-DOS handle services (INT 21h) on host files. (stub)
#include "internal.h"

namespace pcemu {
namespace detail {
void dos_reset() {}
}  // namespace detail
void dos(pcregs&) {}
}  // namespace pcemu
