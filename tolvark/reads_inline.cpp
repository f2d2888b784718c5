// reads_inline.cpp - each read of cmds.txt made when the loop asks for it,
// into the tool's one working record.
#include "reads.h"

namespace {

std::FILE* stream = nullptr;  // nullptr: ended
ReadBuffer tmp = {};
int failed = 0;

}  // namespace

void reads_start(std::FILE* in) {
  stream = in;
  failed = 0;
}

bool reads_next(Read& read) {
  if (stream == nullptr) return false;
  if (!read_one(stream, tmp, cdd, read.length, failed)) {
    stream = nullptr;
    return false;
  }
  read.rec = &cdd;
  return true;
}

int reads_error() { return failed; }
