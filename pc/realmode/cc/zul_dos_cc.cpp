// zul_dos_cc.cpp - zul-dos-cc, the compiler driver of the DOS kit.
//
// Compiles C (.c), C++ (.cc, .cpp, .cxx, .C) and assembler (.S, .s) for
// real-mode DOS with the host's gcc and g++ (-m16), and links the objects
// with the kit's library, start-up code and C runtime into a tiny-model
// .COM: ld with the kit's com.ld, then objcopy -O binary. The kit lies at
// a fixed place relative to this program, so an installed tree may move.
// Its flags are those of pc/realmode/toolchain.cmake, which builds the kit.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef ZUL_DOS_KIT
#define ZUL_DOS_KIT "../lib/zul-dos"
#endif
#ifndef ZUL_VERSION
#define ZUL_VERSION "1.0"
#endif

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

constexpr const char* kName = "zul-dos-cc";

// What every real-mode object is compiled with: 16-bit code for a 386,
// nothing of the host's C library, libgcc or unwinder.
const Args kFlags = {"-m16",
                     "-march=i386",
                     "-ffreestanding",
                     "-fno-pic",
                     "-fno-pie",
                     "-fno-asynchronous-unwind-tables",
                     "-fno-stack-protector",
                     "-fomit-frame-pointer",
                     "-fcf-protection=none",
                     "-mno-mmx",
                     "-mno-sse",
                     "--param=min-pagesize=0",
                     "-ffunction-sections",
                     "-fdata-sections"};
const Args kCxxFlags = {"-fno-exceptions", "-fno-rtti",
                        "-fno-threadsafe-statics", "-fno-use-cxa-atexit"};

enum class Kind { kC, kCxx, kAsm, kObject, kUnknown };

Kind kind_of(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  if (ext == ".c") return Kind::kC;
  if (ext == ".cc" || ext == ".cpp" || ext == ".cxx" || ext == ".c++" ||
      ext == ".C" || ext == ".cp" || ext == ".CPP")
    return Kind::kCxx;
  if (ext == ".S" || ext == ".s" || ext == ".sx") return Kind::kAsm;
  if (ext == ".o" || ext == ".a" || ext == ".obj") return Kind::kObject;
  return Kind::kUnknown;
}

bool verbose = false;

