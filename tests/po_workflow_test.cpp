// PO files end to end: tolvark-po writes them, gettext's programs take
// and change them, tolvark compiles them into the records a line-aligned
// translation gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using testing::HasSubstr;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

// The source, with a text that stands twice (lines 2 and 5), a line
// break, a carriage return, bells, a backslash and a per cent sign; and
// its translation, line for line.
const std::string kEnglish =
    "Welcome!\n"
    "Yes\n"
    "Line_1\\nLine_2\n"
    "\\aDisk_full:_50%_used\n"
    "Yes\n"
    "Progress:_\\r\n"
    "C:\\\\ZENTHRA\\\\DATA\n"
    "Press_any_key\n";
const std::string kGerman =
    "Willkommen!\n"
    "Ja\n"
    "Zeile_1\\nZeile_2\n"
    "\\aDatenträger_voll:_50%_belegt\n"
    "Jawohl\n"
    "Fortschritt:_\\r\n"
    "C:\\\\ZENTHRA\\\\DATEN\n"
    "Eine_Taste_drücken\n";

RunResult sh(const TempDir& dir, const std::string& script) {
  RunOptions options;
  options.cwd = dir.path();
  return testing_support::run(
      {"/bin/sh", "-c",
       "T=" TOLVARK_BINARY "; P=" TOLVARK_PO_BINARY "; " + script},
      options);
}

bool have(const char* program) {
  const std::string path = std::string("/usr/bin/") + program;
  return access(path.c_str(), X_OK) == 0;
}

#define NEED_GETTEXT()                                                \
  if (!have("msgfmt") || !have("msgmerge") || !have("msginit") ||     \
      !have("msgcat") || !have("msgconv")) {                          \
    GTEST_SKIP() << "gettext's programs are not installed (gettext)"; \
  }

// What gettext's programs may say about our entries: the records need
// bells and carriage returns, which gettext warns of; and msginit's note
// of the file it made.
std::string without_escape_warnings(const std::string& err) {
  std::string kept;
  std::size_t at = 0;
  while (at < err.size()) {
    std::size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    if (line.find("should not contain the '\\a' escape") == std::string::npos &&
        line.find("should not contain the '\\r' escape") == std::string::npos &&
        line.rfind("Created ", 0) != 0) {
      kept += line + "\n";
    }
    at = end + 1;
  }
  return kept;
}

class PoFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_.write("en.txt", kEnglish);
    dir_.write("de.txt", kGerman);
    const RunResult lines =
        sh(dir_, "$T -q -f UTF-8 -t CP850 -o lines.dat de.txt");
    ASSERT_EQ(lines.status, 0) << lines.err;
  }
  TempDir dir_;
};

TEST_F(PoFiles, WrittenByTolvarkPoAreTakenByGettextsPrograms) {
  NEED_GETTEXT();
  const RunResult made = sh(dir_,
                            "$P -o cmds.pot en.txt && "
                            "$P --language=de --translation=de.txt -o de.po "
                            "en.txt");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.err, "");
  for (const char* check : {
           "msgfmt -c -o /dev/null de.po",
           "msgcat de.po >/dev/null",
           "msgcat cmds.pot >/dev/null",
           "msgmerge -q de.po cmds.pot -o /dev/null",
           "msginit --no-translator -l de -i cmds.pot -o new.po",
       }) {
    const RunResult r = sh(dir_, check);
    EXPECT_EQ(r.status, 0) << check << ": " << r.err;
    EXPECT_EQ(without_escape_warnings(r.err), "")
        << check << " complained (beyond gettext's warning about \\a and \\r)";
  }
  // The text that stands twice is two entries, the second with a context.
  const std::string po = dir_.read("de.po");
  EXPECT_THAT(po, HasSubstr("msgid \"Yes\"\nmsgstr \"Ja\"\n"));
  EXPECT_THAT(po, HasSubstr("msgctxt \"occurrence 2\"\nmsgid \"Yes\"\n"
                            "msgstr \"Jawohl\"\n"));
  EXPECT_THAT(po, HasSubstr("#: en.txt:4\n#, no-c-format\n"
                            "msgid \"\\aDisk full: 50% used\"\n"));
  EXPECT_THAT(po, HasSubstr("msgid \"\"\n\"Line 1\\r\\n\"\n\"Line 2\"\n"));
}

