// The tool in a build: the Makefile and the CMake project in
// tests/workflow compile po/{de,fr,es}/cmds.txt, UTF-8, from the source
// tree into LANG/cmds.dat of a build tree, the three at once, with no
// copy of an input anywhere and nothing written in the source tree. And
// the same for translations kept as PO files (tests/workflow-po).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

const fs::path kProject = WORKFLOW_DIR;
const char* const kLanguages[] = {"de", "fr", "es"};

// Every file under root, by its path from there.
std::set<std::string> files_under(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file())
      names.insert(fs::relative(e.path(), root).string());
  }
  return names;
}

RunResult sh(const fs::path& cwd, const std::string& script) {
  RunOptions options;
  options.cwd = cwd;
  options.timeout_seconds = 120;
  return testing_support::run({"/bin/sh", "-c", script}, options);
}

// A tolvark that waits, before it runs, until all three have started: a
// build that runs them one after another fails it.
std::string together(const TempDir& dir) {
  const fs::path script = dir / "bin" / "tolvark";
  fs::create_directories(script.parent_path());
  const std::string started = (dir / "started").string();
  dir.write("bin/tolvark",
            "#!/bin/sh\n"
            "mkdir -p " +
                started + " && : > " + started +
                "/$$\n"
                "n=0\n"
                "while [ $(ls " +
                started +
                " | wc -l) -lt 3 ]; do\n"
                "  n=$((n + 1)); [ $n -gt 600 ] && { echo 'tolvark: the three "
                "compiles did not run at once' >&2; exit 99; }\n"
                "  sleep 0.05\n"
                "done\n"
                "exec " TOLVARK_BINARY " \"$@\"\n");
  fs::permissions(script, fs::perms::owner_all);
  return script.string();
}

// Each language's records in `build` are those of iconv's CP850 text.
void expect_records(const TempDir& dir, const fs::path& build) {
  for (const char* lang : kLanguages) {
    SCOPED_TRACE(lang);
    const fs::path txt = kProject / "po" / lang / "cmds.txt";
    const RunResult want =
        sh(dir.path(), "iconv -f UTF-8 -t CP850 " + txt.string() + " | " +
                           TOLVARK_BINARY + " -q -o want.dat -");
    ASSERT_EQ(want.status, 0) << want.err;
    ASSERT_TRUE(fs::exists(build / lang / "cmds.dat"));
    // An absolute path: the directory's own is not put before it.
    EXPECT_EQ(dir.read((build / lang / "cmds.dat").string()),
              dir.read("want.dat"));
    EXPECT_GT(fs::file_size(build / lang / "cmds.dat"), 3 * 258u);
  }
}

TEST(Workflow, MakeCompilesThreeLanguagesAtOnceIntoTheBuildTree) {
  TempDir dir;
  const auto source = files_under(kProject);
  const std::string tool = together(dir);
  fs::create_directory(dir / "out");
  const RunResult r =
      sh(dir / "out", "make -j3 -f " + (kProject / "Makefile").string() +
                          " SRC=" + kProject.string() + " TOLVARK=" + tool);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(files_under(dir / "out"),
            (std::set<std::string>{"build/de/cmds.dat", "build/es/cmds.dat",
                                   "build/fr/cmds.dat"}));
  expect_records(dir, dir / "out" / "build");
  EXPECT_EQ(files_under(kProject), source) << "the source tree changed";
  // Built, nothing is built again.
  const RunResult again =
      sh(dir / "out", "make -j3 -f " + (kProject / "Makefile").string() +
                          " SRC=" + kProject.string() + " TOLVARK=false");
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

// With Ninja, and with the generator cmake takes when none is named (Unix
// Makefiles), what most users and Debian's build helpers run.
class CmakeGenerator : public testing::TestWithParam<const char*> {};

TEST_P(CmakeGenerator, CompilesThreeLanguagesAtOnceIntoTheBuildTree) {
  const std::string generator = GetParam();
  if (generator == "Ninja" && testing_support::find_program("ninja").empty()) {
    GTEST_SKIP() << "ninja is not installed";
  }
  TempDir dir;
  const auto source = files_under(kProject);
  const std::string tool = together(dir);
  const fs::path build = dir / "build";
  const std::string chosen = generator.empty() ? "env -u CMAKE_GENERATOR cmake"
                                               : "cmake -G '" + generator + "'";
  const RunResult r =
      sh(dir.path(), chosen + " -S " + kProject.string() + " -B " +
                         build.string() + " -DTOLVARK=" + tool +
                         " >/dev/null && cmake --build " + build.string() +
                         " -j 3");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_records(dir, build);
  for (const std::string& f : files_under(build)) {
    EXPECT_NE(fs::path(f).filename(), "cmds.txt")
        << "a copy of an input in the build tree";
  }
  EXPECT_EQ(files_under(kProject), source) << "the source tree changed";
}

INSTANTIATE_TEST_SUITE_P(Workflow, CmakeGenerator, testing::Values("Ninja", ""),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(*info.param != 0 ? "Ninja"
                                                               : "Default");
                         });

