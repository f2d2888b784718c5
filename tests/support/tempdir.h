// tempdir.h - a scratch directory for one test, removed afterwards.
#ifndef ZUL_TESTS_SUPPORT_TEMPDIR_H
#define ZUL_TESTS_SUPPORT_TEMPDIR_H

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const {
    return path_ / name;
  }

  // Whole-file helpers; bytes are taken and given as they stand.
  void write(std::string_view name, std::string_view bytes) const;
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// Runs the test body's file operations relative to a directory, restoring
// the working directory afterwards.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace testing_support

#endif  // ZUL_TESTS_SUPPORT_TEMPDIR_H
