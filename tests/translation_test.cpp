// tolvark --source: a translation compared with its source message by
// message, the mistakes translators make each said at its line; out of
// step, nothing is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

using Lines = std::vector<std::string>;
using std::string_literals::operator""s;

// An English source and its German translation, line for line.
const Lines kEnglish = {
    "Welcome_to_Zenthra!",
    "Zenthra_is_starting,_please_wait...",
    "",
    "\\aDisk_not_ready:_insert_a_disk_in_drive_A:_and_press_a_key.",
    "File_saved_as_C:\\\\ZENTHRA\\\\DATA\\\\REPORT.TXT",
    "Line_1_of_the_help_text\\nLine_2_of_the_help_text",
    "Overwrite_the_existing_file?_(Y/N)_",
    "Progress:_\\r",
    "\\a\\aOut_of_memory!_Close_other_programs_and_try_again.",
    "Press_any_key_to_continue",
    "Printing_page_3_of_12",
    "Saved.",
    "Error_42:_the_file_is_locked",
    "Really_quit?_(Y/N)_",
    "Goodbye!",
    "Cannot_open_the_file",
    "The_disk_is_full",
};

// Entry n here translates entry n of kEnglish, and the third is empty in both, so 17 lines hold 16
// messages. The cases below change this table by position and expect line numbers and counts in
// the output, so adding or moving an entry means going through all of them. An underscore stands
// for a blank: the seventh entry ends with one blank.
const Lines kGerman = {
    "Willkommen_bei_Zenthra!",
    "Zenthra_startet,_bitte_warten...",
    "",
    "\\aLaufwerk_nicht_bereit:_Diskette_in_Laufwerk_A:_einlegen_und_eine_"
    "Taste_drücken.",
    "Datei_gespeichert_als_C:\\\\ZENTHRA\\\\DATA\\\\REPORT.TXT",
    "Zeile_1_des_Hilfetexts\\nZeile_2_des_Hilfetexts",
    "Vorhandene_Datei_überschreiben?_(J/N)_",
    "Fortschritt:_\\r",
    "\\a\\aKein_Speicher_mehr!_Andere_Programme_schließen_und_erneut_"
    "versuchen.",
    "Eine_Taste_drücken,_um_fortzufahren",
    "Seite_3_von_12_wird_gedruckt",
    "Gespeichert.",
    "Fehler_42:_die_Datei_ist_gesperrt",
    "Wirklich_beenden?_(J/N)_",
    "Auf_Wiedersehen!",
    "Datei_kann_nicht_geöffnet_werden",
    "Der_Datenträger_ist_voll",
};

// The last line gets its end too, and an empty entry becomes an empty line, so line numbers in the
// file are the table's indexes plus one.
std::string joined(const Lines& lines, const char* end = "\n") {
  std::string text;
  for (const std::string& l : lines) text += l + end;
  return text;
}

// The program runs inside the temporary directory, so tests pass bare file names and the messages
// repeat them without a path. The arguments are taken by value because the binary goes in front of
// them.
RunResult tolvark(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), TOLVARK_BINARY);
  RunOptions options;
  options.cwd = dir.path();
  return testing_support::run(args, options);
}

// "tolvark: " before each line.
std::string said(const std::string& lines) {
  // An empty text has no lines and stays empty, which is how a case with nothing to say expects a
  // silent error output.
  std::string out;
  std::istringstream in(lines);
  for (std::string l; std::getline(in, l);) out += "tolvark: " + l + "\n";
  return out;
}