// ---- Translations kept as PO files ---------------------------------------
//
// The Makefile and the CMake project in tests/workflow-po compile
// po/{de,fr}.po in the order of cmds.txt; after cmds.txt grows,
// update-po (msgmerge --update) and a build give records in step with
// it, the new message in English.

const fs::path kPoProject = WORKFLOW_PO_DIR;

// The project copied, as update-po writes into its po/ (as gettext's
// workflow does), with a message added in the middle of cmds.txt.
fs::path grown_copy(const TempDir& dir) {
  const fs::path src = dir / "src";
  fs::copy(kPoProject, src, fs::copy_options::recursive);
  std::string txt = dir.read((src / "cmds.txt").string());
  const std::string after = "File_saved.\n";
  txt.insert(txt.find(after) + after.size(), "Drive_A:_is_empty\n");
  dir.write((src / "cmds.txt").string(), txt);
  return src;
}

// Each language's records, as text: German and French, and the message
// that came new in English.
void expect_in_step(const TempDir& dir, const fs::path& build) {
  const std::pair<const char*, const char*> want[] = {
      {"de",
       "Willkommen_bei_Zenthra!\nDatei_gespeichert.\nDrive_A:_is_empty\n"
       "Fehler_beim_Lesen_von_Laufwerk_A:\\a\n"
       "Eine_Taste_drücken\\num_fortzufahren\n"
       "Änderungen_übernehmen?_(J/N)_\nAuf_Wiedersehen!\n"},
      {"fr",
       "Bienvenue_dans_Zenthra_!\nFichier_enregistré.\nDrive_A:_is_empty\n"
       "Erreur_de_lecture_du_lecteur_A:\\a\n"
       "Appuyez_sur_une_touche\\npour_continuer\n"
       "Appliquer_les_modifications_?_(O/N)_\nAu_revoir_!\n"},
  };
  for (const auto& [lang, text] : want) {
    const fs::path dat = build / lang / "cmds.dat";
    const RunResult r =
        sh(dir.path(),
           TOLVARK_DUMP_BINARY " --text -f CP850 -t UTF-8 " + dat.string());
    EXPECT_EQ(r.status, 0) << lang << ": " << r.err;
    EXPECT_EQ(r.out, text) << lang;
  }
}

std::string tools() {
  return std::string(" TOLVARK=") + TOLVARK_BINARY +
         " TOLVARK_PO=" TOLVARK_PO_BINARY;
}

TEST(WorkflowPo, MakeUpdatesThePoFilesThenCompilesInStep) {
  if (testing_support::find_program("msgmerge").empty()) {
    GTEST_SKIP() << "msgmerge is not installed (gettext)";
  }
  TempDir dir;
  const fs::path src = grown_copy(dir);
  fs::create_directory(dir / "out");
  const std::string make = "make -f " + (src / "Makefile").string() +
                           " SRC=" + src.string() + tools();
  const RunResult r = sh(dir / "out", make + " update-po && " + make);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_in_step(dir, dir / "out" / "build");
}

TEST(WorkflowPo, CmakeUpdatesThePoFilesThenCompilesInStep) {
  if (testing_support::find_program("msgmerge").empty()) {
    GTEST_SKIP() << "msgmerge is not installed (gettext)";
  }
  TempDir dir;
  const fs::path src = grown_copy(dir);
  const fs::path build = dir / "build";
  const RunResult r =
      sh(dir.path(),
         "cmake -S " + src.string() + " -B " + build.string() +
             " -DTOLVARK=" TOLVARK_BINARY " -DTOLVARK_PO=" TOLVARK_PO_BINARY
             " >/dev/null && cmake --build " +
             build.string() + " --target update-po && cmake --build " +
             build.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_in_step(dir, build);
}

}  // namespace
