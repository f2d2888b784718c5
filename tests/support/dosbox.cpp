#include "support/dosbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/run.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConf = R"([sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
)";

// IF ERRORLEVEL n holds for every status of n or more: a descending
// ladder finds the status, and only the rung that holds writes the file
// (DOSBox opens a redirection even when the IF before it fails).
std::string status_bat() {
  std::string bat = "@ECHO OFF\r\n";
  for (int n = 255; n >= 1; --n)
    bat += "IF ERRORLEVEL " + std::to_string(n) + " GOTO S" +
           std::to_string(n) + "\r\n";
  bat += "ECHO 0 > %1\r\nGOTO END\r\n";
  for (int n = 255; n >= 1; --n)
    bat += ":S" + std::to_string(n) + "\r\nECHO " + std::to_string(n) +
           " > %1\r\nGOTO END\r\n";
  bat += ":END\r\n";
  return bat;
}

// Lets nobody write where the run writes; a read-only file stays so.
void make_writable_by_all(const fs::path& root) {
  chmod(root.c_str(), 0777);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_directory()) {
      chmod(e.path().c_str(), 0777);
    } else if ((fs::status(e.path()).permissions() & fs::perms::owner_write) !=
               fs::perms::none) {
      chmod(e.path().c_str(), 0666);
    }
  }
}

}  // namespace

int run_dosbox_session(const fs::path& run_dir, const std::string& bat) {
  const fs::path c = run_dir / "c";
  write_file(c / "STATUS.BAT", status_bat());
  write_file(c / "RUN.BAT", bat + "CD \\\r\nECHO done > DONE.TXT\r\n");
  write_file(run_dir / "dosbox.conf", kConf);
  fs::create_directories(run_dir / "home");

  // As root every file may be written: DOSBox runs as nobody, so that a
  // read-only input is read-only for DOS too, in a copy of the run under
  // /tmp, which nobody can reach whatever folder holds the build.
  fs::path base = run_dir;
  RunOptions options;
  if (geteuid() == 0) {
    char tmp[] = "/tmp/dosrun.XXXXXX";
    if (mkdtemp(tmp) == nullptr) return 1;
    base = tmp;
    fs::copy(run_dir, base, fs::copy_options::recursive);
    make_writable_by_all(base);
    options.uid = options.gid = 65534;
  }
  options.cwd = base;
  options.env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                 "HOME=" + (base / "home").string()};
  const RunResult r = run({"/usr/bin/timeout", "-k", "5", "120", "dosbox",
                           "-conf", (base / "dosbox.conf").string(), "-c",
                           "mount c \"" + (base / "c").string() + "\"", "-c",
                           "c:", "-c", "CALL RUN.BAT", "-c", "exit"},
                          options);
  if (base != run_dir) {
    fs::remove_all(c);
    fs::copy(base / "c", c, fs::copy_options::recursive);
    fs::remove_all(base);
  }
  if (r.status != 0) {
    std::fprintf(stderr, "dosbox ended with status %d\n%s%s\n", r.status,
                 r.out.c_str(), r.err.c_str());
    return 1;
  }
  if (!fs::exists(c / "DONE.TXT")) {
    std::fprintf(stderr, "RUN.BAT did not finish\n%s%s\n", r.out.c_str(),
                 r.err.c_str());
    return 1;
  }
  return 0;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

std::optional<int> dos_status(const fs::path& dir) {
  const fs::path p = dir / "STATUS.TXT";
  if (!fs::exists(p)) return std::nullopt;
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return std::stoi(s.str());
}

}  // namespace testing_support