// Sorting drops the order of the lines but keeps repeats, so a line said twice still differs from
// one said once.
Lines sorted_lines(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A mistake made in the translation (lines counted from 1), and what
// --source says about it.
struct Mistake {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits
  // only.
  const char* name;
  // Changes a fresh copy of kGerman in place; the table itself stays as it is for the next case.
  std::function<void(Lines&)> make;
  std::string err;  // each line said, without "tolvark: "
  // True where source and translation no longer pair up: status 108 and no output. When false, the
  // lines in err are only warnings, and a compile still writes its records.
  bool out_of_step;
};

// The line counts from 1 and must exist: 0 or a number past the end would erase outside the
// vector. Later lines move up by one.
void drop_line(Lines& l, std::size_t line) { l.erase(l.begin() + (line - 1)); }

// Shared by the cases that leave 15 messages, whether a line is deleted or only emptied, as an
// empty line is no message. It must stand before kMistakes, which builds its texts from it during
// initialization in order of definition.
const std::string kOut =
    "de.txt: out of step with its source: 15 messages, en.txt has 16\n";

const Mistake kMistakes[] = {
    {"InStepSaysNothing", [](Lines&) {}, "", false},
    {"ADeletedLineIsSaidWhereItWas", [](Lines& l) { drop_line(l, 7); },
     kOut + "de.txt:7: the message of en.txt:7 is missing before this one: "
            "deleted?\n",
     true},
    {"ADeletedLineLateInTheFileIsSaidThere", [](Lines& l) { drop_line(l, 11); },
     kOut + "de.txt:11: the message of en.txt:11 is missing before this one: "
            "deleted?\n",
     true},
    {"TheLastLineDeletedIsSaidAtTheEnd", [](Lines& l) { drop_line(l, 17); },
     kOut + "de.txt:17: the message of en.txt:17 is missing at the end: "
            "deleted?\n",
     true},
    {"AnEmptiedMessageIsSaidAtItsEmptyLine", [](Lines& l) { l[11] = ""; },
     kOut + "de.txt:12: an empty line where en.txt:12 has a message: "
            "emptied?\n",
     true},
    {"AnAddedLineIsSaidWhereItStands",
     [](Lines& l) { l.insert(l.begin() + 8, "Neue_Zeile"); },
     "de.txt: out of step with its source: 17 messages, en.txt has 16\n"
     "de.txt:9: this message has none in en.txt: added? (the one before it "
     "stands for en.txt:8)\n",
     true},
    {"TwoDeletedLinesAreEachSaid",
     [](Lines& l) {
       drop_line(l, 13);
       drop_line(l, 5);
     },
     "de.txt: out of step with its source: 14 messages, en.txt has 16\n"
     "de.txt:5: the message of en.txt:5 is missing before this one: "
     "deleted?\n"
     "de.txt:12: the message of en.txt:13 is missing before this one: "
     "deleted?\n",
     true},
    {"TwoSwappedLinesAreSaid", [](Lines& l) { std::swap(l[8], l[9]); },
     "de.txt:9: this message and the next (line 10) look swapped: they fit "
     "en.txt:10 and en.txt:9 the other way round\n",
     false},
    {"ADroppedLineBreakIsSaid",
     [](Lines& l) { l[5] = "Zeile_1_des_Hilfetexts_Zeile_2_des_Hilfetexts"; },
     "de.txt:6: line breaks, carriage returns and bells differ from "
     "en.txt:6: none here, \\n there\n",
     false},
    {"AnAddedBellIsSaid", [](Lines& l) { l[9] = "\\a" + l[9]; },
     "de.txt:10: line breaks, carriage returns and bells differ from "
     "en.txt:10: \\a here, none there\n",
     false},
    {"ACarriageReturnDroppedIsSaidWithTheBlankItLeaves",
     [](Lines& l) { l[7] = "Fortschritt:_"; },
     "de.txt:8: line breaks, carriage returns and bells differ from "
     "en.txt:8: none here, \\r there\n"
     "de.txt:8: ends with 1 blank, en.txt:8 with no blank\n",
     false},
    {"ALostTrailingBlankIsSaid",
     [](Lines& l) { l[13] = "Wirklich_beenden?_(J/N)"; },
     "de.txt:14: ends with no blank, en.txt:14 with 1 blank\n", false},
    {"AnAddedLeadingBlankIsSaid", [](Lines& l) { l[14] = "__" + l[14]; },
     "de.txt:15: starts with 2 blanks, en.txt:15 with no blank\n", false},
    // \N stays a backslash and N: said by the compile's reading, with its
    // column, and by the comparison as a line break lost.
    {"AMistypedEscapeIsSaidTwice",
     [](Lines& l) { l[5] = "Zeile_1_des_Hilfetexts\\NZeile_2_des_Hilfetexts"; },
     "de.txt:6:23: \\N is no escape: it stays a backslash and 'N' (the "
     "escapes are \\n, \\r, \\a and \\\\)\n"
     "de.txt:6: line breaks, carriage returns and bells differ from "
     "en.txt:6: none here, \\n there\n",
     false},
    // A path with its backslashes not doubled: \Z is said as no escape,
    // and \n in "\neu" is a line break the source has not.
    {"APathWithSingleBackslashesIsSaid",
     [](Lines& l) { l[4] = "Datei_gespeichert_als_C:\\ZENTHRA\\neu"; },
     "de.txt:5:25: \\Z is no escape: it stays a backslash and 'Z' (the "
     "escapes are \\n, \\r, \\a and \\\\)\n"
     "de.txt:5: line breaks, carriage returns and bells differ from "
     "en.txt:5: \\n here, none there\n",
     false},
};

class Translation : public testing::TestWithParam<Mistake> {};

// The source has CRLF line ends and the translation plain LF. The expected texts are the same as
// with equal ends, so the end of a line must not count as a carriage return in its message.
TEST_P(Translation, UnderCheckIsSaidAtItsLine) {
  const Mistake& c = GetParam();
  TempDir dir;
  Lines german = kGerman;
  c.make(german);
  dir.write("en.txt", joined(kEnglish, "\r\n"));
  dir.write("de.txt", joined(german));
  const RunResult r =
      tolvark(dir, {"--check", "-f", "UTF-8", "-s", "en.txt", "de.txt"});
  EXPECT_EQ(r.err, said(c.err));
  // Being out of step outranks warnings. Under --check any warning gives 106, and only a silent
  // run gives 0.
  EXPECT_EQ(r.status, c.out_of_step ? 108 : c.err.empty() ? 0 : 106);
}

TEST_P(Translation, OutOfStepWritesNothingAndInStepCompilesAsWithout) {
  const Mistake& c = GetParam();
  TempDir dir;
  Lines german = kGerman;
  c.make(german);
  dir.write("en.txt", joined(kEnglish));
  dir.write("de.txt", joined(german));
  // Filled beforehand, so that a refused run which truncates or replaces its output is noticed.
  dir.write("de.dat", "the last good records");
  const RunResult r = tolvark(dir, {"-q", "-f", "UTF-8", "-t", "CP850", "-s",
                                    "en.txt", "-o", "de.dat", "de.txt"});
  // The comparison speaks before the compile does.
  EXPECT_EQ(sorted_lines(r.err), sorted_lines(said(c.err)));
  // With nothing compiled there are no records to compare, so the case ends here.
  if (c.out_of_step) {
    EXPECT_EQ(r.status, 108);
    EXPECT_EQ(dir.read("de.dat"), "the last good records")
        << "an existing output was touched";
    return;
  }
  EXPECT_EQ(r.status, 0) << "warnings must not change the status";
  // The same input compiled without -s gives the records to compare with, so the case needs no
  // expected bytes of its own, even where the mistake changed the text.
  const RunResult plain = tolvark(
      dir, {"-q", "-f", "UTF-8", "-t", "CP850", "-o", "plain.dat", "de.txt"});
  // Compared inside EXPECT_TRUE so that a failure does not print two binary files.
  EXPECT_TRUE(dir.read("de.dat") == dir.read("plain.dat"))
      << "--source changed the records";
  // Cases that get here still have 16 messages, and the empty line adds no record: 258 * 16 = 4128
  // bytes, however long the texts are.
  EXPECT_EQ(dir.read("de.dat").size(), 258u * 16);
}

INSTANTIATE_TEST_SUITE_P(Tolvark, Translation, testing::ValuesIn(kMistakes),
                         [](const auto& info) { return info.param.name; });

// The compile reads 399 bytes of converted text at a time: a line of
// 300 characters is one read, however many bytes its UTF-8 takes, and the
// two stay in step.
TEST(TranslationSource, ReadsAsTheCompileReadsAfterConversion) {
  TempDir dir;
  std::string umlauts;
  // Two characters a turn make 300 characters, which are 600 bytes in UTF-8 but 300 in CP850.
  // Counted before conversion, the line would exceed one read of 399 bytes while its source line
  // of 300 would not.
  for (int i = 0; i < 150; ++i) umlauts += "äö";
  dir.write("en.txt", "one\n" + std::string(300, 'a') + "\nthree\n");
  // The byte order mark is a literal of its own because the "e" of "eins" is a hex digit and would
  // be taken into the \xBF escape.
  dir.write("de.txt",
            "\xEF\xBB\xBF"
            "eins\n" +
                umlauts + "\ndrei\n");
  const RunResult r = tolvark(
      dir, {"--check", "-f", "UTF-8", "-t", "CP850", "-s", "en.txt", "de.txt"});
  // The whole output: 300 is the length after conversion, and nothing is said of a lost or added
  // message.
  EXPECT_EQ(r.err,
            "tolvark: de.txt:2: message is 300 bytes long; kept the "
            "first 255\n");
  EXPECT_EQ(r.status, 106);
}

// Files that cannot be read, a UTF-16 one read as it stands, and a
// translation read from standard input (which a compile would have to
// read twice), are refused before any file is touched.
TEST(TranslationSource, RefusesWhatItCannotReadAndTouchesNothing) {
  TempDir dir;
  dir.write("de.txt", "eins\n");
  // The s suffix keeps the zero bytes; made from a plain literal, the string would end at the
  // first of them. The mark is split off because "e" would extend \xFE.
  dir.write("utf16.txt",
            "\xFF\xFE"
            "e\0i\0n\0s\0\n\0"s);
  // Stands for an earlier output, and must read the same after every refusal below.
  dir.write("cmds.dat", "old");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-s", "missing.txt", "de.txt", "-o", "cmds.dat"},
       101,
       "tolvark: cannot read missing.txt: No such file or directory\n"},
      {{"-s", "de.txt", "missing.txt", "-o", "cmds.dat"},
       101,
       "tolvark: cannot read missing.txt: No such file or directory\n"},
      {{"-s", "de.txt", "utf16.txt", "-o", "cmds.dat"},
       101,
       "tolvark: utf16.txt: the input is UTF-16 text (it starts with FF FE, "
       "the byte order mark of UTF-16); -f UTF-16 converts it\n"},
      {{"-s", "de.txt", "-"},
       105,
       "tolvark: --source needs INPUT as a file, not '-'\n"
       "Try 'tolvark --help' for more information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult r = tolvark(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.read("cmds.dat"), "old");
  }
}

}  // namespace

