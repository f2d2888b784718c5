// Translations kept as PO files in a build: the Makefile and the CMake
// project in tests/workflow-po compile po/{de,fr}.po in the order of
// cmds.txt; after cmds.txt grows, update-po (msgmerge --update) and a
// build give records in step with it, the new message in English.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

const fs::path kProject = WORKFLOW_PO_DIR;

RunResult sh(const fs::path& cwd, const std::string& script) {
  RunOptions options;
  options.cwd = cwd;
  options.timeout_seconds = 120;
  return testing_support::run({"/bin/sh", "-c", script}, options);
}

// The project copied, as update-po writes into its po/ (as gettext's
// workflow does), with a message added in the middle of cmds.txt.
fs::path grown_copy(const TempDir& dir) {
  const fs::path src = dir / "src";
  fs::copy(kProject, src, fs::copy_options::recursive);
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
