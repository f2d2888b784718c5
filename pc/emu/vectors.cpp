// vectors.cpp - the interrupt vector table and the seam's pc_int.
#include <array>
#include <utility>

#include "internal.h"

namespace pcemu {
namespace {

std::array<Handler, 256> vectors;

Handler builtin(uint8_t n) {
  switch (n) {
    case 0x10:
      return video_bios;
    case 0x21:
      return dos;
    default:
      return {};
  }
}

}  // namespace

namespace detail {

void vectors_reset() {
  for (int n = 0; n < 256; ++n) vectors[n] = builtin(uint8_t(n));
}

}  // namespace detail

Handler hook(uint8_t n, Handler h) {
  detail::ensure_on();
  return std::exchange(vectors[n], std::move(h));
}

void unhook(uint8_t n) {
  detail::ensure_on();
  vectors[n] = builtin(n);
}

}  // namespace pcemu

extern "C" void pc_int(uint8_t n, pcregs* r) {
  pcemu::detail::ensure_on();
  pcemu::detail::timer_activity();
  // Copy the handler first: a hook may unhook itself while it runs.
  pcemu::Handler h = pcemu::vectors[n];
  if (h) h(*r);
}
