// The DOS kit as its users meet it: installed into a prefix of its own
// (cmake --install), programs built with the installed zul-dos-cc and
// with a CMake project of their own under share/zul/toolchain-dos.cmake,
// run in DOSBox and compared with the Linux builds of the same sources
// (through the installed zul.pc): the example showmsg.c, a C++ program,
// a program of several sources, and the C runtime's functions against the
// host's C library (cc -m32, whose int and long are as wide as on DOS).
//
// `dos_kit_tests --dosbox` (a CTest fixture of the others) installs,
// builds, and runs every program on both machines; the tests compare what
// each run left.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/dosbox.h"
#include "support/run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::dos_status;
using testing_support::read_file;
using testing_support::run;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::write_file;

const fs::path kRunDir = DOS_KIT_RUN_DIR;
const fs::path kBuildDir = PROJECT_BINARY_DIR;
const fs::path kSourceDir = PROJECT_SOURCE_DIR;
const fs::path kKitSources = kSourceDir / "tests/dos/kit";
const fs::path kPrefix = kRunDir / "prefix";
const fs::path kDriver = kPrefix / "bin/zul-dos-cc";

// What showmsg is given, and the key waiting for it.
struct ShowCase {
  const char* record;
  bool has_file;
  uint16_t key;       // scan code and character, as INT 16h 00h gives it
  const char* typed;  // the bytes a terminal sends for that key
};
const ShowCase kShowCases[] = {
    {"0", true, 0x2D78, "x"},
    {"1", true, 0x1C0D, "\r"},
    {"2", true, 0x011B, "\033"},  // past the last record
    {"0", false, 0x2D78, "x"},    // no cmds.dat
};
constexpr const char* kMessages = "Hello_World\n\\aDisk_not_ready\\r\\n\n";

// The programs of one source set, built two ways: name on C: and what it
// is run with.
struct Program {
  const char* dos_name;  // on drive C:
  const char* linux_name;
  const char* args;
};
const Program kGreet[] = {{"GREET.COM", "greet", "4"},
                          {"GREETCM.COM", "greet", "4"}};
const Program kMulti[] = {{"MULTI.COM", "multi", "ab cde"},
                          {"MULTIOBJ.COM", "multi", "ab cde"},
                          {"MULTICM.COM", "multi", "ab cde"}};

std::string case_dir(const char* prefix, std::size_t i) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%02zu", prefix, i);
  return name;
}

// Runs a shell command line; says what failed and returns false if it did.
bool shell(const std::string& what, const std::string& command,
           const std::vector<std::string>& env = {}) {
  RunOptions options;
  options.env = env;
  options.env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const RunResult r = run({"/bin/sh", "-c", command}, options);
  if (r.status == 0) return true;
  std::fprintf(stderr, "%s failed (status %d): %s\n%s%s\n", what.c_str(),
               r.status, command.c_str(), r.out.c_str(), r.err.c_str());
  return false;
}

std::string q(const fs::path& p) { return "'" + p.string() + "'"; }

std::string pkg_config_path() {
  for (const auto& e : fs::recursive_directory_iterator(kPrefix)) {
    if (e.path().filename() == "zul.pc") return e.path().parent_path();
  }
  return "";
}

