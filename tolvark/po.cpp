// PO files: a reader of the syntax gettext's programs read (tokens in any
// layout, comments to the end of their line) and a writer of the layout
// they write.
#include "po.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr std::size_t kWidth = 79;  // the page width of gettext's programs

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}
bool is_word(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}
bool is_octal(char c) { return c >= '0' && c <= '7'; }
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim_line_end(std::string_view s) {
  while (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

// The charsets whose two-byte characters may have a backslash (5Ch) as
// their second byte: gettext's programs read such a pair as one character,
// so a backslash there begins no escape.
enum class DoubleBytes { kNone, kShiftJis, kBig5, kGbk, kJohab };

// A charset's name in capitals, as names are compared.
std::string upper(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

DoubleBytes double_bytes_of(std::string_view charset) {
  const std::string name = upper(charset);
  for (const char* n :
       {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI"}) {
    if (name == n) return DoubleBytes::kShiftJis;
  }
  for (const char* n : {"BIG5", "BIG-5", "BIG5-HKSCS", "BIG5HKSCS", "CP950"}) {
    if (name == n) return DoubleBytes::kBig5;
  }
  for (const char* n : {"GBK", "CP936", "GB18030"}) {
    if (name == n) return DoubleBytes::kGbk;
  }
  return name == "JOHAB" ? DoubleBytes::kJohab : DoubleBytes::kNone;
}

// Whether `lead` and `trail` are one two-byte character of the charset.
bool is_pair(DoubleBytes db, unsigned char lead, unsigned char trail) {
  switch (db) {
    case DoubleBytes::kShiftJis:
      return ((lead >= 0x81 && lead <= 0x9F) ||
              (lead >= 0xE0 && lead <= 0xFC)) &&
             ((trail >= 0x40 && trail <= 0x7E) ||
              (trail >= 0x80 && trail <= 0xFC));
    case DoubleBytes::kBig5:
      return lead >= 0x81 && lead <= 0xFE &&
             ((trail >= 0x40 && trail <= 0x7E) ||
              (trail >= 0xA1 && trail <= 0xFE));
    case DoubleBytes::kGbk:  // GB18030's four bytes are two such pairs
      return lead >= 0x81 && lead <= 0xFE &&
             ((trail >= 0x30 && trail <= 0x39) ||
              (trail >= 0x40 && trail <= 0x7E) ||
              (trail >= 0x80 && trail <= 0xFE));
    case DoubleBytes::kJohab:
      return ((lead >= 0x84 && lead <= 0xD3) ||
              (lead >= 0xD8 && lead <= 0xF9)) &&
             ((trail >= 0x31 && trail <= 0x7E) ||
              (trail >= 0x81 && trail <= 0xFE));
    case DoubleBytes::kNone:
      break;
  }
  return false;
}

// Where an entry stands between its keywords.
enum class Stage {
  kNone,      // before any keyword: comments gather for the next entry
  kContext,   // after msgctxt
  kId,        // after msgid
  kIdPlural,  // after msgid_plural
  kStr,       // after a msgstr: the entry is whole
};

class Reader {
 public:
  Reader(std::string_view text, PoFile& out, PoError& error)
      : s_(text), out_(out), error_(error) {}

  bool run() {
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") p_ = line_start_ = 3;
    while (true) {
      skip_blanks();
      if (p_ >= s_.size()) return finish_file();
      const char c = s_[p_];
      if (c == '\n') {
        ++p_;
        ++line_;
        line_start_ = p_;
        obsolete_line_ = false;
      } else if (c == '#') {
        if (!comment()) return false;
      } else if (c == '"') {
        if (!string()) return false;
      } else if (is_word(c)) {
        if (!keyword()) return false;
      } else {
        return fail(column(), "unexpected character");
      }
    }
  }

 private:
  unsigned long column() const {
    return static_cast<unsigned long>(p_ - line_start_ + 1);
  }
  bool fail(unsigned long column, std::string what) {
    return fail_at(line_, column, std::move(what));
  }
  bool fail_at(unsigned long line, unsigned long column, std::string what) {
    error_.line = line;
    error_.column = column;
    error_.what = std::move(what);
    return false;
  }

  void skip_blanks() {
    while (p_ < s_.size() && is_blank(s_[p_])) ++p_;
  }

  // The rest of the line from p_, its line end left for run().
  std::string_view rest_of_line() {
    const std::size_t end = s_.find('\n', p_);
    const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
    const std::string_view text = s_.substr(p_, stop - p_);
    p_ = stop;
    return trim_line_end(text);
  }

  // "#..." up to the end of its line; "#~" marks the rest of the line as
  // part of an obsolete entry and goes on reading it.
  bool comment() {
    const unsigned long col = column();
    const char kind = p_ + 1 < s_.size() ? s_[p_ + 1] : '\n';
    if (kind == '~') {
      obsolete_line_ = true;
      p_ += 2;
      if (p_ < s_.size() && s_[p_] == '|') return previous(col);
      return true;
    }
    if (kind == '|') return previous(col);
    if (!comment_allowed(col)) return false;
    if (prev_ != Prev::kNone) {
      return fail(col, "a comment between #| lines and their entry");
    }
    p_ += (kind == ',' || kind == ':' || kind == '.') ? 2 : 1;
    std::string_view text = rest_of_line();
    if (!comment_end_ok(text)) return false;
    if (kind == ',' || kind == ':') {
      std::size_t i = 0;
      while (i < text.size()) {
        const bool comma = kind == ',';
        const auto sep = [&](char c) {
          return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' ||
                 (comma && c == ',');
        };
        while (i < text.size() && sep(text[i])) ++i;
        const std::size_t from = i;
        while (i < text.size() && !sep(text[i])) ++i;
        if (i == from) break;
        const std::string_view item = text.substr(from, i - from);
        if (!comma) {
          entry_.references.emplace_back(item);
        } else if (item == "fuzzy") {
          entry_.fuzzy = true;
        } else if (!entry_.flags.empty() && entry_.flags.back() == "range:") {
          entry_.flags.back() += ' ';  // "range: 1..5" is one flag
          entry_.flags.back() += item;
        } else {
          entry_.flags.emplace_back(item);
        }
      }
      return true;
    }
    if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    (kind == '.' ? entry_.extracted : entry_.comments).emplace_back(text);
    return true;
  }

  // "#| msgid ..." (or "#~| ..."), the previous msgid of a fuzzy entry:
  // read as gettext's programs read it, and not kept. Its keywords come in
  // their order, each with its strings, and the entry's own first keyword
  // follows them.
  bool previous(unsigned long col) {
    if (!comment_allowed(col)) return false;
    if (prev_ != Prev::kNone && prev_obsolete_ != obsolete_line_) {
      return fail(col, "obsolete (#~) and live lines in one entry");
    }
    prev_obsolete_ = obsolete_line_;
    p_ = s_.find('|', p_) + 1;
    std::string unused;
    while (true) {
      skip_blanks();
      if (p_ >= s_.size() || s_[p_] == '\n') return true;
      const char c = s_[p_];
      const unsigned long at = column();
      if (c == '#' && p_ + 1 < s_.size() && s_[p_ + 1] == '|') {
        p_ += 2;  // "#|" again: the line goes on as one
      } else if (c == '#') {
        return fail(at, "a comment inside a #| line");
      } else if (c == '"') {
        switch (prev_) {
          case Prev::kContext:
            prev_ = Prev::kContextStr;
            break;
          case Prev::kId:
            prev_ = Prev::kIdStr;
            break;
          case Prev::kPlural:
            prev_ = Prev::kPluralStr;
            break;
          case Prev::kNone:
            return fail(at, "a string without a keyword in a #| line");
          default:
            break;
        }
        if (!lex_string(unused)) return false;
      } else if (is_word(c)) {
        const std::size_t from = p_;
        while (p_ < s_.size() && is_word(s_[p_])) ++p_;
        const std::string_view word = s_.substr(from, p_ - from);
        if (word != "msgctxt" && word != "msgid" && word != "msgid_plural") {
          return fail(
              at, "unknown keyword \"" + std::string(word) + "\" in a #| line");
        }
        const bool in_order =
            (word == "msgctxt" && prev_ == Prev::kNone) ||
            (word == "msgid" &&
             (prev_ == Prev::kNone || prev_ == Prev::kContextStr)) ||
            (word == "msgid_plural" && prev_ == Prev::kIdStr);
        if (!in_order)
          return fail(at, std::string(word) + " out of place in the #| lines");
        prev_ = word == "msgctxt" ? Prev::kContext
                : word == "msgid" ? Prev::kId
                                  : Prev::kPlural;
      } else {
        return fail(at, "unexpected character");
      }
    }
  }

  // The #| lines, if any, are whole where the entry's first keyword stands.
  bool previous_done(unsigned long col) {
    const Prev prev = prev_;
    prev_ = Prev::kNone;
    if (prev == Prev::kNone) return true;
    if (prev != Prev::kIdStr && prev != Prev::kPluralStr) {
      return fail(col, "the #| lines before it are cut short");
    }
    if (prev_obsolete_ != obsolete_line_) {
      return fail(col, "obsolete (#~) and live lines in one entry");
    }
    return true;
  }

  // gettext's programs join a line that ends with a backslash to the next
  // one, wherever it stands; a PO file they write has none. A comment that
  // ends with one is refused even where they would not join (before a CR
  // LF, at the end of the file): no PO file could write it back.
  static constexpr const char* kJoinsLines =
      "a backslash at the end of the line: gettext's programs join the next "
      "line to it";
  bool comment_end_ok(std::string_view text) {
    if (text.empty() || text.back() != '\\') return true;
    const std::size_t at =
        static_cast<std::size_t>(text.data() - s_.data()) + text.size() - 1;
    return fail(static_cast<unsigned long>(at - line_start_ + 1), kJoinsLines);
  }

  // Comments come before an entry's keywords: one after a whole entry
  // begins the next.
  bool comment_allowed(unsigned long col) {
    if (need_string_)
      return fail(col, std::string(keyword_) + " without a string");
    switch (stage_) {
      case Stage::kNone:
        return true;
      case Stage::kStr:
        return end_entry();
      case Stage::kContext:
        return fail_at(entry_line_, entry_column_, "msgctxt without msgid");
      default:
        return fail_at(entry_.line, entry_column_, "msgid without msgstr");
    }
  }

  bool keyword() {
    const unsigned long col = column();
    const std::size_t from = p_;
    while (p_ < s_.size() && is_word(s_[p_])) ++p_;
    const std::string_view word = s_.substr(from, p_ - from);
    if (need_string_)
      return fail(col, std::string(keyword_) + " without a string");
    long index = -1;  // msgstr[index]
    if (word == "msgstr") {
      const std::size_t save = p_;
      skip_blanks();
      if (p_ < s_.size() && s_[p_] == '[') {
        ++p_;
        skip_blanks();
        index = 0;
        const std::size_t digits = p_;
        while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') {
          if (index > 100000) return fail(col, "msgstr index too large");
          index = index * 10 + (s_[p_] - '0');
          ++p_;
        }
        skip_blanks();
        if (p_ == digits || p_ >= s_.size() || s_[p_] != ']') {
          return fail(column(), "msgstr[ without an index and ]");
        }
        ++p_;
      } else {
        p_ = save;
      }
    }
    if (word != "msgctxt" && word != "msgid" && word != "msgid_plural" &&
        word != "msgstr") {
      return fail(col, "unknown keyword \"" + std::string(word) + "\"");
    }
    // A whole entry ends where the next one's first keyword stands.
    if (stage_ == Stage::kStr && (word == "msgctxt" || word == "msgid")) {
      if (!end_entry()) return false;
    }
    if ((stage_ == Stage::kId || stage_ == Stage::kIdPlural) &&
        (word == "msgctxt" || word == "msgid")) {
      return fail_at(entry_.line, entry_column_, "msgid without msgstr");
    }
    if (stage_ != Stage::kNone && obsolete_line_ != entry_.obsolete) {
      return fail(col, "obsolete (#~) and live lines in one entry");
    }
    if (stage_ == Stage::kNone && (word == "msgctxt" || word == "msgid") &&
        !previous_done(col)) {
      return false;
    }
    if (word == "msgctxt") {
      if (stage_ != Stage::kNone) return fail(col, "msgctxt out of place");
      start_entry(col);
      stage_ = Stage::kContext;
      entry_.has_context = true;
      expect(entry_.context, "msgctxt");
    } else if (word == "msgid") {
      if (stage_ == Stage::kNone) start_entry(col);  // else after msgctxt
      stage_ = Stage::kId;
      entry_.line = line_;
      entry_column_ = col;
      expect(entry_.id, "msgid");
    } else if (word == "msgid_plural") {
      if (stage_ != Stage::kId) return fail(col, "msgid_plural out of place");
      stage_ = Stage::kIdPlural;
      entry_.plural = true;
      expect(entry_.id_plural, "msgid_plural");
    } else if (index < 0) {
      if (stage_ == Stage::kIdPlural) {
        return fail(col, "msgstr[0] expected after msgid_plural");
      }
      if (stage_ != Stage::kId) return fail(col, "msgstr out of place");
      stage_ = Stage::kStr;
      entry_.str_line = line_;
      entry_.strs.emplace_back();
      expect(entry_.strs.back(), "msgstr");
    } else {
      if (stage_ == Stage::kId)
        return fail(col, "msgstr[n] without msgid_plural");
      const bool next = stage_ == Stage::kIdPlural ||
                        (stage_ == Stage::kStr && entry_.plural);
      if (!next) return fail(col, "msgstr[n] out of place");
      if (static_cast<std::size_t>(index) != entry_.strs.size()) {
        return fail(col, "msgstr[" + std::to_string(index) + "] where msgstr[" +
                             std::to_string(entry_.strs.size()) + "] is due");
      }
      if (entry_.strs.empty()) entry_.str_line = line_;
      stage_ = Stage::kStr;
      entry_.strs.emplace_back();
      expect(entry_.strs.back(), "msgstr[n]");
    }
    return true;
  }

  void start_entry(unsigned long col) {
    entry_.obsolete = obsolete_line_;
    entry_line_ = line_;
    entry_column_ = col;
  }

  void expect(std::string& target, const char* name) {
    target_ = &target;
    keyword_ = name;
    need_string_ = true;
  }

  bool string() {
    const unsigned long col = column();
    if (target_ == nullptr) return fail(col, "a string outside an entry");
    if (obsolete_line_ != entry_.obsolete) {
      return fail(col, "obsolete (#~) and live lines in one entry");
    }
    need_string_ = false;
    std::string& to = *target_;
    const std::size_t from = to.size();
    if (!lex_string(to)) return false;
    // No string holds an EOT: it joins a context and its msgid in a
    // catalogue, and gettext's programs refuse it anywhere.
    if (to.find('\x04', from) != std::string::npos) {
      return fail(col, "an EOT byte (04h) in a string");
    }
    return true;
  }

  // The string whose opening quote is at p_, unescaped onto `to`.
  bool lex_string(std::string& to) {
    const unsigned long col = column();
    ++p_;
    while (true) {
      if (p_ >= s_.size() || s_[p_] == '\n') {
        return fail(col, "string not closed on its line");
      }
      const char c = s_[p_];
      if (c == '"') break;
      if (c == '\0') return fail(column(), "a NUL byte in a string");
      if (p_ + 1 < s_.size() &&
          is_pair(double_bytes_, static_cast<unsigned char>(c),
                  static_cast<unsigned char>(s_[p_ + 1]))) {
        to += c;
        to += s_[p_ + 1];
        p_ += 2;
        continue;
      }
      if (c != '\\') {
        to += c;
        ++p_;
        continue;
      }
      const unsigned long at = column();
      const char e = p_ + 1 < s_.size() ? s_[p_ + 1] : '\n';
      p_ += 2;
      unsigned value = 0;
      switch (e) {
        case 'n':
          value = '\n';
          break;
        case 't':
          value = '\t';
          break;
        case 'r':
          value = '\r';
          break;
        case 'a':
          value = '\a';
          break;
        case 'b':
          value = '\b';
          break;
        case 'f':
          value = '\f';
          break;
        case 'v':
          value = '\v';
          break;
        case '\\':
          value = '\\';
          break;
        case '"':
          value = '"';
          break;
        case 'x': {
          int digits = 0;
          while (p_ < s_.size() && hex_value(s_[p_]) >= 0) {
            if (++digits > 2) {
              return fail(at, "\\x with more than two hex digits");
            }
            value = value * 16 + static_cast<unsigned>(hex_value(s_[p_]));
            ++p_;
          }
          if (digits == 0) return fail(at, "\\x without hex digits");
          break;
        }
        default:
          if (!is_octal(e)) {
            if (e == '\n') return fail(at, kJoinsLines);
            if (e == '\r' && (p_ >= s_.size() || s_[p_] == '\n')) {
              return fail(col, "string not closed on its line");
            }
            // A byte that shows as itself is named so, any other by its
            // value: the message goes to a terminal.
            if (e > ' ' && e < 0x7F) {
              return fail(at, std::string("no such escape \\") + e);
            }
            static const char kHex[] = "0123456789ABCDEF";
            const auto b = static_cast<unsigned char>(e);
            return fail(at, std::string("no such escape: a backslash before "
                                        "byte ") +
                                kHex[b >> 4] + kHex[b & 15] + "h");
          }
          value = static_cast<unsigned>(e - '0');
          for (int i = 0; i < 2 && p_ < s_.size() && is_octal(s_[p_]); ++i) {
            value = value * 8 + static_cast<unsigned>(s_[p_] - '0');
            ++p_;
          }
          if (value > 0377) return fail(at, "octal escape above \\377");
      }
      if (value == 0) return fail(at, "a NUL byte in a string");
      to += static_cast<char>(value);
    }
    ++p_;  // the closing quote
    return true;
  }

  bool end_entry() {
    std::string key;
    if (entry_.has_context)
      key = "c" + entry_.context + '\x04' + entry_.id;
    else
      key = "n" + entry_.id;
    const auto [it, fresh] = seen_.emplace(std::move(key), entry_.line);
    if (!fresh) {
      return fail_at(
          entry_.line, entry_column_,
          std::string(entry_.has_context ? "the same msgctxt and msgid"
                                         : "the same msgid") +
              " as the entry at line " + std::to_string(it->second));
    }
    if (!header_seen_ && !entry_.has_context && entry_.id.empty() &&
        !entry_.obsolete) {
      header_seen_ = true;
      if (!entry_.strs.empty()) out_.charset = charset_of(entry_.strs[0]);
      double_bytes_ = double_bytes_of(out_.charset);
    }
    out_.entries.push_back(std::move(entry_));
    entry_ = PoEntry{};
    stage_ = Stage::kNone;
    target_ = nullptr;
    return true;
  }

  bool finish_file() {
    if (need_string_)
      return fail(column(), std::string(keyword_) + " without a string");
    if (stage_ == Stage::kStr) return end_entry();
    if (stage_ == Stage::kContext) {
      return fail_at(entry_line_, entry_column_, "msgctxt without msgid");
    }
    if (stage_ != Stage::kNone) {
      return fail_at(entry_.line, entry_column_, "msgid without msgstr");
    }
    if (prev_ != Prev::kNone)
      return fail(column(), "#| lines without an entry");
    return true;  // comments after the last entry belong to none
  }

  // "charset=NAME" of the header's Content-Type line.
  static std::string charset_of(std::string_view header) {
    while (!header.empty()) {
      const std::size_t nl = header.find('\n');
      const std::string_view line = header.substr(0, nl);
      header = nl == std::string_view::npos ? std::string_view{}
                                            : header.substr(nl + 1);
      constexpr std::string_view kField = "content-type:";
      if (line.size() < kField.size()) continue;
      bool match = true;
      for (std::size_t i = 0; i < kField.size() && match; ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        match = c == kField[i];
      }
      if (!match) continue;
      const std::size_t at = line.find("charset=");
      if (at == std::string_view::npos) return {};
      std::string_view name = line.substr(at + 8);
      std::size_t n = 0;
      while (n < name.size() && !is_blank(name[n]) && name[n] != ';') ++n;
      return std::string(name.substr(0, n));
    }
    return {};
  }

  std::string_view s_;
  PoFile& out_;
  PoError& error_;
  std::size_t p_ = 0;
  unsigned long line_ = 1;
  std::size_t line_start_ = 0;
  bool obsolete_line_ = false;  // the line so far began with "#~"

  PoEntry entry_;  // the entry being read, or the comments of the next
  Stage stage_ = Stage::kNone;
  unsigned long entry_line_ = 0, entry_column_ = 0;  // its first keyword
  std::string* target_ = nullptr;  // the string that strings continue
  const char* keyword_ = "";
  bool need_string_ = false;  // a keyword still wants its first string
  // Where the #| lines before the next entry stand.
  enum class Prev {
    kNone,
    kContext,
    kContextStr,
    kId,
    kIdStr,
    kPlural,
    kPluralStr
  } prev_ = Prev::kNone;
  bool prev_obsolete_ = false;  // they are "#~|" lines
  bool header_seen_ = false;
  DoubleBytes double_bytes_ = DoubleBytes::kNone;  // by the header's charset
  std::unordered_map<std::string, unsigned long> seen_;  // key: first line
};

void append_octal(std::string& out, unsigned char c) {
  out += '\\';
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '\\':
      out += "\\\\";
      return;
    case '"':
      out += "\\\"";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7F) {
    append_octal(out, c);
  } else {
    out += static_cast<char>(c);
  }
}

// The length of the UTF-8 sequence at s[i] and its code point; 0 when there
// is none there.
std::size_t utf8_at(std::string_view s, std::size_t i, std::uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::size_t n = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 1;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 2;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 3;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n >= s.size()) return 0;
  for (std::size_t k = 1; k <= n; ++k) {
    const auto d = static_cast<unsigned char>(s[i + k]);
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return n + 1;
}

// Unicode's line breaking classes, those that matter here; the line
// breaking of gettext's programs decides by them where a string may break.
enum Lb : std::uint8_t {
  AL,
  NU,
  BA,
  HY,
  IS,
  SY,
  EX,
  CL,
  CP,
  OP,
  QU,
  PR,
  PO,
  GL,
  IN,
  B2,
  BB,
  NS,
  ID,
  SP,  // a blank: breaks come after a run of them
  BK,  // a line feed: a piece ends after it, and no break comes before it
  CM,  // a control byte: no break next to it
};

// Whether a line may break between two classes next to each other, as
// gettext's programs break (row: the class before, column: the one after,
// in the order of Lb; '_' a break), found by running msgcat.
constexpr const char* kDirect[] = {
    "^^^^^^^^^^^^^^^__^_",  // AL
    "^^^^^^^^^^^^^^^__^_",  // NU
    "__^^^^^^^_^___^__^_",  // BA
    "_^^^^^^^^_^___^__^_",  // HY
    "_^^^^^^^^_^__^^__^_",  // IS
    "_^^^^^^^^_^__^^__^_",  // SY
    "__^^^^^^^_^__^^__^_",  // EX
    "__^^^^^^^_^^^^^__^_",  // CL
    "^^^^^^^^^_^^^^^__^_",  // CP
    "^^^^^^^^^^^^^^^^^^^",  // OP
    "^^^^^^^^^^^^^^^^^^^",  // QU
    "^^^^^^^^^^^__^^__^^",  // PR
    "^^^^^^^^^^^__^^__^_",  // PO
    "^^^^^^^^^^^^^^^^^^^",  // GL
    "__^^^^^^^_^__^^__^_",  // IN
    "__^^^^^^^_^__^^^_^_",  // B2
    "^^^^^^^^^^^^^^^^^^^",  // BB
    "__^^^^^^^_^__^^__^_",  // NS
    "__^^^^^^^_^_^^^__^_",  // ID
};

Lb class_of(std::uint32_t cp) {
  if (cp < 0x80) {
    if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z')) return AL;
    if (cp >= '0' && cp <= '9') return NU;
    switch (cp) {
      case ' ':
        return SP;
      case '|':
        return BA;
      case '-':
        return HY;
      case ',':
      case '.':
      case ':':
      case ';':
        return IS;
      case '/':
        return SY;
      case '!':
      case '?':
        return EX;
      case '}':
        return CL;
      case ')':
      case ']':
        return CP;
      case '(':
      case '[':
      case '{':
        return OP;
      case '"':
      case '\'':
        return QU;
      case '$':
      case '+':
      case '\\':
        return PR;
      case '%':
        return PO;
      default:
        return AL;
    }
  }
  switch (cp) {
    case 0xA0:
    case 0x2011:
      return GL;
    case 0xA1:
    case 0xBF:
    case 0x201A:
    case 0x201E:
    case 0x2045:
      return OP;
    case 0xA2:
    case 0xB0:
      return PO;
    case 0xA3:
    case 0xA4:
    case 0xA5:
    case 0xB1:
    case 0x20AC:
    case 0x2212:
      return PR;
    case 0xAB:
    case 0xBB:
    case 0x2018:
    case 0x2019:
    case 0x201B:
    case 0x201C:
    case 0x201D:
    case 0x201F:
    case 0x2039:
    case 0x203A:
      return QU;
    case 0xAD:
    case 0x2010:
    case 0x2012:
    case 0x2013:
    case 0x2027:
    case 0x2056:
    case 0x2058:
    case 0x2059:
    case 0x205A:
    case 0x205B:
    case 0x205D:
    case 0x205E:
      return BA;
    case 0xB4:
      return BB;
    case 0x2014:
      return B2;
    case 0x2024:
    case 0x2025:
    case 0x2026:
      return IN;
    case 0x203C:
    case 0x203D:
    case 0x2047:
    case 0x2048:
    case 0x2049:
      return NS;
    case 0x2044:
      return IS;
    case 0x2046:
    case 0x3001:
    case 0x3002:
      return CL;
    default:
      break;
  }
  if (cp >= 0x2030 && cp <= 0x2037) return PO;
  if ((cp >= 0x2E80 && cp <= 0x2FFF) || (cp >= 0x3040 && cp <= 0x9FFF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0x20000 && cp <= 0x3FFFD)) {
    return ID;
  }
  return AL;
}

// East Asian wide characters take two columns.
std::size_t width_of(std::uint32_t cp) {
  const bool wide =
      (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
      (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
      (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

// After a run of blanks that follows `before`, a break before `next`.
bool may_break_after_blanks(int before, Lb next) {
  if (next == SP || next == BK || next == CM) return false;
  if (next == IS || next == SY || next == EX || next == CL || next == CP) {
    return false;
  }
  return before != OP && !(before == QU && next == OP) &&
         !(before == CL && next == NS) && !(before == B2 && next == B2);
}

// One character of a string as written: where its bytes or escape stand in
// the escaped string, its width on the page, its classes on either side,
// whether a line may break after it.
struct Unit {
  std::size_t at = 0, size = 0;
  std::size_t width = 0;
  Lb left = AL;   // the class the character after it sees
  Lb right = AL;  // the class the character before it sees
  bool newline = false;
  bool break_after = false;
};

struct Escaped {
  std::string text;
  std::vector<Unit> units;
};

// What the writer takes from the file's charset.
struct Encoding {
  DoubleBytes double_bytes = DoubleBytes::kNone;
  bool single_bytes = false;  // a byte a character (ISO-8859-1, CP1252, ...)
};

Encoding encoding_of(std::string_view charset) {
  Encoding enc;
  enc.double_bytes = double_bytes_of(charset);
  const std::string name = upper(charset);
  enc.single_bytes = !name.empty() && name != "UTF-8" && name != "UTF8" &&
                     enc.double_bytes == DoubleBytes::kNone;
  return enc;
}

// A string is taken by its characters: in UTF-8 when the charset is that
// (or none is given and the string is valid UTF-8), two-byte characters in
// a charset of those, else its bytes (as ISO-8859-1, the code points of its
// bytes).
Escaped escaped_of(std::string_view s, Encoding enc) {
  const DoubleBytes db = enc.double_bytes;
  const bool utf8 =
      db == DoubleBytes::kNone && !enc.single_bytes && valid_utf8(s);
  Escaped escaped;
  std::string& text = escaped.text;
  std::vector<Unit>& units = escaped.units;
  text.reserve(s.size() + s.size() / 8);
  units.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t n = utf8 ? utf8_at(s, i, cp) : 1;
    const bool pair = i + 1 < s.size() &&
                      is_pair(db, c, static_cast<unsigned char>(s[i + 1]));
    Unit u;
    u.at = text.size();
    if (pair) {
      n = 2;
      text.append(s.substr(i, 2));
    } else if (n > 1) {
      text.append(s.substr(i, n));
    } else if (is_pair(db, c, 0x40)) {
      // A first byte alone: in octal, lest what follows be read with it.
      append_octal(text, c);
    } else {
      append_escape(text, c);
    }
    u.size = text.size() - u.at;
    u.width = u.size;
    if (pair) {
      u.left = u.right = ID;
      u.width = 2;
    } else if (c == '\n') {
      u.newline = true;
      u.left = u.right = BK;
    } else if (n == 1 && u.size == 4) {
      u.left = u.right = CM;  // in octal: gettext's programs see a control
    } else if (n == 1 && u.size == 2) {
      // An escape: a backslash to the one before, its letter to the next.
      u.right = PR;
      u.left = c == '\\' ? PR : c == '"' ? QU : AL;
    } else {
      u.left = u.right = class_of(cp);
      u.width = width_of(cp);
    }
    units.push_back(u);
    i += n;
  }
  int before_blanks = -1;  // the class before the current run of blanks
  for (std::size_t i = 0; i + 1 < units.size(); ++i) {
    const Lb left = units[i].left, right = units[i + 1].right;
    if (left == SP) {
      units[i].break_after = may_break_after_blanks(before_blanks, right);
    } else {
      before_blanks = left;
      units[i].break_after =
          left < SP && right < SP && kDirect[left][right] == '_';
    }
  }
  return escaped;
}

// `keyword "string"`, on one line when it fits or cannot break, else as ""
// and then its pieces.
void write_string(std::string& out, std::string_view prefix,
                  std::string_view keyword, std::string_view s, bool wrap,
                  Encoding enc) {
  const Escaped escaped = escaped_of(s, enc);
  const std::vector<Unit>& units = escaped.units;
  std::size_t width = 0;
  bool can_break = false;
  bool inner_nl = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    width += units[i].width;
    can_break = can_break || units[i].break_after;
    inner_nl = inner_nl || (units[i].newline && i + 1 < units.size());
  }
  const bool fits = prefix.size() + keyword.size() + 3 + width <= kWidth;
  out += prefix;
  out += keyword;
  if (!inner_nl && (fits || !can_break || !wrap)) {
    out += " \"";
    out += escaped.text;
    out += "\"\n";
    return;
  }
  out += " \"\"\n";
  const std::size_t base = prefix.size() + 2;
  std::size_t pos = 0;
  while (pos < units.size()) {
    // The farthest break that keeps the line within the width; failing
    // that, the first one.
    std::size_t cut = units.size();
    std::size_t w = base;
    for (std::size_t j = pos; j < units.size(); ++j) {
      w += units[j].width;
      if (w > kWidth && cut != units.size()) break;
      const bool hard = units[j].newline || j + 1 == units.size();
      if (hard || (wrap && units[j].break_after)) {
        cut = j;
        if (w > kWidth || hard) break;
      }
    }
    out += prefix;
    out += '"';
    out.append(escaped.text, units[pos].at,
               units[cut].at + units[cut].size - units[pos].at);
    out += "\"\n";
    pos = cut + 1;
  }
}

}  // namespace

bool po_read(std::string_view text, PoFile& out, PoError& error) {
  out = PoFile{};
  error = PoError{};
  if (Reader(text, out, error).run()) return true;
  out = PoFile{};  // no half of a file
  return false;
}

std::string po_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (const char c : s) append_escape(out, static_cast<unsigned char>(c));
  return out;
}

void po_write_entry(std::string& out, const PoEntry& e,
                    std::string_view charset) {
  Encoding enc = encoding_of(charset);
  // The header is read before its charset is known: as bytes alone.
  if (e.id.empty() && !e.has_context && !e.obsolete) {
    enc.double_bytes = DoubleBytes::kNone;
  }
  // Comments are single lines: one with a line break in it becomes several.
  // A comment line ends with no backslash, which would join the next line
  // to it: a blank follows one.
  const auto end_line = [&] {
    if (out.back() == '\\') out += ' ';
    out += '\n';
  };
  const auto lines = [&](std::string_view mark, std::string_view text) {
    while (true) {
      const std::size_t nl = text.find('\n');
      const std::string_view line = trim_line_end(text.substr(0, nl));
      out += mark;
      if (!line.empty()) {
        out += ' ';
        out += line;
      }
      end_line();
      if (nl == std::string_view::npos) return;
      text.remove_prefix(nl + 1);
    }
  };
  for (const std::string& c : e.comments) lines("#", c);
  for (const std::string& c : e.extracted) lines("#.", c);
  std::size_t column = 0;
  // A line break in a reference or a flag would end its comment line: it
  // is written as a blank.
  const auto one_line = [](std::string item) {
    for (char& c : item) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    return item;
  };
  for (const std::string& ref : e.references) {
    if (ref.empty()) continue;
    const std::string r = one_line(ref);
    if (column > 2 && column + 1 + r.size() > kWidth) {
      end_line();
      column = 0;
    }
    if (column == 0) {
      out += "#:";
      column = 2;
    }
    out += ' ';
    out += r;
    column += 1 + r.size();
  }
  if (column != 0) end_line();
  bool wrap = true;
  if (e.fuzzy || !e.flags.empty()) {
    out += "#,";
    const char* sep = " ";
    if (e.fuzzy) {
      out += " fuzzy";
      sep = ", ";
    }
    for (const std::string& f : e.flags) {
      out += sep;
      out += one_line(f);
      sep = ", ";
      if (f == "no-wrap") wrap = false;
    }
    end_line();
  }
  const std::string_view prefix = e.obsolete ? "#~ " : "";
  if (e.has_context) write_string(out, prefix, "msgctxt", e.context, wrap, enc);
  write_string(out, prefix, "msgid", e.id, wrap, enc);
  if (e.plural) {
    write_string(out, prefix, "msgid_plural", e.id_plural, wrap, enc);
    const std::size_t n = e.strs.empty() ? 1 : e.strs.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::string keyword = "msgstr[" + std::to_string(i) + "]";
      write_string(out, prefix, keyword, e.strs.empty() ? "" : e.strs[i], wrap,
                   enc);
    }
  } else {
    write_string(out, prefix, "msgstr", e.strs.empty() ? "" : e.strs[0], wrap,
                 enc);
  }
}

bool po_same(const PoEntry& a, const PoEntry& b) {
  return a.has_context == b.has_context && a.context == b.context &&
         a.id == b.id && a.plural == b.plural && a.id_plural == b.id_plural &&
         a.strs == b.strs && a.fuzzy == b.fuzzy && a.obsolete == b.obsolete &&
         a.flags == b.flags && a.references == b.references &&
         a.comments == b.comments && a.extracted == b.extracted;
}

bool valid_utf8(std::string_view s) {
  std::uint32_t cp = 0;
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8_at(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}
