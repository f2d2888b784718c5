// po.h - PO files (the translation catalogues of gettext's tools): a reader
// and a writer of the syntax gettext's programs write.
#ifndef TOLVARK_PO_H
#define TOLVARK_PO_H

#include <string>
#include <string_view>
#include <vector>

// One entry of a PO file, strings unescaped (the bytes as the file's charset
// has them).
struct PoEntry {
  bool has_context = false;
  std::string context{};  // msgctxt
  std::string id{};       // msgid
  bool plural = false;
  std::string id_plural{};           // msgid_plural
  std::vector<std::string> strs{};   // msgstr; msgstr[0..n] for a plural entry
  bool fuzzy = false;                // "#, fuzzy"
  bool obsolete = false;             // "#~" entry
  std::vector<std::string> flags{};  // the other flags of "#," (c-format, ...)
  std::vector<std::string> references{};  // the items of "#:" lines, as
                                          // written ("cmds.txt:12")
  std::vector<std::string> comments{};    // "# " translator comments, without
                                          // the "# "
  std::vector<std::string> extracted{};   // "#." comments, without the "#. "
  unsigned long line = 0;      // line of the entry's msgid keyword (1-based)
  unsigned long str_line = 0;  // line of its (first) msgstr keyword
};

// Where and why a text is no PO file. Lines and columns count from 1;
// columns count bytes.
struct PoError {
  unsigned long line = 0, column = 0;
  std::string what;
};

struct PoFile {
  // In file order, the header (msgid "") included, obsolete ones included.
  std::vector<PoEntry> entries;
  // From the header's Content-Type (e.g. "UTF-8"), as written there (a
  // template's is "CHARSET"); empty when none.
  std::string charset;
};

// Parses `text`; false when it is no PO file, the first error in `error`
// (line and column of it) and `out` empty. What gettext's programs refuse
// is refused, and so are strings they would read otherwise than as written:
// a NUL (which ends a string in a compiled catalogue), an EOT (the context
// separator), \x with more than two hex digits, an octal escape above \377.
// "#|" lines are read and dropped. After a header whose charset has
// two-byte characters with a backslash as second byte (SHIFT_JIS, BIG5,
// GBK, GB18030, JOHAB), such a pair is one character, as gettext reads it.
bool po_read(std::string_view text, PoFile& out, PoError& error);

// A string as a PO file writes it: the escapes gettext uses (\\ \" \n \t \r
// \a \b \f \v, octal for other control bytes), bytes from 80h up as they
// are.
std::string po_escape(std::string_view s);

// Appends `e` to out as gettext's programs write it at width 79: comments,
// "#:" references (several per line up to the width), "#, " flags (fuzzy
// first), msgctxt, msgid/msgid_plural, msgstr/msgstr[n]; a string that has
// a \n escape before its end, or does not fit the width, is written as ""
// then one line per piece, pieces broken after each \n and at blanks (and
// after hyphens, slashes and the like, by Unicode's line breaking) so that
// lines stay within the width, as msgcat does (not at all for a "no-wrap"
// entry); obsolete entries with "#~ " before each line. A blank line before
// every entry but the first is the caller's. `charset` is the file's: the
// columns are counted in it (with none, a string valid as UTF-8 is taken as
// UTF-8), and in a charset of two-byte characters whose second byte may be
// a backslash such characters are written as they are, as gettext's
// programs read them after the header (the header, and any entry before
// it, take no charset). A NUL or an EOT has no PO form: written in octal, no
// reader takes it back.
void po_write_entry(std::string& out, const PoEntry& e,
                    std::string_view charset = {});

// True when `s` is well-formed UTF-8: no overlong form, no UTF-16
// surrogate, nothing past U+10FFFF, no sequence cut short.
bool valid_utf8(std::string_view s);

// The same entry, wherever each stands (line and str_line aside).
bool po_same(const PoEntry& a, const PoEntry& b);

#endif  // TOLVARK_PO_H