namespace {

// A large file is read in parts on threads of their own: the lines and
// texts of every part stand where they stand in the file.
TEST(TranslationSource, LargeFilesKeepTheirLinesAndTextsAcrossParts) {
  TempDir dir;
  std::string en, de;
  constexpr int kLines = 700000;  // about 12 MB: several parts
  // Counting from 1 makes the number in a message its line number in en.txt, so a text paired with
  // the wrong line shows.
  for (int i = 1; i <= kLines; ++i) {
    const std::string n = std::to_string(i);
    en += "Message_" + n + "\n";
    if (i != kLines - 5) de += "Meldung_" + n + "\n";
  }
  dir.write("en.txt", en);
  dir.write("de.txt", de);
  const RunResult r = tolvark(dir, {"--check", "-s", "en.txt", "de.txt"});
  EXPECT_EQ(r.status, 108);
  EXPECT_EQ(r.err,
            "tolvark: de.txt: out of step with its source: 699999 messages, "
            "en.txt has 700000\n"
            "tolvark: de.txt:699995: the message of en.txt:699995 is missing "
            "before this one: deleted?\n");
  RunOptions options;
  options.cwd = dir.path();
  // The source serves as its own translation, which keeps the two in step and makes msgid and
  // msgstr equal in an entry.
  const RunResult po = testing_support::run(
      {TOLVARK_PO_BINARY, "--translation=en.txt", "-o", "en.po", "en.txt"},
      options);
  // Stops the test here, since without a finished run there is no en.po worth searching.
  ASSERT_EQ(po.status, 0) << po.err;
  const std::string text = dir.read("en.po");
  EXPECT_NE(text.find("#: en.txt:700000\n#, no-c-format\n"
                      "msgid \"Message 700000\"\nmsgstr \"Message 700000\"\n"),
            std::string::npos)
      << "the last entry is not the last message";
  // An entry just past the middle, so that a slip which spares the end of the file is seen too.
  EXPECT_NE(text.find("#: en.txt:350001\n#, no-c-format\n"
                      "msgid \"Message 350001\"\n"),
            std::string::npos);
}

}  // namespace