TEST_F(PoFiles, CompileToTheRecordsOfTheLineAlignedTranslation) {
  const RunResult made =
      sh(dir_, "$P --language=de --translation=de.txt -o de.po en.txt");
  ASSERT_EQ(made.status, 0) << made.err;
  for (const char* compile : {
           "$T -q -t CP850 -o po.dat de.po",
           "$T -q -t CP850 --source=en.txt -o po.dat de.po",
       }) {
    const RunResult r = sh(dir_, compile);
    EXPECT_EQ(r.status, 0) << compile << ": " << r.err;
    EXPECT_EQ(r.err, "") << compile;
    EXPECT_TRUE(dir_.read("po.dat") == dir_.read("lines.dat"))
        << compile << " gave other records";
  }
}

// The source grows a message in the middle, and one much like an old one;
// after msgmerge, the PO compiles in step with the new source: the new
// messages in the source's language, the fuzzy match not used.
TEST_F(PoFiles, AfterMsgmergeCompileInStepWithTheGrownSource) {
  NEED_GETTEXT();
  ASSERT_EQ(
      sh(dir_, "$P --language=de --translation=de.txt -o de.po en.txt").status,
      0);
  dir_.write("en.txt",
             "Welcome!\n"
             "Yes\n"
             "Insert_disk_2\n"
             "Line_1\\nLine_2\n"
             "\\aDisk_full:_50%_used\n"
             "Yes\n"
             "Progress:_\\r\n"
             "C:\\\\ZENTHRA\\\\DATA\n"
             "Press_any_key\n"
             "Press_any_key!\n");
  const RunResult merged = sh(dir_,
                              "$P -o cmds.pot en.txt && "
                              "msgmerge -q --update de.po cmds.pot && "
                              "$T -q -t CP850 --source=en.txt -o de.dat de.po "
                              "&& LC_ALL=C.UTF-8 " TOLVARK_DUMP_BINARY
                              " --text -f CP850 -t UTF-8 de.dat");
  ASSERT_EQ(merged.status, 0) << merged.err;
  EXPECT_THAT(dir_.read("de.po"), HasSubstr("#, fuzzy"))
      << "msgmerge made no fuzzy match to test with";
  EXPECT_EQ(merged.out,
            "Willkommen!\n"
            "Ja\n"
            "Insert_disk_2\n"
            "Zeile_1\\nZeile_2\n"
            "\\aDatenträger_voll:_50%_belegt\n"
            "Jawohl\n"
            "Fortschritt:_\\r\n"
            "C:\\\\ZENTHRA\\\\DATEN\n"
            "Eine_Taste_drücken\n"
            "Press_any_key!\n");
  EXPECT_THAT(merged.err,
              HasSubstr("tolvark: de.po: 2 of 10 messages untranslated or "
                        "fuzzy: compiled in their source text\n"));
}

// PO files as gettext's own programs write them: folded by msgcat at a
// narrow width, in another charset by msgconv, with obsolete entries
// after msgmerge drops a message.
TEST_F(PoFiles, WrittenByGettextAreRead) {
  NEED_GETTEXT();
  ASSERT_EQ(
      sh(dir_, "$P --language=de --translation=de.txt -o de.po en.txt").status,
      0);
  for (const char* remake : {
           "msgcat --width=20 -o other.po de.po",
           "msgconv --to-code=ISO-8859-1 -o other.po de.po",
       }) {
    const RunResult r = sh(dir_, std::string(remake) +
                                     " && $T -q -t CP850 --source=en.txt -o "
                                     "other.dat other.po");
    EXPECT_EQ(r.status, 0) << remake << ": " << r.err;
    EXPECT_EQ(without_escape_warnings(r.err), "") << remake;
    EXPECT_TRUE(dir_.read("other.dat") == dir_.read("lines.dat"))
        << remake << " gave a PO that compiles to other records";
  }
  EXPECT_THAT(dir_.read("other.po"), HasSubstr("charset=ISO-8859-1"));
  // The last message dropped from the source: obsolete in the PO, and
  // skipped by the compile, which now gives one record less.
  dir_.write("en.txt", kEnglish.substr(0, kEnglish.rfind("Press")));
  const RunResult r = sh(dir_,
                         "$P -o cmds.pot en.txt && msgmerge -q --update de.po "
                         "cmds.pot && $T -q -t CP850 -o de.dat de.po");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(dir_.read("de.po"), HasSubstr("#~ msgid \"Press any key\""));
  EXPECT_TRUE(dir_.read("de.dat") == dir_.read("lines.dat").substr(0, 7 * 258));
}

