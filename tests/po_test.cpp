// PO files: the reader against small texts and faults, and reader and
// writer against gettext's own programs.
#include "po.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/tempdir.h"

namespace {

using testing_support::find_program;
using testing_support::run;
using testing_support::RunOptions;
using testing_support::TempDir;

// Each item is quoted, escaped and followed by a blank, so {"a", "b"} gives ["a" "b" ]. The quotes
// keep an empty list, [], apart from a list holding one empty string, ["" ]; that matters for
// strs, where an untranslated entry holds one empty string.
std::string show_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& s : items) out += "\"" + po_escape(s) + "\" ";
  return out + "]";
}

// An entry field by field, so that a failure's diff shows the field that
// differs.
std::string show(const PoEntry& e, bool lines = true) {
  // The text built here is what the tests compare, so a PoEntry field left out of it is a field no
  // comparison through show() sees. A new field of PoEntry needs a line here.
  std::string out;
  // The context is shown by has_context and not by its length: an entry with an empty msgctxt is a
  // different entry from one without msgctxt, and the two must not compare equal. A text left in
  // context while has_context is false is not shown.
  if (e.has_context) out += "context \"" + po_escape(e.context) + "\"\n";
  out += "id \"" + po_escape(e.id) + "\"\n";
  if (e.plural) out += "id_plural \"" + po_escape(e.id_plural) + "\"\n";
  out += "strs " + show_list(e.strs) + "\n";
  if (e.fuzzy) out += "fuzzy\n";
  if (e.obsolete) out += "obsolete\n";
  out += "flags " + show_list(e.flags) + "\n";
  out += "references " + show_list(e.references) + "\n";
  out += "comments " + show_list(e.comments) + "\n";
  out += "extracted " + show_list(e.extracted) + "\n";
  // Callers pass false when one side was built in memory or laid out by another program: its line
  // numbers are then zero or different although the entry is the same.
  if (lines) {
    out += "line " + std::to_string(e.line) + ", str_line " +
           std::to_string(e.str_line) + "\n";
  }
  return out;
}

// The numbered heading before each entry keeps entries apart, so a missing or surplus entry shows
// as a heading without its match, and two neighbours cannot run together into equal text.
std::string show(const std::vector<PoEntry>& entries, bool lines = true) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += "-- entry " + std::to_string(i) + "\n" + show(entries[i], lines);
  }
  return out;
}

// Joins the entries with one blank line between them and none after the last, which is how msgcat
// separates them; the byte-for-byte comparisons depend on it. charset goes to po_write_entry
// unchanged and has to name the encoding the entries' bytes are in when that is not what the
// writer takes by default.
std::string write_all(const std::vector<PoEntry>& entries,
                      const std::string& charset = {}) {
  std::string out;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) out += '\n';
    po_write_entry(out, entries[i], charset);
  }
  return out;
}

// Where two texts part, for a failure's message.
std::string first_difference(const std::string& ours,
                             const std::string& theirs) {
  std::size_t at = 0, line = 1, line_start = 0;
  while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) {
    if (ours[at] == '\n') {
      ++line;
      line_start = at + 1;
    }
    ++at;
  }
  // The loop also stops where the shorter text ends. Texts count as the same only if both ended
  // there; when one is the beginning of the other, the line shown for the shorter one is what it
  // has left, possibly nothing.
  if (at == ours.size() && at == theirs.size()) return "the same";
  // On a last line without a line feed find gives npos, and the subtraction still leaves a count
  // past the end, which substr cuts to the text's length. line_start is never beyond either size,
  // so substr does not throw.
  const auto line_of = [&](const std::string& s) {
    return s.substr(line_start, s.find('\n', line_start) - line_start);
  };
  return "line " + std::to_string(line) +
         " differs:\n  ours:   " + line_of(ours) +
         "\n  theirs: " + line_of(theirs);
}

// A fault is recorded with its place but does not stop the test, since gtest's ASSERT macros need
// a function returning void. The caller then gets a PoFile without the expected entries, so it has
// to check the size, or use at(), before it relies on an entry.
PoFile read_ok(const std::string& text) {
  PoFile po;
  PoError error;
  EXPECT_TRUE(po_read(text, po, error))
      << error.line << ":" << error.column << ": " << error.what;
  return po;
}

// Writes `entries` as one file in a temporary directory and runs a gettext
// program on it: `args` with "{}" for the file.
struct Ran {
  // The program's exit status and what it wrote to standard error; tests look at these before they
  // trust the output.
  testing_support::RunResult result;
  std::string output;  // what the program wrote to out.po, if anything
};

// The text always goes to in.po, and the program runs with the directory as its working directory,
// so plain names such as out.po and ref.pot in args resolve there. args starts with the program's
// own path. Use a new TempDir for each run: an out.po left from an earlier run would be taken for
// this one's output.
Ran run_on(const TempDir& dir, const std::string& text,
           const std::vector<std::string>& args) {
  dir.write("in.po", text);
  std::vector<std::string> argv;
  for (const std::string& a : args) {
    // The placeholder is replaced only when it is the whole argument; a "{}" inside a longer one
    // is passed on as it stands.
    argv.push_back(a == "{}" ? (dir / "in.po").string() : a);
  }
  RunOptions options;
  options.cwd = dir.path();
  Ran ran{run(argv, options), {}};
  // The file is read whatever the exit status was. A program that wrote none leaves output empty,
  // which looks the same as an empty out.po, so the status has to be checked as well.
  if (dir.exists("out.po")) ran.output = dir.read("out.po");
  return ran;
}

// Declares var in the calling scope and leaves the test as skipped when the program is not found.
// GTEST_SKIP returns from the function it stands in, so use this directly in a test body and not
// in a helper, and not as the body of an if without braces, as it expands to two statements.
#define REQUIRE_PROGRAM(var, name)            \
  const std::string var = find_program(name); \
  if (var.empty()) GTEST_SKIP() << name " is not installed (gettext)"

// msgfmt's status on `text`, -1 when it is not installed: whether gettext's
// programs read it as a PO file too.
int msgfmt_status(const std::string& text) {
  const std::string msgfmt = find_program("msgfmt");
  // -1 keeps "not installed" apart from a refusal, so callers compare with gettext only for a
  // status of 0 or more, and the test of our own reader still runs without gettext.
  if (msgfmt.empty()) return -1;
  TempDir dir;
  // The compiled catalogue is thrown away and only the status counts. Without -c msgfmt does not
  // run its header and format checks, so a small text without a full header can still pass.
  return run_on(dir, text, {msgfmt, "-o", "/dev/null", "{}"}).result.status;
}

// The expected entries carry line and str_line too, since the reader test compares them. They
// count from 1 and name the lines of the msgid and of the first msgstr keyword.
struct ReadCase {
  const char* name;
  std::string text;
  std::vector<PoEntry> entries;
  std::string charset = {};
  bool gettext_reads = true;  // msgfmt reads it too
};