bool build_programs() {
  const fs::path c = kRunDir / "c";
  const fs::path lx = kRunDir / "linux";
  const fs::path obj = kRunDir / "obj";
  fs::create_directories(c);
  fs::create_directories(lx);
  fs::create_directories(obj);
  if (!shell("cmake --install", "cmake --install " + q(kBuildDir) +
                                    " --prefix " + q(kPrefix) + " >/dev/null"))
    return false;

  // For DOS with zul-dos-cc: one source, C++, several sources at once
  // and as objects compiled one by one.
  const std::string cc = q(kDriver) + " -Os -Wall -Wextra ";
  const fs::path multi = kKitSources / "multi";
  const std::string multi_sources = q(multi / "main.c") + " " +
                                    q(multi / "words.c") + " " +
                                    q(multi / "sum.cpp");
  if (!shell("zul-dos-cc showmsg.c",
             cc + "-o " + q(c / "SHOWMSG.COM") + " " +
                 q(kSourceDir / "examples/showmsg.c")) ||
      !shell("zul-dos-cc greet.cpp", cc + "-std=c++20 -o " +
                                         q(c / "GREET.COM") + " " +
                                         q(kKitSources / "greet.cpp")) ||
      !shell("zul-dos-cc of three sources", cc + "-I" + q(multi) + " -o " +
                                                q(c / "MULTI.COM") + " " +
                                                multi_sources) ||
      !shell("zul-dos-cc -c",
             "cd " + q(obj) + " && " + cc + "-c " + multi_sources) ||
      !shell("zul-dos-cc of objects", "cd " + q(obj) + " && " + q(kDriver) +
                                          " -o " + q(c / "MULTIOBJ.COM") +
                                          " main.o words.o sum.o") ||
      !shell("zul-dos-cc heapcheck.c", cc + "-o " + q(c / "HEAPCHK.COM") + " " +
                                           q(kKitSources / "heapcheck.c")) ||
      !shell("zul-dos-cc rtcheck.c", cc + "-o " + q(c / "RTCHECK.COM") + " " +
                                         q(kKitSources / "rtcheck.c")))
    return false;

  // For DOS with a project of its own and the toolchain file.
  const fs::path cm = kRunDir / "cmake";
  if (!shell(
          "the CMake project for DOS",
          "cmake -S " + q(kKitSources / "project") + " -B " + q(cm) +
              " -G Ninja --toolchain " +
              q(kPrefix / "share/zul/toolchain-dos.cmake") +
              " -DCMAKE_BUILD_TYPE=MinSizeRel -DKIT_SOURCES=" + q(kKitSources) +
              " -DSHOWMSG_SOURCE=" + q(kSourceDir / "examples/showmsg.c") +
              " >/dev/null && cmake --build " + q(cm) + " >/dev/null"))
    return false;
  for (const auto& [from, to] : {std::pair{"showmsg.com", "SHOWCM.COM"},
                                 {"greet.com", "GREETCM.COM"},
                                 {"multi.com", "MULTICM.COM"}})
    fs::copy_file(cm / from, c / to);

  // For Linux from the same prefix, as the README says: pkg-config, and
  // the library found through an rpath.
  const std::string pc = pkg_config_path();
  const std::string flags = std::string(OUTSIDE_FLAGS) +
                            " $(pkg-config --cflags zul) "
                            "-Wl,-rpath,$(pkg-config --variable=libdir zul)";
  const std::string libs = " $(pkg-config --libs zul)";
  const std::vector<std::string> env = {"PKG_CONFIG_PATH=" + pc};
  return shell("cc showmsg.c",
               "cc " + flags + " -o " + q(lx / "showmsg") + " " +
                   q(kSourceDir / "examples/showmsg.c") + libs,
               env) &&
         shell("c++ greet.cpp",
               "c++ -std=c++20 " + flags + " -o " + q(lx / "greet") + " " +
                   q(kKitSources / "greet.cpp") + libs,
               env) &&
         shell("the three sources for Linux",
               "cd " + q(lx) + " && cc -c " + OUTSIDE_FLAGS + " " +
                   q(multi / "main.c") + " " + q(multi / "words.c") +
                   " && c++ " + OUTSIDE_FLAGS + " -o multi main.o words.o " +
                   q(multi / "sum.cpp")) &&
         shell("cc -m32 rtcheck.c", "cc -m32 -std=c99 -o " + q(lx / "rtcheck") +
                                        " " + q(kKitSources / "rtcheck.c"));
}

void lay_out_show_case(const ShowCase& t, const fs::path& dir) {
  fs::create_directories(dir);
  if (t.has_file) write_file(dir / "cmds.dat", read_file(kRunDir / "cmds.dat"));
}

