// vectors.cpp - the interrupt vector table and the seam's pc_int.
//
// A vector holds either a plain function (the built-in BIOS and DOS, and
// hooks that are plain functions) or a general handler. A plain function
// is called straight away: an interrupt costs an indirect call, nothing is
// copied or allocated.
#include <array>
#include <memory>
#include <utility>

#include "internal.h"

namespace pcemu {
namespace {

using Plain = void (*)(pcregs&);

std::array<Plain, 256> plain;
// Held by pointer: an array of empty handlers would be set up before main,
// a page fault for each of its pages; these pointers start as zero pages.
std::array<std::unique_ptr<Handler>, 256> general;

Plain builtin(uint8_t n) {
  switch (n) {
    case pc::vec::kVideo:
      return video_bios;
    case pc::vec::kKeyboard:
      return keyboard_bios;
    case pc::vec::kDos:
      return detail::dos_owned;
    case pc::vec::kMouse:
      return mouse_driver;
    default:
      return nullptr;
  }
}

void install(uint8_t n, Handler h) {
  if (const Plain* p = h.target<Plain>(); p != nullptr && *p != nullptr) {
    plain[n] = *p;
    general[n] = nullptr;
  } else {
    plain[n] = nullptr;
    general[n] = h ? std::make_unique<Handler>(std::move(h)) : nullptr;
  }
}

}  // namespace

namespace detail {

void vectors_reset() {
  for (int n = 0; n < 256; ++n) {
    plain[n] = builtin(uint8_t(n));
    general[n] = nullptr;
  }
}

}  // namespace detail

Handler hook(uint8_t n, Handler h) {
  detail::ensure_on();
  Handler old = plain[n] != nullptr ? Handler(plain[n])
                : general[n]        ? *general[n]
                                    : Handler();
  install(n, std::move(h));
  return old;
}

void unhook(uint8_t n) {
  detail::ensure_on();
  plain[n] = builtin(n);
  general[n] = nullptr;
}

}  // namespace pcemu

namespace {

// Kept out of line: the handler's copy would make every interrupt set up
// stack space for it.
[[gnu::noinline]] void call_general(uint8_t n, pcregs* r) {
  if (!pcemu::general[n]) return;
  // Copy the handler first: a hook may unhook itself while it runs.
  const pcemu::Handler h = *pcemu::general[n];
  h(*r);
}

}  // namespace

extern "C" void pc_int(uint8_t n, pcregs* r) {
  pcemu::detail::owner_only();
  pcemu::detail::ensure_on();
  pcemu::detail::timer_activity();
  if (const pcemu::Plain p = pcemu::plain[n]; p != nullptr) return p(*r);
  call_general(n, r);
}
