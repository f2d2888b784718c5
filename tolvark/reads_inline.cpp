// reads_inline.cpp - each read of cmds.txt made when the loop asks for it.
#include "reads.h"

namespace {

ReadsAsAsked reads;

}  // namespace

void reads_start(std::FILE* in) { reads.start(in); }

bool reads_next(Read& read) { return reads.next(read); }

int reads_error() { return reads.failed; }