int run_everything() {
  fs::remove_all(kRunDir);
  fs::create_directories(kRunDir);
  if (!build_programs()) return 1;
  const fs::path c = kRunDir / "c";
  fs::copy_file(fs::path(DOS_PROGRAMS_DIR) / "KEYFEED.COM", c / "KEYFEED.COM");
  write_file(kRunDir / "cmds.txt", kMessages);
  if (!shell("tolvark", std::string("cd ") + q(kRunDir) + " && " +
                            q(TOLVARK_BINARY) + " -q </dev/null"))
    return 1;

  std::string bat = "@ECHO OFF\r\n";
  char key[8];
  for (std::size_t i = 0; i < std::size(kShowCases); ++i) {
    const ShowCase& t = kShowCases[i];
    std::snprintf(key, sizeof key, "%04X", t.key);
    for (const char* prefix : {"A", "B"}) {
      lay_out_show_case(t, c / case_dir(prefix, i));
      const char* program = prefix[0] == 'A' ? "SHOWMSG.COM" : "SHOWCM.COM";
      bat += "CD \\" + case_dir(prefix, i) + "\r\n\\KEYFEED.COM " + key +
             " -- \\" + program + " " + t.record +
             " > NUL\r\nCALL \\STATUS.BAT STATUS.TXT\r\n";
    }
    // The Linux build, its key from a pipe.
    const fs::path dir = kRunDir / "linux" / case_dir("L", i);
    lay_out_show_case(t, dir);
    RunOptions options;
    options.cwd = dir;
    options.stdin_pipe = t.typed;
    options.env = {"SDL_AUDIODRIVER=dummy"};
    const RunResult r =
        run({(kRunDir / "linux/showmsg").string(), t.record}, options);
    write_file(dir / "STATUS.TXT", std::to_string(r.status));
  }
  std::vector<std::pair<const Program*, std::size_t>> sets = {
      {kGreet, std::size(kGreet)}, {kMulti, std::size(kMulti)}};
  for (const auto& [programs, n] : sets) {
    for (std::size_t i = 0; i < n; ++i) {
      const Program& p = programs[i];
      const std::string dir = fs::path(p.dos_name).stem().string();
      fs::create_directories(c / dir);
      bat += "CD \\" + dir + "\r\n\\" + p.dos_name + " " + p.args +
             " > OUT.TXT\r\nCALL \\STATUS.BAT STATUS.TXT\r\n";
    }
  }
  fs::create_directories(c / "HEAP");
  bat +=
      "CD \\HEAP\r\n\\HEAPCHK.COM > OUT.TXT\r\nCALL \\STATUS.BAT "
      "STATUS.TXT\r\n";
  fs::create_directories(c / "RT");
  bat +=
      "CD \\RT\r\n\\RTCHECK.COM > OUT.TXT\r\nCALL \\STATUS.BAT STATUS.TXT\r\n";
  return testing_support::run_dosbox_session(kRunDir, bat);
}

// What a Linux program prints and its status, for the programs that take
// arguments.
RunResult run_linux(const char* name, const char* args) {
  std::vector<std::string> argv = {(kRunDir / "linux" / name).string()};
  std::istringstream words(args);
  for (std::string w; words >> w;) argv.push_back(w);
  RunOptions options;
  options.env = {"SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
  return run(argv, options);
}

// DOS text as Linux text: each CR LF a LF.
std::string unix_lines(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
    out += s[i];
  }
  return out;
}

// The first line where two outputs part, for a failure that says where.
std::string first_difference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string x, y;
  for (int line = 1;; ++line) {
    const bool more_a = bool(std::getline(a, x));
    const bool more_b = bool(std::getline(b, y));
    if (!more_a && !more_b) return "";
    if (!more_a || !more_b || x != y)
      return "line " + std::to_string(line) + ": Linux \"" +
             (more_a ? x : "<end>") + "\", DOS \"" + (more_b ? y : "<end>") +
             "\"";
  }
}

void expect_show_cases_match(const char* prefix) {
  for (std::size_t i = 0; i < std::size(kShowCases); ++i) {
    SCOPED_TRACE("showmsg " + std::string(kShowCases[i].record) + " in " +
                 case_dir(prefix, i));
    const fs::path dos = kRunDir / "c" / case_dir(prefix, i);
    const fs::path lx = kRunDir / "linux" / case_dir("L", i);
    const std::optional<int> status = dos_status(dos);
    ASSERT_TRUE(status.has_value()) << "the DOS run left no status";
    EXPECT_EQ(std::to_string(*status), read_file(lx / "STATUS.TXT"));
    EXPECT_EQ(read_file(lx / "SHOWMSG.OUT"), read_file(dos / "SHOWMSG.OUT"));
  }
}

TEST(DosKit, ExampleBuiltWithZulDosCcLeavesTheFileAndStatusOfItsLinuxBuild) {
  // The cases themselves must say something: a record shown, a key taken.
  EXPECT_EQ(
      read_file(kRunDir / "linux/L01/SHOWMSG.OUT"),
      "record 1, length 19, 18 shown, key 1C0D\r\n\aDisk not ready\r\r\n" +
          std::string(1, '\0'));
  EXPECT_EQ(read_file(kRunDir / "linux/L02/STATUS.TXT"), "1");
  EXPECT_EQ(read_file(kRunDir / "linux/L03/STATUS.TXT"), "2");
  expect_show_cases_match("A");
}

