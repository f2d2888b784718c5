// tool.h - what the tests of the tool binary share: its banner, the
// worked example, and the command line that runs it.
#ifndef ZUL_TESTS_SUPPORT_TOOL_H
#define ZUL_TESTS_SUPPORT_TOOL_H

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline const std::string kBanner =
    "TOLVARK: Zenthra Language File Compiler, v1.00\n"
    "Copyright (C) The Zenthra developers. All rights reserved.\n\n";

// The worked example with its \x written \\x: the same records, and
// nothing to say about the input.
inline const std::string kCleanWorkedTxt =
    "Hello_World\r\n\r\nLine1\\nLine2\\a\r\nD:\\\\DOS\\\\x";

// TOLVARK_UNDER, when set, is a command (words separated by blanks) that
// every run of the tool goes through, as scripts/memcheck runs it under
// Valgrind: the command line that starts `binary` so.
inline std::vector<std::string> under(const std::string& binary) {
  std::vector<std::string> argv;
  if (const char* wrapper = std::getenv("TOLVARK_UNDER")) {
    std::istringstream words(wrapper);
    for (std::string w; words >> w;) argv.push_back(w);
  }
  argv.push_back(binary);
  return argv;
}

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_TOOL_H