// gtest finds this by the argument's type, so it has to stay in the namespace of ReadCase. Without
// it a failure would print the struct as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class PoReader : public testing::TestWithParam<ReadCase> {};

TEST_P(PoReader, GivesTheEntriesTheTextHolds) {
  const ReadCase& c = GetParam();
  const PoFile po = read_ok(c.text);
  // Compared with the line numbers, unlike the tests that go through the writer.
  EXPECT_EQ(show(po.entries), show(c.entries));
  EXPECT_EQ(po.charset, c.charset);
  if (const int status = msgfmt_status(c.text); status >= 0) {
    // Compared in both directions: a text marked as not read by gettext fails the test if msgfmt
    // starts to accept it, so the flag cannot go stale unnoticed.
    EXPECT_EQ(status == 0, c.gettext_reads) << "msgfmt's status " << status;
  }
}

const std::string kHeader =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: demo\\n\"\n"
    "\"Content-Type: text/plain; charset=ISO-8859-15\\n\"\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, PoReader,
    testing::Values(
        ReadCase{"Empty", "", {}}, ReadCase{"OnlyComments", "# a\n#. b\n", {}},
        ReadCase{"Header",
                 kHeader,
                 {{.id = "",
                   .strs = {"Project-Id-Version: demo\nContent-Type: "
                            "text/plain; charset=ISO-8859-15\n"},
                   .line = 1,
                   .str_line = 2}},
                 "ISO-8859-15"},
        ReadCase{"StringsContinuedOverLines",
                 "msgid \"\"\n\"ab\"\n  \"c\"\nmsgstr \"x\"\n\"y\"\n",
                 {{.id = "abc", .strs = {"xy"}, .line = 1, .str_line = 4}}},
        ReadCase{"EveryEscape",
                 "msgid \"e\"\nmsgstr \"\\\\\\\"\\n\\t\\r\\a\\b\\f\\v|\\101\\7"
                 "\\177\\x41\\xe4\\xFf\\3777\"\n",
                 {{.id = "e",
                   .strs = {"\\\"\n\t\r\a\b\f\v|A\a\x7f"
                            "A\xe4\xff\xff"
                            "7"},
                   .line = 1,
                   .str_line = 2}}},
        ReadCase{"RawBytesAsTheyStand",
                 "msgid \"a\tb\xc3\xa4\"\nmsgstr \"\x01\r\xff\"\n",
                 {{.id = "a\tb\xc3\xa4",
                   .strs = {"\x01\r\xff"},
                   .line = 1,
                   .str_line = 2}}},
        ReadCase{"CommentsAndFlags",
                 "# translator's\n#\n#.  extracted\n#: a.c:1  b.c:22\n"
                 "#: cmds.txt:3\n#, fuzzy, c-format,no-wrap range: 1..5\n"
                 "#| msgid \"old\"\nmsgid \"a\"\nmsgstr \"b\"\n",
                 {{.id = "a",
                   .strs = {"b"},
                   .fuzzy = true,
                   .flags = {"c-format", "no-wrap", "range: 1..5"},
                   .references = {"a.c:1", "b.c:22", "cmds.txt:3"},
                   .comments = {"translator's", ""},
                   .extracted = {" extracted"},
                   .line = 8,
                   .str_line = 9}}},
        ReadCase{"TheSameTextInTwoContexts",
                 "msgid \"Open\"\nmsgstr \"1\"\n\nmsgctxt \"\"\nmsgid "
                 "\"Open\"\nmsgstr \"2\"\n\nmsgctxt \"menu\"\nmsgid "
                 "\"Open\"\nmsgstr \"3\"\n",
                 {{.id = "Open", .strs = {"1"}, .line = 1, .str_line = 2},
                  {.has_context = true,
                   .id = "Open",
                   .strs = {"2"},
                   .line = 5,
                   .str_line = 6},
                  {.has_context = true,
                   .context = "menu",
                   .id = "Open",
                   .strs = {"3"},
                   .line = 9,
                   .str_line = 10}}},
        ReadCase{"Plural",
                 "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] \"Datei\"\n"
                 "msgstr[ 1 ] \"Dateien\"\n",
                 {{.id = "file",
                   .plural = true,
                   .id_plural = "files",
                   .strs = {"Datei", "Dateien"},
                   .line = 1,
                   .str_line = 3}}},
        ReadCase{"PreviousLinesOfEveryForm",
                 "#|\n#| msgctxt \"c\"\n#| msgid \"x\"\n#| \"y\" msgid_plural "
                 "\"z\"\nmsgctxt \"d\"\nmsgid \"a\"\nmsgid_plural \"as\"\n"
                 "msgstr[0] \"b\"\n",
                 {{.has_context = true,
                   .context = "d",
                   .id = "a",
                   .plural = true,
                   .id_plural = "as",
                   .strs = {"b"},
                   .line = 6,
                   .str_line = 8}}},
        ReadCase{"ObsoleteEntries",
                 "msgid \"a\"\nmsgstr \"b\"\n\n# kept\n#, fuzzy\n#~| msgid "
                 "\"old\"\n#~ msgctxt \"c\"\n#~ msgid \"\"\n#~ \"gone\"\n"
                 "#~ msgstr \"weg\"\n\n#~ msgid \"n\"\n#~ msgid_plural \"ns\"\n"
                 "#~ msgstr[0] \"x\"\n#~ msgstr[1] \"xs\"\n",
                 {{.id = "a", .strs = {"b"}, .line = 1, .str_line = 2},
                  {.has_context = true,
                   .context = "c",
                   .id = "gone",
                   .strs = {"weg"},
                   .fuzzy = true,
                   .obsolete = true,
                   .comments = {"kept"},
                   .line = 8,
                   .str_line = 10},
                  {.id = "n",
                   .plural = true,
                   .id_plural = "ns",
                   .strs = {"x", "xs"},
                   .obsolete = true,
                   .line = 12,
                   .str_line = 14}}},
        ReadCase{"CrLfLineEnds",
                 "# c\r\nmsgid \"\"\r\n\"a\\n\"\r\nmsgstr \"b\\n\"\r\n",
                 {{.id = "a\n",
                   .strs = {"b\n"},
                   .comments = {"c"},
                   .line = 2,
                   .str_line = 4}}},
        ReadCase{"ByteOrderMarkAtTheStart",  // which gettext 0.21 refuses
                 "\xef\xbb\xbfmsgid \"a\"\nmsgstr \"b\"\n",
                 {{.id = "a", .strs = {"b"}, .line = 1, .str_line = 2}},
                 "",
                 false},
        ReadCase{"KeywordsSharingALine",
                 "msgid\"a\"msgstr \"b\" # trailing\n",
                 {{.id = "a", .strs = {"b"}, .line = 1, .str_line = 1}}},
        ReadCase{"TemplateCharsetAsWritten",
                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; "
                 "charset=CHARSET\\n\"\n",
                 {{.id = "",
                   .strs = {"Content-Type: text/plain; charset=CHARSET\n"},
                   .line = 1,
                   .str_line = 2}},
                 "CHARSET"}),
    [](const testing::TestParamInfo<ReadCase>& info) {
      // The name becomes part of the test's name, for which gtest takes letters and digits and
      // demands that no two in a suite are alike.
      return info.param.name;
    });