TEST(DosKit,
     ExampleBuiltWithTheCmakeToolchainFileLeavesTheSameAsItsLinuxBuild) {
  expect_show_cases_match("B");
}

void expect_programs_match(const Program* programs, std::size_t n,
                           int want_status) {
  for (std::size_t i = 0; i < n; ++i) {
    const Program& p = programs[i];
    SCOPED_TRACE(p.dos_name);
    const RunResult lx = run_linux(p.linux_name, p.args);
    EXPECT_EQ(lx.status, want_status);
    const fs::path dos = kRunDir / "c" / fs::path(p.dos_name).stem();
    const std::optional<int> status = dos_status(dos);
    ASSERT_TRUE(status.has_value()) << "the DOS run left no status";
    EXPECT_EQ(*status, lx.status);
    EXPECT_EQ(unix_lines(read_file(dos / "OUT.TXT")), lx.out);
  }
}

TEST(DosKit, CxxProgramRunsOnDosAsOnLinux) {
  EXPECT_EQ(run_linux("greet", "4").out,
            "greet: 35 12 8, cursor 4 12, area 81\ngoodbye after main\n");
  expect_programs_match(kGreet, std::size(kGreet), 4);
}

TEST(DosKit, ProgramOfSeveralSourcesRunsOnDosAsOnLinux) {
  EXPECT_EQ(run_linux("multi", "ab cde").out, "words 3, letters 5\n");
  expect_programs_match(kMulti, std::size(kMulti), 2);
}

TEST(DosKit, RuntimeFunctionsGiveWhatTheHostCLibraryGives) {
  const RunResult lx = run_linux("rtcheck", "");
  ASSERT_EQ(lx.status, 0);
  ASSERT_NE(lx.out.find("\nend\n"), std::string::npos);
  const fs::path dos = kRunDir / "c/RT";
  EXPECT_EQ(dos_status(dos), 0);
  const std::string got = unix_lines(read_file(dos / "OUT.TXT"));
  EXPECT_EQ(first_difference(lx.out, got), "");
}

TEST(DosKit, HeapFillsTheSegmentUpToTheStackRoomAndIsTakenBackWhenFreed) {
  const fs::path dos = kRunDir / "c/HEAP";
  const std::string out = unix_lines(read_file(dos / "OUT.TXT"));
  int first = 0, again = 0, bad = -1, stack = 0;
  ASSERT_EQ(std::sscanf(out.c_str(), "blocks %d again %d bad %d stack %d",
                        &first, &again, &bad, &stack),
            4)
      << out;
  // 64 KiB less the program, its variables and 4 KiB of stack room.
  EXPECT_GE(first, 48) << out;
  EXPECT_LE(first, 60) << out;
  EXPECT_EQ(again, first) << "what was freed is not taken back: " << out;
  EXPECT_EQ(bad, 0) << "blocks lost their bytes: " << out;
  EXPECT_EQ(stack, 36) << "the stack below the heap is not whole: " << out;
  EXPECT_EQ(dos_status(dos), 0);
}

TEST(DosKit, ProgramTooLargeForItsSegmentIsRefusedSayingWhy) {
  const fs::path dir = kRunDir / "large";
  fs::create_directories(dir);
  struct Case {
    const char* source;
    const char* says;
  };
  const Case cases[] = {
      {"char big[65000] = {1};\nint main(void) { return big[9]; }\n",
       "outgrow its .COM file"},
      {"char big[30000] = {1};\nchar more[33000];\n"
       "int main(void) { return big[9] + more[9]; }\n",
       "outgrows the 64 KiB segment"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.says);
    write_file(dir / "big.c", t.source);
    write_file(dir / "BIG.COM", "an earlier build");
    RunOptions options;
    options.cwd = dir;
    options.env = {"ASAN_OPTIONS=detect_leaks=0"};
    const RunResult r =
        run({kDriver.string(), "-o", "BIG.COM", "big.c"}, options);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(std::string("zul-dos-cc: BIG.COM: the program")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(t.says), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("relocation truncated"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "BIG.COM"));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--dosbox") return run_everything();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
