// buffercopy.cpp - the buffer copied with ordinary stores, on machines
// without non-temporal stores here.
#include "buffercopy.h"

#include <cstring>

namespace pcemu::detail {

void copy_buffer(uint8_t* to, const uint8_t* from) {
  std::memcpy(to, from, kBufferSize);
}

}  // namespace pcemu::detail