// Runs argv, waits for it; its status, or 127 when it could not start.
// Its standard error goes to errors_to when one is named.
int run(const Args& argv, const std::string& errors_to = {}) {
  if (verbose) {
    for (const auto& a : argv) std::fprintf(stderr, " %s", a.c_str());
    std::fputc('\n', stderr);
  }
  std::vector<char*> v;
  for (const auto& a : argv) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!errors_to.empty()) {
    posix_spawn_file_actions_addopen(&actions, 2, errors_to.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  pid_t pid;
  const int e = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (e != 0) {
    std::fprintf(stderr, "%s: cannot run %s: %s\n", kName, v[0],
                 std::strerror(e));
    return 127;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::fprintf(stderr, "%s: %s ended by signal %d\n", kName, v[0],
               WTERMSIG(status));
  return 128 + WTERMSIG(status);
}

// A folder of its own for the objects and the linked program, removed at
// the end whatever happens.
struct TempDir {
  fs::path path;
  TempDir() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t != nullptr && *t != '\0' ? t : "/tmp") +
                       "/zul-dos-cc.XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

fs::path kit_dir() {
  const fs::path kit = ZUL_DOS_KIT;
  if (kit.is_absolute()) return kit;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / kit).lexically_normal();
}

void usage(std::FILE* f) {
  std::fprintf(f,
               "Usage: %s [OPTION]... FILE...\n"
               "Compiles C (.c), C++ (.cpp, .cc, .cxx) and assembler (.S) for "
               "real-mode DOS\nand links them with the zul library into a "
               ".COM program.\n\n"
               "  -o FILE     the program (default a.com), or with -c the "
               "object\n"
               "  -c          compile only, an object per source\n"
               "  -lNAME, -LDIR, -Wl,OPTION   for the link\n"
               "  -v          show the commands run\n"
               "  --print-kit the kit's folder (headers, libraries, com.ld)\n"
               "Any other option (-O2, -Wall, -DNAME, -IDIR, -std=...) goes "
               "to the compiler.\n",
               kName);
}

// Options of the compiler that take the next argument as theirs.
bool takes_argument(const std::string& a) {
  static const char* const kWith[] = {
      "-I",         "-D",  "-U",  "-include", "-isystem", "-iquote",
      "-idirafter", "-MF", "-MT", "-MQ",      "-imacros"};
  for (const char* w : kWith) {
    if (a == w) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  bool compile_only = false;
  Args cflags;   // to the compiler
  Args ldflags;  // -L, -Wl, before the inputs
  struct Input {
    std::string name;
    Kind kind;
  };
  std::vector<Input> inputs;  // sources, objects, archives and -l in order
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--help") {
      usage(stdout);
      return 0;
    } else if (a == "--version") {
      std::printf("%s (zul DOS kit) %s\n", kName, ZUL_VERSION);
      return 0;
    } else if (a == "--print-kit") {
      std::printf("%s\n", kit_dir().c_str());
      return 0;
    } else if (a == "-o" && more) {
      out = argv[++i];
    } else if (a.starts_with("-o") && a.size() > 2) {
      out = a.substr(2);
    } else if (a == "-c") {
      compile_only = true;
    } else if (a == "-v") {
      verbose = true;
      cflags.push_back(a);
    } else if (a.starts_with("-l")) {
      if (a == "-l" && more) {
        inputs.push_back({"-l" + std::string(argv[++i]), Kind::kObject});
      } else {
        inputs.push_back({a, Kind::kObject});
      }
    } else if (a == "-L" && more) {
      ldflags.push_back("-L" + std::string(argv[++i]));
    } else if (a.starts_with("-L")) {
      ldflags.push_back(a);
    } else if (a.starts_with("-Wl,")) {
      std::string rest = a.substr(4);
      for (std::size_t at; (at = rest.find(',')) != std::string::npos;) {
        ldflags.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
      }
      ldflags.push_back(rest);
    } else if (takes_argument(a) && more) {
      cflags.push_back(a);
      cflags.push_back(argv[++i]);
    } else if (a.size() > 1 && a[0] == '-') {
      cflags.push_back(a);
    } else {
      const Kind k = kind_of(a);
      if (k == Kind::kUnknown) {
        std::fprintf(stderr,
                     "%s: %s: not a C (.c), C++ (.cpp) or assembler (.S) "
                     "source, nor an object (.o, .a)\n",
                     kName, a.c_str());
        return 1;
      }
      inputs.push_back({a, k});
    }
  }
  std::size_t sources = 0;
  for (const auto& in : inputs) sources += in.kind != Kind::kObject;
  if (inputs.empty()) {
    std::fprintf(stderr, "%s: no input files (%s --help says more)\n", kName,
                 kName);
    return 1;
  }
  if (compile_only && !out.empty() && sources > 1) {
    std::fprintf(stderr, "%s: -o with -c takes one source, not %zu\n", kName,
                 sources);
    return 1;
  }

  const fs::path kit = kit_dir();
  if (!fs::exists(kit / "com.ld")) {
    std::fprintf(stderr, "%s: the DOS kit is not at %s\n", kName, kit.c_str());
    return 1;
  }
  TempDir tmp;
  if (!compile_only && tmp.path.empty()) {
    std::fprintf(stderr, "%s: cannot make a temporary folder: %s\n", kName,
                 std::strerror(errno));
    return 1;
  }

  // Each source to its object: beside the caller for -c, else in the
  // temporary folder.
  Args objects;
  int n = 0;
  for (const auto& in : inputs) {
    if (in.kind == Kind::kObject) {
      objects.push_back(in.name);
      continue;
    }
    std::string object;
    if (compile_only) {
      object = !out.empty() ? out : fs::path(in.name).stem().string() + ".o";
    } else {
      object = (tmp.path / (std::to_string(n++) + "-" +
                            fs::path(in.name).stem().string() + ".o"))
                   .string();
    }
    Args cmd = {in.kind == Kind::kCxx ? "g++" : "gcc"};
    cmd.insert(cmd.end(), kFlags.begin(), kFlags.end());
    if (in.kind == Kind::kCxx) {
      cmd.insert(cmd.end(), kCxxFlags.begin(), kCxxFlags.end());
    }
    // The kit's headers stand in for the host's C library.
    cmd.insert(cmd.end(), {"-isystem", (kit / "include").string()});
    cmd.insert(cmd.end(), cflags.begin(), cflags.end());
    cmd.insert(cmd.end(), {"-c", in.name, "-o", object});
    if (const int rc = run(cmd); rc != 0) return rc;
    objects.push_back(object);
  }
  if (compile_only) return 0;

  if (out.empty()) out = "a.com";
  const std::string elf = (tmp.path / "program.elf").string();
  Args link = {"ld",
               "-m",
               "elf_i386",
               "-nostdlib",
               "--gc-sections",
               "--no-warn-rwx-segments",
               "-T",
               (kit / "com.ld").string(),
               "-o",
               elf};
  link.insert(link.end(), ldflags.begin(), ldflags.end());
  // One group: the program, the library and the runtime refer to each
  // other in every direction.
  link.push_back("--start-group");
  link.insert(link.end(), objects.begin(), objects.end());
  link.insert(link.end(), {(kit / "libzul.a").string(),
                           (kit / "librealmode.a").string(), "--end-group"});
  // A program too large for its segment also overflows every 16-bit
  // address in it: of ld's messages only the linker script's say why.
  const std::string ld_errors = (tmp.path / "ld.err").string();
  if (run(link, ld_errors) != 0) {
    std::ifstream in(ld_errors);
    std::stringstream text;
    text << in.rdbuf();
    std::string line;
    std::string why;
    while (std::getline(text, line)) {
      if (line.find("outgrow") != std::string::npos) {
        why += std::string(kName) + ": " + out + ": " +
               line.substr(line.find("the program")) + "\n";
      }
    }
    std::fputs(why.empty() ? text.str().c_str() : why.c_str(), stderr);
    // No program of an earlier build is left to pass for this one.
    std::error_code ec;
    fs::remove(out, ec);
    std::fprintf(stderr, "%s: %s not made\n", kName, out.c_str());
    return 1;
  }
  if (run({"objcopy", "-O", "binary", elf, out}) != 0) {
    std::error_code ec;
    fs::remove(out, ec);
    std::fprintf(stderr, "%s: %s not made\n", kName, out.c_str());
    return 1;
  }
  return 0;
}