struct ErrorCase {
  const char* name;
  std::string text;
  // Both count from 1, and the column counts from the line's first byte behind a byte order mark:
  // in msgid "a" x the x is in column 11 with or without the mark.
  unsigned long line, column;
  // Searched for within the message, so the rest of its wording may change freely.
  std::string what;             // a part of the message
  bool gettext_refuses = true;  // msgfmt refuses it too
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class PoReaderFault : public testing::TestWithParam<ErrorCase> {};

TEST_P(PoReaderFault, IsSaidAtItsLineAndColumn) {
  const ErrorCase& c = GetParam();
  PoFile po;
  PoError error;
  // Stops the test when the text is read after all, since error would then hold nothing to check.
  ASSERT_FALSE(po_read(c.text, po, error));
  // Line and column are joined into one text so that a failure shows both at once, such as 2:8
  // against 2:1.
  EXPECT_EQ(std::to_string(error.line) + ":" + std::to_string(error.column),
            std::to_string(c.line) + ":" + std::to_string(c.column))
      << error.what;
  EXPECT_NE(error.what.find(c.what), std::string::npos) << error.what;
  EXPECT_TRUE(po.entries.empty()) << "the entries before the fault are left";
  if (const int status = msgfmt_status(c.text); status >= 0) {
    EXPECT_EQ(status != 0, c.gettext_refuses) << "msgfmt's status " << status;
  }
}

// The place is where a translator has to look, not where the reader noticed. An unclosed string is
// reported at its opening quote (2:8), a bad escape at its backslash (2:11 in msgstr "C:\Zen"), an
// entry without msgstr at its own msgid, a duplicate at the second msgid, behind any "#~ ". An EOT
// is reported at the quote of the piece that holds it; gettext uses that byte to join context and
// msgid in compiled catalogues. Previous lines left over at the end are reported one line past the
// last, 4:1 for three lines.
INSTANTIATE_TEST_SUITE_P(
    Faults, PoReaderFault,
    testing::Values(
        ErrorCase{"UnterminatedString", "msgid \"a\"\nmsgstr \"b\n", 2, 8,
                  "not closed"},
        ErrorCase{"UnterminatedAtTheEnd", "msgid \"a\"\nmsgstr \"b", 2, 8,
                  "not closed"},
        ErrorCase{"BackslashAtTheLineEnd", "msgid \"a\\\nmsgstr \"\"\n", 1, 9,
                  "join"},
        ErrorCase{"CommentEndingInABackslash",
                  "# C:\\\nmsgid \"a\"\nmsgstr \"b\"\n", 1, 5, "join"},
        // gettext's programs join no lines here, but no PO file could write
        // such a comment back.
        ErrorCase{"CommentEndingInABackslashBeforeCrLf",
                  "# C:\\\r\nmsgid \"a\"\r\nmsgstr \"b\"\r\n", 1, 5, "join",
                  false},
        ErrorCase{"CommentEndingInABackslashAtTheEnd",
                  "msgid \"a\"\nmsgstr \"b\"\n#, c-format\\", 3, 12, "join",
                  false},
        ErrorCase{"NoSuchEscape", "msgid \"a\"\nmsgstr \"C:\\Zen\"\n", 2, 11,
                  "\\Z"},
        ErrorCase{"BackslashBeforeAControlByte",
                  "msgid \"a\\\x1b[0m\"\nmsgstr \"\"\n", 1, 9, "byte 1Bh"},
        ErrorCase{"HexEscapeWithoutDigits", "msgid \"\\xg\"\nmsgstr \"\"\n", 1,
                  8, "\\x"},
        // These four msgfmt takes, and reads otherwise than written: the
        // hex digits all in one byte, the octal one cut to a byte, the
        // string cut at the NUL.
        ErrorCase{"HexEscapeOfThreeDigits", "msgid \"\\x414\"\nmsgstr \"\"\n",
                  1, 8, "two hex digits", false},
        ErrorCase{"OctalEscapeAboveAByte", "msgid \"a\"\nmsgstr \"\\400\"\n", 2,
                  9, "\\377", false},
        ErrorCase{"NulEscape", "msgid \"a\"\nmsgstr \"x\\0\"\n", 2, 10, "NUL",
                  false},
        ErrorCase{"NulByte",
                  std::string("msgid \"a\"\nmsgstr \"x") + '\0' + "\"\n", 2, 10,
                  "NUL", false},
        ErrorCase{"EotInMsgid", "msgid \"a\\004b\"\nmsgstr \"\"\n", 1, 7,
                  "EOT"},
        ErrorCase{"EotInMsgstr", "msgid \"a\"\nmsgstr \"\"\n\"\\x04\"\n", 3, 1,
                  "EOT"},
        ErrorCase{"PreviousStringWithoutKeyword",
                  "#| \"old\"\nmsgid \"a\"\nmsgstr \"\"\n", 1, 4, "#|"},
        ErrorCase{
            "UnknownKeywordInPrevious",
            "#~| msgid \"old\"\n#~| m \"x\"\n#~ msgid \"a\"\n#~ msgstr \"\"\n",
            2, 5, "#|"},
        ErrorCase{"CommentAfterPreviousLines",
                  "#| msgid \"x\"\n#, fuzzy\nmsgid \"a\"\nmsgstr \"b\"\n", 2, 1,
                  "between #| lines"},
        ErrorCase{"PreviousContextWithoutMsgid",
                  "#| msgctxt \"c\"\nmsgid \"a\"\nmsgstr \"b\"\n", 2, 1,
                  "cut short"},
        ErrorCase{"PreviousPluralFirst",
                  "#| msgid_plural \"p\"\nmsgid \"a\"\nmsgstr \"b\"\n", 1, 4,
                  "out of place"},
        ErrorCase{"PreviousMsgidTwice",
                  "#| msgid \"x\"\n#| msgid \"y\"\nmsgid \"a\"\nmsgstr \"b\"\n",
                  2, 4, "out of place"},
        ErrorCase{"PreviousLinesAtTheEnd",
                  "msgid \"a\"\nmsgstr \"b\"\n#| msgid \"x\"\n", 4, 1,
                  "without an entry"},
        ErrorCase{"ObsoletePreviousLinesOfALiveEntry",
                  "#~| msgid \"x\"\nmsgid \"a\"\nmsgstr \"b\"\n", 2, 1, "#~"},
        ErrorCase{"CommentInsideAPreviousLine",
                  "#| msgid \"x\" # c\nmsgid \"a\"\nmsgstr \"b\"\n", 1, 14,
                  "comment inside"},
        ErrorCase{"BadEscapeInPrevious",
                  "#| msgid \"\\q\"\nmsgid \"a\"\nmsgstr \"\"\n", 1, 11, "\\q"},
        ErrorCase{"MsgstrMissing", "msgid \"a\"\n\nmsgid \"b\"\nmsgstr \"\"\n",
                  1, 1, "without msgstr"},
        ErrorCase{"MsgstrMissingAtTheEnd",
                  "msgid \"a\"\nmsgstr \"\"\n\nmsgid \"b\"\n", 4, 1,
                  "without msgstr"},
        ErrorCase{"CommentBeforeTheMsgstr",
                  "msgid \"a\"\n# note\nmsgstr \"\"\n", 1, 1, "without msgstr"},
        ErrorCase{"MsgctxtWithoutMsgid", "msgctxt \"a\"\nmsgstr \"\"\n", 2, 1,
                  "msgstr out of place"},
        ErrorCase{"MsgctxtTwice", "msgctxt \"a\"\nmsgctxt \"b\"\nmsgid \"c\"\n",
                  2, 1, "msgctxt out of place"},
        ErrorCase{"MsgstrFirst", "\nmsgstr \"a\"\n", 2, 1, "out of place"},
        ErrorCase{"SecondMsgstr", "msgid \"a\"\nmsgstr \"\"\nmsgstr \"\"\n", 3,
                  1, "out of place"},
        ErrorCase{"MsgidPluralAfterMsgstr",
                  "msgid \"a\"\nmsgstr \"\"\nmsgid_plural \"b\"\n", 3, 1,
                  "out of place"},
        ErrorCase{"MsgstrAfterMsgidPlural",
                  "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr \"\"\n", 3, 1,
                  "msgstr[0]"},
        ErrorCase{"PluralFormsOutOfOrder",
                  "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\n"
                  "msgstr[2] \"\"\n",
                  4, 1, "msgstr[1] is due"},
        ErrorCase{"PluralFormWithoutMsgidPlural",
                  "msgid \"a\"\nmsgstr[0] \"\"\n", 2, 1, "msgid_plural"},
        ErrorCase{"PluralIndexNotClosed",
                  "msgid \"a\"\nmsgid_plural \"b\"\nmsgstr[0 \"\"\n", 3, 10,
                  "index"},
        ErrorCase{"KeywordWithoutString", "msgid\nmsgstr \"\"\n", 2, 1,
                  "msgid without a string"},
        ErrorCase{"StringOutsideAnEntry", "# c\n\"a\"\n", 2, 1, "outside"},
        ErrorCase{"UnknownKeyword", "msgid \"a\"\nmsgstring \"b\"\n", 2, 1,
                  "msgstring"},
        ErrorCase{"StrayCharacter", "msgid \"a\" +\nmsgstr \"b\"\n", 1, 11,
                  "unexpected"},
        ErrorCase{
            "DuplicateMsgid",
            "msgid \"a\"\nmsgstr \"\"\n\n#~ msgid \"a\"\n#~ msgstr \"\"\n", 4,
            4, "line 1"},
        ErrorCase{"DuplicateInAContext",
                  "msgctxt \"c\"\nmsgid \"a\"\nmsgstr \"\"\n\nmsgctxt \"c\"\n"
                  "msgid \"a\"\nmsgstr \"\"\n",
                  6, 1, "the same msgctxt and msgid as the entry at line 2"},
        ErrorCase{"ObsoleteMsgstrOfALiveMsgid", "msgid \"a\"\n#~ msgstr \"\"\n",
                  2, 4, "#~"},
        ErrorCase{"LiveStringInAnObsoleteEntry",
                  "#~ msgid \"a\"\n\"b\"\n#~ msgstr \"\"\n", 2, 1, "#~"},
        ErrorCase{"ColumnsAfterAByteOrderMark",
                  "\xef\xbb\xbfmsgid \"a\" x\nmsgstr \"\"\n", 1, 11,
                  "unknown keyword"},
        ErrorCase{"ColumnsOnACrLfLine", "msgid \"a\"\r\nmsgstr \"\\q\"\r\n", 2,
                  9, "\\q"}),
    [](const testing::TestParamInfo<ErrorCase>& info) {
      return info.param.name;
    });

TEST(PoReader, NeverReadsPastTheEndOfItsText) {
  // Each prefix of a file, in a buffer of exactly its size (AddressSanitizer
  // sees a read beyond it), is read or refused.
  const std::string text =
      kHeader +
      "\n# c\n#. e\n#: a:1\n#, fuzzy\n#| msgid \"o\"\nmsgctxt \"c\"\n"
      "msgid \"a\\x4\\101\\n\"\nmsgid_plural \"b\"\nmsgstr[0] \"\"\n"
      "msgstr[1] \"\\\"\"\n\n#~ msgid \"z\"\n#~ msgstr \"\\t\"\r\n";
  // Runs from the empty text to the whole one, both included, so the text is cut inside every
  // keyword, string and escape it has, and between CR and LF.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    // A vector holds exactly n bytes on the heap. A std::string would have a NUL behind them, and
    // reading one byte too far would go unseen.
    const std::vector<char> buffer(text.begin(), text.begin() + n);
    PoFile po;
    PoError error;
    // Whether a given prefix is valid does not matter here. A refusal has only to name a real
    // place, as lines and columns start at 1.
    if (!po_read({buffer.data(), buffer.size()}, po, error)) {
      EXPECT_GE(error.line, 1u);
      EXPECT_GE(error.column, 1u);
    }
  }
}

