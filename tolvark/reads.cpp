// reads.cpp - one read of cmds.txt and its translation.
#include "reads.h"

#include <cerrno>

#include "host.h"

bool read_one(std::FILE* in, ReadBuffer& tmp, _cdd& rec, std::size_t& length,
              int& error) {
  if (host_gets(tmp, int(kReadMost), in) == nullptr) {
    // A failed read must never pass for the end, whatever errno holds.
    error = std::ferror(in) ? (errno != 0 ? errno : EIO) : 0;
    return false;
  }
  length = xlatline(tmp, rec);
  return true;
}
