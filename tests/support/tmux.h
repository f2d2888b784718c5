// tmux.h - a program in a tmux pane of its own, for tests that judge what
// a terminal shows.
#ifndef TESTS_SUPPORT_TMUX_H
#define TESTS_SUPPORT_TMUX_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/tempdir.h"

namespace testing_support {

// What `command` prints on standard output, run by sh; its status from
// pclose() into *status.
inline std::string shell(const std::string& command, int* status = nullptr) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int s = pclose(p);
    if (status != nullptr) *status = s;
  }
  return out;
}

// A tmux server of its own (a unique socket name), 80x25 with no status
// line, killed when the test ends; dir_ holds its files.
class TmuxTest : public ::testing::Test {
 protected:
  explicit TmuxTest(const char* prefix) {
    static int serial = 0;
    name_ = std::string(prefix) + "-" + std::to_string(getpid()) + "-" +
            std::to_string(serial++);
    dir_.write("tmux.conf", "set -g status off\n");
  }
  void TearDown() override { tmux("kill-server"); }

  // tmux with our socket and config, cut off after a time-out.
  std::string tmux(const std::string& args, int* status = nullptr) {
    return shell("LC_ALL=C.UTF-8 timeout 30 tmux -u -L " + name_ + " -f " +
                     (dir_ / "tmux.conf").string() + " " + args +
                     " 2>/dev/null",
                 status);
  }
  // The tmux command line for scripts in the pane.
  std::string t() const { return "tmux -u -L " + name_; }
  bool wait_for(const std::string& channel) {
    int status = -1;
    tmux("wait-for " + channel, &status);
    return status == 0;
  }

  // Runs dir_/run.sh in a pane of cols x rows (80x25 unless told). A
  // server that fails to come up on a loaded machine gets two more tries;
  // what tmux said of the last one goes into the failure.
  void launch(int cols = 80, int rows = 25) {
    int status = -1;
    std::string said;
    for (int attempt = 0; attempt < 3 && status != 0; ++attempt) {
      if (attempt > 0) tmux("kill-server");
      said = shell("LC_ALL=C.UTF-8 timeout 30 tmux -u -L " + name_ + " -f " +
                       (dir_ / "tmux.conf").string() + " new-session -d -x " +
                       std::to_string(cols) + " -y " + std::to_string(rows) +
                       " 'sh " + (dir_ / "run.sh").string() + "' 2>&1",
                   &status);
    }
    ASSERT_EQ(status, 0) << "tmux did not start: " << said;
  }

  std::string name_;
  TempDir dir_;
};

}  // namespace testing_support

#endif
