// console.cpp - the terminal that mirrors the active page. (stub)
#include "internal.h"

namespace pcemu {
namespace detail {
void console_reset() {}
void console_touch(uint32_t, uint32_t) {}
void console_touch_cursor() {}
void console_touch_all() {}
void console_sync() {}
}  // namespace detail
void set_console(int) {}
}  // namespace pcemu