// reads_back is false where the writer has to change the content to keep the file readable, so the
// entry read is not the one given. as_msgcat is false where msgcat's own layout is known to
// differ; the comments in the table say how.
struct WriteCase {
  const char* name;
  PoEntry entry;
  std::string text;
  bool reads_back = true;  // to the same entry
  bool as_msgcat = true;   // msgcat writes it so too
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class PoWriter : public testing::TestWithParam<WriteCase> {};

TEST_P(PoWriter, LaysTheEntryOutAsGettextDoes) {
  const WriteCase& c = GetParam();
  std::string out;
  // Called without a charset, so these cases cover the writer's default.
  po_write_entry(out, c.entry);
  EXPECT_EQ(out, c.text);
  if (c.reads_back) {
    // The given entry has no line numbers, the one read has, so they are left out on both sides.
    EXPECT_EQ(show(read_ok(out).entries, false),
              show(std::vector<PoEntry>{c.entry}, false));
  }
  const std::string msgcat = find_program("msgcat");
  if (c.as_msgcat && !msgcat.empty()) {
    TempDir dir;
    // msgcat reads our text and writes it again. If it comes back unchanged, our order of
    // comments, escapes and line breaks is the one gettext uses.
    const Ran ran = run_on(dir, out, {msgcat, "-o", "out.po", "{}"});
    EXPECT_EQ(ran.result.status, 0) << ran.result.err;
    EXPECT_EQ(ran.output, out) << "msgcat lays it out otherwise";
  }
}

// Lines hold up to 79 columns: "#: " with a reference of 72 characters and " s:2" makes exactly 79
// and stays on one line, while the 82-character one gets a line of its own and is not split. A
// string that has to be broken starts with an empty piece after its keyword. With no-wrap only
// line feeds break it. Octal escapes have three digits, so a digit that follows cannot join them.
// A comment line ending in a backslash gets a blank after it, since the reader refuses such a line
// without one.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PoWriter,
    testing::Values(
        WriteCase{
            "Plain", {.id = "a", .strs = {"b"}}, "msgid \"a\"\nmsgstr \"b\"\n"},
        WriteCase{"ControlBytesInOctal",
                  {.id = "\x01\x1f\x7f\"\\", .strs = {"\a\b\f\v\r\t\n"}},
                  "msgid \"\\001\\037\\177\\\"\\\\\"\nmsgstr "
                  "\"\\a\\b\\f\\v\\r\\t\\n\"\n",
                  true,
                  false},  // msgcat writes control bytes as they are
        WriteCase{"CommentsThenReferencesThenFlags",
                  {.id = "a",
                   .strs = {"b"},
                   .fuzzy = true,
                   .flags = {"no-c-format"},
                   .references = {"cmds.txt:1", "cmds.txt:2"},
                   .comments = {"", "note"},
                   .extracted = {"x"}},
                  "#\n# note\n#. x\n#: cmds.txt:1 cmds.txt:2\n#, fuzzy, "
                  "no-c-format\nmsgid \"a\"\nmsgstr \"b\"\n"},
        WriteCase{"ReferencesUpToTheWidth",
                  {.id = "a",
                   .strs = {""},
                   .references = {std::string(70, 'r') + ":1", "s:2",
                                  std::string(80, 't') + ":3", "u:4"}},
                  "#: " + std::string(70, 'r') +
                      ":1 s:2\n#: " + std::string(80, 't') +
                      ":3\n#: u:4\nmsgid \"a\"\n"
                      "msgstr \"\"\n"},
        WriteCase{"LineBreaksAndLongStringsInPieces",
                  {.has_context = true,
                   .context = "c",
                   .id = "one\ntwo\n",
                   .strs = {std::string(30, 'a') + " " + std::string(30, 'b') +
                            " " + std::string(30, 'c')}},
                  "msgctxt \"c\"\nmsgid \"\"\n\"one\\n\"\n\"two\\n\"\nmsgstr "
                  "\"\"\n\"" +
                      std::string(30, 'a') + " " + std::string(30, 'b') +
                      " \"\n\"" + std::string(30, 'c') + "\"\n"},
        WriteCase{"AWordLongerThanALineStaysWhole",
                  {.id = std::string(90, 'x'), .strs = {""}},
                  "msgid \"" + std::string(90, 'x') + "\"\nmsgstr \"\"\n"},
        WriteCase{"NoWrapKeepsLongLines",
                  {.id = std::string(50, 'a') + " " + std::string(50, 'b'),
                   .strs = {"x\ny"},
                   .flags = {"no-wrap"}},
                  "#, no-wrap\nmsgid \"" + std::string(50, 'a') + " " +
                      std::string(50, 'b') +
                      "\"\nmsgstr \"\"\n\"x\\n\"\n\"y\"\n"},
        WriteCase{"ObsoleteWithItsMarkOnEachLine",
                  {.id = "gone",
                   .strs = {"a\nb"},
                   .obsolete = true,
                   .comments = {"old"}},
                  "# old\n#~ msgid \"gone\"\n#~ msgstr \"\"\n#~ \"a\\n\"\n#~ "
                  "\"b\"\n"},
        WriteCase{"PluralForms",
                  {.id = "file",
                   .plural = true,
                   .id_plural = "files",
                   .strs = {"Datei", "Dateien"}},
                  "msgid \"file\"\nmsgid_plural \"files\"\nmsgstr[0] "
                  "\"Datei\"\nmsgstr[1] \"Dateien\"\n"},
        WriteCase{"LineBreaksInReferencesAndFlagsAsBlanks",
                  {.id = "a",
                   .strs = {"b"},
                   .flags = {"no-c-format\nx"},
                   .references = {"a:1\r\nb:2"}},
                  "#: a:1  b:2\n#, no-c-format x\nmsgid \"a\"\nmsgstr \"b\"\n",
                  false,
                  false},  // msgcat keeps only the flags it knows
        WriteCase{"NoCommentLineEndsWithABackslash",
                  {.id = "a",
                   .strs = {"b"},
                   .references = {"C:\\"},
                   .comments = {"C:\\"}},
                  "# C:\\ \n#: C:\\ \nmsgid \"a\"\nmsgstr \"b\"\n",
                  false,
                  false},  // msgcat writes "#: C:\", which it cannot read
        WriteCase{"MultiLineCommentsAsSeveralLines",
                  {.id = "a", .strs = {""}, .comments = {"one\ntwo"}},
                  "# one\n# two\nmsgid \"a\"\nmsgstr \"\"\n",
                  false}),
    [](const testing::TestParamInfo<WriteCase>& info) {
      return info.param.name;
    });