// What a PO file holds that no record can, and what is odd in it, each
// said at its line; a PO that cannot be compiled writes nothing.
TEST_F(PoFiles, WhatIsOddIsSaidAtItsLine) {
  struct Case {
    const char* name;
    std::string po;
    int status;
    std::string err;
  } cases[] = {
      {"a lone line feed",
       "msgid \"a\"\nmsgstr \"x\"\n\nmsgid \"b\"\nmsgstr \"one\\ntwo\"\n", 101,
       "tolvark: t.po:5: cannot be a message: byte 3 of the text is a line "
       "feed without a carriage return before it, which no escape gives\n"},
      {"no PO file", "msgid \"a\n", 101, ""},
      {"a plural entry",
       "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\n"
       "msgstr[1] \"Dateien\"\n",
       0,
       "tolvark: t.po:1: a plural entry: a record has one form; its "
       "msgstr[0] is compiled\n"},
      {"an untranslated entry",
       "msgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\"\nmsgstr \"B\"\n", 0,
       "tolvark: t.po: 1 of 2 messages untranslated or fuzzy: compiled in "
       "their source text\n"},
  };
  for (const Case& c : cases) {
    dir_.write("t.po", c.po);
    dir_.write("t.dat", "old");
    const RunResult r = sh(dir_, "$T -q -o t.dat t.po");
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.name;
    } else {
      EXPECT_THAT(r.err, HasSubstr("tolvark: t.po:1:")) << c.name;
    }
    if (c.status != 0) {
      EXPECT_EQ(dir_.read("t.dat"), "old") << c.name;
    }
  }
  // With --source, an entry the source does not have is said and left out.
  dir_.write("t.po",
             "msgid \"Welcome!\"\nmsgstr \"Willkommen!\"\n\n"
             "msgid \"Gone\"\nmsgstr \"Weg\"\n");
  const RunResult r = sh(dir_, "$T -q --source=en.txt -o t.dat t.po");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("tolvark: t.po:4: en.txt has no such "
                               "message: left out\n"));
  EXPECT_THAT(r.err, HasSubstr("tolvark: t.po: has no entry for en.txt:2: "
                               "compiled in its source text\n"));
}

// tolvark-po refuses what no PO file can hold, at its line: bytes that
// are no UTF-8 without -f, and the byte 04h, gettext's own.
TEST_F(PoFiles, WhatNoPoFileCanHoldIsRefusedAtItsLine) {
  dir_.write("bad.txt", "fine\nLatin-1_\xE9t\xE9\nan_EOT_\x04_here\n");
  dir_.write("bad.po", "old");
  RunResult r = sh(dir_, "$P -o bad.po bad.txt");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err,
            "tolvark-po: bad.txt:2: the message is not UTF-8 text: name its "
            "charset with -f\n");
  r = sh(dir_, "$P -f ISO-8859-1 -o bad.po bad.txt");
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(r.err,
            "tolvark-po: bad.txt:3: the message holds the byte 04h, which no "
            "PO file can hold\n");
  EXPECT_EQ(dir_.read("bad.po"), "old");
}

// tolvark-po refuses a translation out of step with its source, with what
// tolvark --source says, and leaves an earlier PO as it was.
TEST_F(PoFiles, OutOfStepTranslationIsRefused) {
  dir_.write("de.po", "old");
  dir_.write("short.txt", kGerman.substr(kGerman.find('\n') + 1));
  const RunResult r = sh(dir_, "$P --translation=short.txt -o de.po en.txt");
  EXPECT_EQ(r.status, 108);
  EXPECT_THAT(r.err, HasSubstr("tolvark: short.txt: out of step with its "
                               "source: 7 messages, en.txt has 8\n"));
  EXPECT_EQ(dir_.read("de.po"), "old");
}

}  // namespace
