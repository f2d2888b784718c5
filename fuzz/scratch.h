// scratch.h - a scratch directory for the fuzzers that create files.
#ifndef ZUL_FUZZ_SCRATCH_H
#define ZUL_FUZZ_SCRATCH_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz_support {

inline std::string& scratch_dir() {
  static std::string dir;
  return dir;
}

inline std::vector<std::string>& scratch_names() {
  static std::vector<std::string> names;
  return names;
}

inline void remove_scratch() {
  if (scratch_dir().empty()) return;
  for (const std::string& name : scratch_names()) {
    unlink((scratch_dir() + "/" + name).c_str());
  }
  rmdir(scratch_dir().c_str());
}

// Makes a fresh directory the current one, removed with the files named
// in `names` when the fuzzer ends, and sends standard output to
// /dev/null. It lies in memory where there is a tmpfs for it: runs create
// files by the thousand.
inline void enter_scratch(const char* prefix,
                          std::initializer_list<const char*> names) {
  std::string tmpl = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  tmpl += "/";
  tmpl += prefix;
  tmpl += "-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) {
    std::abort();
  }
  scratch_dir() = tmpl;
  scratch_names().assign(names.begin(), names.end());
  std::atexit(remove_scratch);
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, STDOUT_FILENO) < 0) std::abort();
  close(null);
}

}  // namespace fuzz_support

#endif  // ZUL_FUZZ_SCRATCH_H