// A catalogue as msgfmt -c wants it, with entries of every form.
std::vector<PoEntry> sample_catalogue() {
  std::vector<PoEntry> entries;
  // The header has to stay the first entry, as other tests take it by index 0. It fills in the
  // fields msgfmt -c asks for, and nplurals=2 has to agree with the two forms of the plural entry
  // below.
  entries.push_back({.id = "",
                     .strs = {"Project-Id-Version: demo 1.0\n"
                              "PO-Revision-Date: 2027-01-02 10:00+0000\n"
                              "Last-Translator: A Translator <a@example.org>\n"
                              "Language-Team: German <de@example.org>\n"
                              "Language: de\n"
                              "MIME-Version: 1.0\n"
                              "Content-Type: text/plain; charset=UTF-8\n"
                              "Content-Transfer-Encoding: 8bit\n"
                              "Plural-Forms: nplurals=2; plural=(n != 1);\n"},
                     .comments = {"German messages."}});
  // Hyphens, slashes, brackets, quotes, backslashes and end marks: places where a line may or may
  // not be broken. The trailing blank lets the text be repeated without joining two words.
  const std::string words =
      "The quick brown fox jumps over the lazy dog, read-only and/or "
      "well-known (see \"C:\\ZENTHRA\\DATA\"), 50% done; why? {yes}! ";
  // Twice the text makes a string of several lines. The umlauts in the translation take two bytes
  // each in UTF-8 but one column, so a writer that counted bytes would break the first line too
  // early.
  entries.push_back({.id = words + words,
                     .strs = {"Größere Wörter: " + words + words},
                     .flags = {"no-c-format"},
                     .references = {"cmds.txt:1"}});
  // Both texts end with a line feed because msgfmt -c complains when only one of the two does.
  entries.push_back({.id = "Line one\nLine two\n\tindented\n",
                     .strs = {"Zeile eins\nZeile zwei\n\teingerückt\n"},
                     .flags = {"no-c-format"},
                     .references = {"cmds.txt:2"},
                     .extracted = {"Ends with a line feed."}});
  entries.push_back({.has_context = true,
                     .context = "cmds.txt:3",
                     .id = "Open",
                     .strs = {"Öffnen"},
                     .flags = {"no-c-format"},
                     .references = {"cmds.txt:3"}});
  // The same msgid as the entry before, so only the context keeps it from being a duplicate. Its
  // empty msgstr stands for an untranslated message.
  entries.push_back({.has_context = true,
                     .context = "cmds.txt:4",
                     .id = "Open",
                     .strs = {""},
                     .flags = {"no-c-format"},
                     .references = {"cmds.txt:4"}});
  entries.push_back({.id = "Not sure",
                     .strs = {"Unsicher"},
                     .fuzzy = true,
                     .flags = {"no-c-format"},
                     .references = {"cmds.txt:5"}});
  PoEntry refs{.id = "Everywhere", .strs = {"Überall"}};
  // Enough references to fill several "#:" lines, with lengths that vary as the numbers grow from
  // file1.txt:37 to file25.txt:925.
  for (int i = 1; i <= 25; ++i) {
    refs.references.push_back("src/file" + std::to_string(i) +
                              ".txt:" + std::to_string(i * 37));
  }
  entries.push_back(refs);
  // The c-format flag makes msgfmt -c compare the directives, so the %d has to be in both
  // translations as well.
  entries.push_back({.id = "%d file",
                     .plural = true,
                     .id_plural = "%d files",
                     .strs = {"%d Datei", "%d Dateien"},
                     .flags = {"c-format"}});
  // Has to stay last: msgcat puts obsolete entries at the end, and the msgmerge test takes this
  // one off with pop_back.
  entries.push_back({.id = "Long gone " + words,
                     .strs = {"Längst fort " + words},
                     .obsolete = true});
  return entries;
}

