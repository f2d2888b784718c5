// piececopy.cpp - a piece copied through the caches, on machines without
// streaming stores of their own here.
#include "piececopy.h"

#include <cstring>

namespace pcemu::detail {

void copy_piece(uint8_t* to, const uint8_t* from) {
  std::memcpy(to, from, kPiece);
}

}  // namespace pcemu::detail
