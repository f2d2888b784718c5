// record.h - a message record as cmds.dat holds it, for the tests.
#ifndef ZUL_TESTS_SUPPORT_RECORD_H
#define ZUL_TESTS_SUPPORT_RECORD_H

#include <algorithm>
#include <cstddef>
#include <string>

namespace testing_support {

// The 258 bytes of the record whose text is `text`: the length with its
// NUL, low byte first, then the text and NUL fill. Of a text longer than
// the field only the field's 256 bytes are kept (the length still says
// the whole).
inline std::string record(const std::string& text) {
  std::string r(258, '\0');
  const std::size_t len = text.size() + 1;
  r[0] = char(len & 0xFF);
  r[1] = char(len >> 8);
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 256),
              r.begin() + 2);
  return r;
}

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_RECORD_H