TEST(PoWithGettext, WrittenCatalogueIsCheckedByMsgfmtWithoutComplaint) {
  REQUIRE_PROGRAM(msgfmt, "msgfmt");
  TempDir dir;
  const Ran ran = run_on(dir, write_all(sample_catalogue()),
                         {msgfmt, "-c", "-o", "/dev/null", "{}"});
  EXPECT_EQ(ran.result.status, 0) << ran.result.err;
  // Warnings leave the status at 0, so standard error has to be empty too.
  EXPECT_EQ(ran.result.err, "");
}

TEST(PoWithGettext, MsgcatWritesTheCatalogueByteForByteAsWeDo) {
  REQUIRE_PROGRAM(msgcat, "msgcat");
  TempDir dir;
  const std::string ours = write_all(sample_catalogue());
  const Ran ran = run_on(dir, ours, {msgcat, "-o", "out.po", "{}"});
  EXPECT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.result.err, "");
  // The short message names the first line that differs; the two whole catalogues would hide it.
  EXPECT_EQ(ran.output, ours) << first_difference(ours, ran.output);
  // Reads our own text back, so that writer and reader are also tested against each other and not
  // only against msgcat.
  EXPECT_EQ(show(read_ok(ours).entries, false),
            show(sample_catalogue(), false));
}

// Entries of random text from words that try the line breaking: the
// punctuation of every class, quotation marks, dashes, escapes, words
// longer than a line, line feeds; with contexts, plurals, comments and
// references, the obsolete ones last (where msgcat puts them).
std::vector<PoEntry> generated_catalogue(unsigned seed, std::size_t count) {
  static const std::vector<std::string> kWords = {
      "a",          "to",         "the",
      "file",       "message",    "translation",
      "read-only",  "e.g.",       "C:\\ZENTHRA\\DATA",
      "path/to/it", "50%",        "(note)",
      "[z]",        "{x}",        "end.",
      "one,two",    "x:y",        "a;b",
      "why?",       "yes!",       "--",
      "-n",         "1.5",        "12-3",
      "$HOME",      "a+b",        "a=b",
      "<tag>",      "#1",         "@home",
      "~user",      "`cmd`",      "a|b",
      "a&b",        "*star*",     "x)",
      "(y",         "\"quoted\"", "'single'",
      "tab\there",  "bell\a",     "\\",
      "Wörter",     "ähnlich",    "«Zitat»",
      "« Zitat »",  "„so“",       "…",
      "ab–cd",      "a — b",      "¿qué?",
      "¡sí!",       "a·b",        "£5",
      "20°",        "x±y",        std::string(64, 'w')};
  // The same seed gives the same catalogue on each run with one standard library, so a failure can
  // be repeated. Another library may draw other numbers, since the standard leaves the
  // distribution's method open.
  std::mt19937 rng(seed);
  const auto pick = [&](std::size_t n) {
    // Gives 0 to n - 1, both included. n has to be at least 1, as n - 1 would wrap round for 0.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const auto text = [&](bool line_feeds) {
    // Counts of words, not of characters: from texts that fit on the keyword's line to ones that
    // fill many lines.
    static const std::size_t kLengths[] = {1, 3, 8, 14, 20, 30, 45};
    std::string out;
    for (std::size_t n = kLengths[pick(7)]; n > 0; --n) {
      out += kWords[pick(kWords.size())];
      // Of 100 draws 8 give a line feed, 4 two blanks, 78 one blank, and 10 nothing, so that two
      // words run together and make new places to break. Where line feeds are not allowed their 8
      // draws fall through to the two blanks.
      const std::size_t r = pick(100);
      if (r < 8 && line_feeds) {
        out += '\n';
      } else if (r < 12) {
        out += "  ";
      } else if (r < 90) {
        out += ' ';
      }
    }
    return out;
  };
  std::vector<PoEntry> entries = {
      {.id = "", .strs = {"Content-Type: text/plain; charset=UTF-8\n"}}};
  std::vector<PoEntry> obsolete;
  std::set<std::string> ids;
  while (entries.size() + obsolete.size() < count) {
    PoEntry e{.id = text(true), .strs = {text(true)}};
    // Equal msgids in one context would be refused as duplicates, also between a live and an
    // obsolete entry, so one set serves both lists. A repeated text is dropped and drawn again;
    // the loop counts accepted entries, so exactly count come out, header included.
    if (!ids.insert(e.id).second) continue;
    if (pick(5) == 0) {
      e.has_context = true;
      e.context = text(true);
    }
    if (pick(10) == 0) {
      e.plural = true;
      e.id_plural = text(true);
      // The second form: a plural entry is written with msgstr[0] and msgstr[1].
      e.strs.push_back(text(true));
    }
    e.fuzzy = pick(4) == 0;
    // Between none and nine references. n is part of the file name, so no two references of an
    // entry are the same.
    for (std::size_t n = pick(10); n > 0; --n) {
      e.references.push_back("src/dir" + std::to_string(pick(100)) + "/file" +
                             std::to_string(n) +
                             ".c:" + std::to_string(pick(100000)));
    }
    if (pick(10) == 0) e.comments.push_back(text(false));
    if (pick(10) == 0) e.extracted.push_back(text(false));
    e.obsolete = pick(7) == 0;
    (e.obsolete ? obsolete : entries).push_back(e);
  }
  // Appended after the live ones whatever order they were drawn in, as msgcat would otherwise move
  // them and the bytes would differ.
  entries.insert(entries.end(), obsolete.begin(), obsolete.end());
  return entries;
}

