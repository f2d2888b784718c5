// reads.cpp - the steps both ways of reading cmds.txt share.
#include "reads.h"

#include <cerrno>

#include "host.h"

namespace {

// One read of `in` into tmp: false at the end of the input or after a
// failed read, with `error` then 0 at the end, else the read's errno.
bool read_line(std::FILE* in, ReadBuffer& tmp, int& error) {
  if (host_gets(tmp, int(kReadMost), in) != nullptr) return true;
  // A failed read must never pass for the end, whatever errno holds.
  error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
  return false;
}

}  // namespace

void ReadsAsAsked::start(std::FILE* in) {
  stream = in;
  failed = 0;
}

bool ReadsAsAsked::next(Read& read) {
  if (stream == nullptr || !read_line(stream, tmp, failed)) {
    stream = nullptr;
    return false;
  }
  read.length = xlatline(tmp, cdd);
  read.rec = &cdd;
  return true;
}
