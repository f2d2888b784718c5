// reads.cpp - the steps both ways of reading cmds.txt share.
#include "reads.h"

#include <cerrno>

#include "charset.h"
#include "host.h"
#include "utf8.h"

namespace {

// One read of `in` into tmp: false at the end of the input or after a
// failed read, with `error` then 0 at the end, else the read's errno.
bool read_line(std::FILE* in, ReadBuffer& tmp, std::size_t& size, int& error) {
  if (host_gets(tmp, int(kReadMost), in, &size) != nullptr) return true;
  // A failed read must never pass for the end, whatever errno holds.
  error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
  return false;
}

}  // namespace

void ReadsAsAsked::start(std::FILE* in) {
  stream = in;
  failed = 0;
  in_a_line = false;
  watch = !charset_on();
  input_utf8.reset();
}

bool ReadsAsAsked::next(Read& read) {
  std::size_t size = 0;
  if (stream == nullptr || !read_line(stream, tmp, size, failed)) {
    stream = nullptr;
    return false;
  }
  if (watch) input_utf8.feed(tmp, size);
  LineCut cut;
  read.length = xlatline(tmp, cdd, cut);
  read.rec = &cdd;
  read.odd = odd_read(tmp, size, cut, in_a_line, read.shape);
  in_a_line = read.odd && !read.shape.line_ends;
  return true;
}