TEST(PoWithGettext, MsgcatLaysOutGeneratedCataloguesAsWeDo) {
  REQUIRE_PROGRAM(msgcat, "msgcat");
  for (unsigned seed = 1; seed <= 3; ++seed) {
    TempDir dir;
    const std::vector<PoEntry> entries = generated_catalogue(seed, 300);
    const std::string ours = write_all(entries);
    const Ran ran = run_on(dir, ours, {msgcat, "-o", "out.po", "{}"});
    // Stops at a failed run, since comparing 300 entries with a missing output would only bury the
    // cause.
    ASSERT_EQ(ran.result.status, 0) << ran.result.err;
    EXPECT_EQ(ran.output, ours)
        << "seed " << seed << ": " << first_difference(ours, ran.output);
    // Here msgcat's text is read, so even if the layouts differ this tells whether the content is
    // still the same.
    EXPECT_EQ(show(read_ok(ran.output).entries, false), show(entries, false))
        << "seed " << seed;
  }
}

TEST(PoWithGettext, MsgmergeTakesTheCatalogueAgainstItsTemplate) {
  REQUIRE_PROGRAM(msgmerge, "msgmerge");
  TempDir dir;
  std::vector<PoEntry> pot = sample_catalogue();
  pot.pop_back();  // a template has no obsolete entries
  for (PoEntry& e : pot) {
    // The strings are emptied but not removed, so the plural entry keeps its two forms and is
    // still written as msgstr[0] and msgstr[1].
    for (std::string& s : e.strs) s.clear();
    // In a template the header alone is marked fuzzy. This also clears the mark of "Not sure",
    // which has to come back from the catalogue and not from here.
    e.fuzzy = e.id.empty();
  }
  // Carries no POT-Creation-Date, a field msgmerge would copy into the merged header, which could
  // then no longer equal the one in the catalogue.
  pot[0].strs[0] =
      "Project-Id-Version: demo 1.0\nMIME-Version: 1.0\n"
      "Content-Type: text/plain; charset=UTF-8\n"
      "Content-Transfer-Encoding: 8bit\n";
  // Goes into the directory the program runs in, so the plain name ref.pot in the arguments finds
  // it.
  dir.write("ref.pot", write_all(pot));
  const Ran ran =
      run_on(dir, write_all(sample_catalogue()),
             {msgmerge, "--quiet", "-o", "out.po", "{}", "ref.pot"});
  EXPECT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(ran.result.err, "");
  // Nothing moved: the catalogue was in step with its template.
  EXPECT_EQ(show(read_ok(ran.output).entries, false),
            show(sample_catalogue(), false));
}

TEST(PoWithGettext, ControlBytesAndEscapesSurviveMsgcat) {
  REQUIRE_PROGRAM(msgcat, "msgcat");
  TempDir dir;
  std::vector<PoEntry> entries = {sample_catalogue()[0]};
  // Bytes with a letter escape, bytes that need octal, and the two characters that end or escape a
  // string. msgcat writes some of them raw, so the entries are compared after reading and not the
  // bytes of the files.
  entries.push_back({.id = "Bell\a, return\r, tab\t, \x01\x1b\x7f \\ \" end",
                     .strs = {"\f\v\b\n"},
                     .flags = {"no-c-format"}});
  const Ran ran =
      run_on(dir, write_all(entries), {msgcat, "-o", "out.po", "{}"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  EXPECT_EQ(show(read_ok(ran.output).entries, false), show(entries, false));
}

TEST(PoWithGettext, MsginitOutputFromATemplateIsRead) {
  REQUIRE_PROGRAM(msginit, "msginit");
  TempDir dir;
  // The header still has the placeholders of a fresh template and is marked fuzzy, which is the
  // state msginit expects to fill in.
  std::vector<PoEntry> pot = {
      {.id = "",
       .strs = {"Project-Id-Version: demo 1.0\n"
                "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\n"
                "Last-Translator: FULL NAME <EMAIL@ADDRESS>\n"
                "Language-Team: LANGUAGE <LL@li.org>\n"
                "Language: \nMIME-Version: 1.0\n"
                "Content-Type: text/plain; charset=CHARSET\n"
                "Content-Transfer-Encoding: 8bit\n"},
       .fuzzy = true}};
  for (int i = 1; i <= 3; ++i) {
    pot.push_back({.id = "Message " + std::to_string(i) + "\n",
                   .strs = {""},
                   .flags = {"no-c-format"},
                   .references = {"cmds.txt:" + std::to_string(i)}});
  }
  // The placeholder is reported as it is written and is not an error; a caller has to be ready for
  // a charset that names no encoding.
  EXPECT_EQ(read_ok(write_all(pot)).charset, "CHARSET");
  // --no-translator keeps msginit from asking for an address, and -l fixes the language whatever
  // the machine's locale is.
  const Ran ran = run_on(
      dir, write_all(pot),
      {msginit, "--no-translator", "-l", "de", "-i", "{}", "-o", "out.po"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  const PoFile po = read_ok(ran.output);
  // Stops here on a wrong count, because the checks below index both lists up to pot.size().
  ASSERT_EQ(po.entries.size(), pot.size()) << ran.output;
  // msginit picks the charset from the locale: ASCII where it has none.
  EXPECT_TRUE(po.charset == "UTF-8" || po.charset == "ASCII") << po.charset;
  EXPECT_NE(po.entries[0].strs.at(0).find("Language: de\n"), std::string::npos);
  EXPECT_FALSE(po.entries[0].fuzzy);
  // Starts behind the header, which msginit rewrites. The others have to come through unchanged,
  // still untranslated.
  for (std::size_t i = 1; i < pot.size(); ++i) {
    EXPECT_EQ(show(po.entries[i], false), show(pot[i], false));
  }
}

TEST(PoWithGettext, MsgcatFoldingAtWidth20IsReadBackWhole) {
  REQUIRE_PROGRAM(msgcat, "msgcat");
  TempDir dir;
  // At 20 columns "The quick brown " takes 18 with its quotes, and "fox " would make it 22. The
  // long messages are thus cut into many pieces, which the reader has to join without losing or
  // adding a blank.
  const Ran ran = run_on(dir, write_all(sample_catalogue()),
                         {msgcat, "--width=20", "-o", "out.po", "{}"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  // Folded indeed: a piece of the first long message on a line of its own.
  EXPECT_NE(ran.output.find("\n\"The quick brown \"\n"), std::string::npos)
      << ran.output;
  EXPECT_EQ(show(read_ok(ran.output).entries, false),
            show(sample_catalogue(), false));
}

TEST(PoWithGettext, MsgmergeOutputWithFuzzyAndObsoleteEntriesIsRead) {
  REQUIRE_PROGRAM(msgmerge, "msgmerge");
  TempDir dir;
  const PoEntry header = sample_catalogue()[0];
  // One entry for each outcome of a merge: a msgid that changes slightly, one that stays, and one
  // the new template lacks.
  const std::vector<PoEntry> old = {
      header,
      {.id = "Open the message file",
       .strs = {"Die Meldungsdatei öffnen"},
       .references = {"cmds.txt:1"}},
      {.id = "Close", .strs = {"Schließen"}, .references = {"cmds.txt:2"}},
      {.id = "Removed from the source",
       .strs = {"Aus der Quelle entfernt"},
       .references = {"cmds.txt:3"}}};
  const std::vector<PoEntry> pot = {
      {.id = "", .strs = {"Content-Type: text/plain; charset=UTF-8\n"}},
      {.id = "Open the message files",
       .strs = {""},
       .references = {"cmds.txt:1"}},
      {.id = "Close", .strs = {""}, .references = {"cmds.txt:2"}},
      {.id = "Brand new", .strs = {""}, .references = {"cmds.txt:3"}}};
  dir.write("new.pot", write_all(pot));
  // --previous makes msgmerge keep the old msgid of a fuzzy match on #| lines.
  const Ran ran = run_on(
      dir, write_all(old),
      {msgmerge, "--quiet", "--previous", "-o", "out.po", "{}", "new.pot"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  // This and the next check make sure that the output has the forms under test; without them the
  // comparison below would say nothing about how #| and #~ lines are read.
  ASSERT_NE(ran.output.find("#| msgid \"Open the message file\""),
            std::string::npos)
      << ran.output;
  ASSERT_NE(ran.output.find("#~ msgid \"Removed from the source\""),
            std::string::npos)
      << ran.output;
  // The near match keeps its old translation but becomes fuzzy. The dropped message moves to the
  // end as obsolete and loses its reference. The #| line leaves no trace in the entry.
  const std::vector<PoEntry> want = {
      header,
      {.id = "Open the message files",
       .strs = {"Die Meldungsdatei öffnen"},
       .fuzzy = true,
       .references = {"cmds.txt:1"}},
      {.id = "Close", .strs = {"Schließen"}, .references = {"cmds.txt:2"}},
      {.id = "Brand new", .strs = {""}, .references = {"cmds.txt:3"}},
      {.id = "Removed from the source",
       .strs = {"Aus der Quelle entfernt"},
       .obsolete = true}};
  EXPECT_EQ(show(read_ok(ran.output).entries, false), show(want, false));
}

TEST(PoWithGettext, MsgconvToLatin1GivesItsCharsetAndBytes) {
  REQUIRE_PROGRAM(msgconv, "msgconv");
  TempDir dir;
  // "Ã¤" in ISO-8859-1 is C3h A4h, which as UTF-8 would be one character:
  // the lines are as wide as ISO-8859-1 makes them.
  std::string long_text;
  // One round is 12 characters, 12 bytes in ISO-8859-1, so the whole has 144 columns. Taken as
  // UTF-8 the same bytes would be 7 characters a round, 84 in all, and the lines would break
  // elsewhere.
  for (int i = 0; i < 12; ++i) long_text += "Ã¤Ã¶Ã¼ Ã¤Ã¤ ";
  const std::vector<PoEntry> entries = {
      sample_catalogue()[0],
      {.id = "Size", .strs = {"Größe"}},
      {.id = "Line\nbreak", .strs = {"Zeilen\numbruch, äöü"}},
      {.id = "Long", .strs = {long_text}}};
  const Ran ran =
      run_on(dir, write_all(entries),
             {msgconv, "--to-code=ISO-8859-1", "-o", "out.po", "{}"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  const PoFile po = read_ok(ran.output);
  EXPECT_EQ(po.charset, "ISO-8859-1");
  ASSERT_EQ(po.entries.size(), 4u);
  // The literal is split because C++ would take the e as a third hex digit of \xdf. Both sides are
  // escaped so that a failure prints readable text and not bytes that are invalid in UTF-8.
  EXPECT_EQ(po_escape(po.entries[1].strs.at(0)), po_escape("Gr\xf6\xdf"
                                                           "e"));
  EXPECT_EQ(po_escape(po.entries[2].strs.at(0)),
            po_escape("Zeilen\numbruch, \xe4\xf6\xfc"));
  // The charset read from the file has to be handed on, since the entries hold its bytes and not
  // UTF-8, and the line widths depend on it.
  const std::string ours = write_all(po.entries, po.charset);
  EXPECT_EQ(ours, ran.output) << first_difference(ours, ran.output);
}

TEST(PoWithGettext, ShiftJisIsReadAndWrittenAsGettextWritesIt) {
  REQUIRE_PROGRAM(msgconv, "msgconv");
  TempDir dir;
  // Three of the four characters in each round end in the byte 5Ch, and the text is long enough to
  // be folded, so the line breaking has to step over two-byte characters as well.
  std::string long_text;
  for (int i = 0; i < 12; ++i) long_text += "表示十ソ ";
  const std::vector<PoEntry> entries = {
      sample_catalogue()[0],
      {.id = "Show\n", .strs = {"表示\n"}},
      {.id = "Ten \"quoted\"", .strs = {"十\"ソ\""}},
      {.id = "Long", .strs = {long_text + "\n" + long_text}}};
  const Ran ran =
      run_on(dir, write_all(entries),
             {msgconv, "--to-code=SHIFT_JIS", "-o", "out.po", "{}"});
  ASSERT_EQ(ran.result.status, 0) << ran.result.err;
  const PoFile po = read_ok(ran.output);
  EXPECT_EQ(po.charset, "SHIFT_JIS");
  // Stops on a wrong count, as the checks below index entries 1 and 2.
  ASSERT_EQ(po.entries.size(), entries.size());
  // 表 is 95h 5Ch, 十 8Fh 5Ch, ソ 83h 5Ch: a backslash as the second byte,
  // which begins no escape.
  EXPECT_EQ(po_escape(po.entries[1].strs.at(0)),
            po_escape("\x95\x5c\x8e\xa6\n"));
  // In the file 十 and an escaped quote are the bytes 8Fh 5Ch 5Ch 22h. Read byte by byte, the two
  // 5Ch would be one escaped backslash and the 22h would close the string too early; by characters
  // it is 十 and then a quote.
  EXPECT_EQ(po_escape(po.entries[2].strs.at(0)),
            po_escape("\x8f\x5c\"\x83\x5c\""));
  // With the charset the writer can tell a 5Ch inside a character, which stays single, from a real
  // backslash, which is doubled.
  const std::string ours = write_all(po.entries, po.charset);
  EXPECT_EQ(ours, ran.output) << first_difference(ours, ran.output);
}

}  // namespace
