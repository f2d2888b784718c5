// msgline.cpp - writes a record's text back in the escape language.
//
// The translation of a line takes, left to right, either a backslash and
// the byte after it, or one byte. So a text is written byte by byte, and
// the only choice is how a backslash is written: as it stands when the
// byte written after it does not make an escape of it, else doubled.
#include "msgline.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string hex(uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "%02Xh", unsigned{b});
  return s;
}

std::string shown(uint8_t b) {
  char s[8];
  std::snprintf(s, sizeof s, "<%02X>", unsigned{b});
  return s;
}

// The line for `text`; with `compact` blanks and bells are written as they
// stand, which makes the shortest line.
MsgLine encode(std::string_view text, bool compact, LineFor who) {
  MsgLine out;
  auto refuse = [&out](std::string why) {
    if (out.why.empty()) out.why = std::move(why);
  };
  const std::size_t n = text.size();
  const bool raw_bell = compact && who == LineFor::kFile;
  for (std::size_t i = 0; i < n; ++i) {
    const auto b = uint8_t(text[i]);
    const int next = i + 1 < n ? uint8_t(text[i + 1]) : -1;
    switch (b) {
      case 0x0D:
        if (next == 0x0A) {
          out.line += "\\n";
          ++i;
        } else {
          out.line += "\\r";
        }
        break;
      case 0x0A:
        refuse("byte " + std::to_string(i) +
               " of the text is a line feed without a carriage return "
               "before it, which no escape gives");
        out.line += shown(b);
        break;
      case '_':
        refuse("byte " + std::to_string(i) +
               " of the text is an underscore without a backslash before "
               "it, which no escape gives");
        out.line += shown(b);
        break;
      case 0x07:
        if (raw_bell)
          out.line += char(b);
        else
          out.line += "\\a";
        break;
      case ' ':
        out.line += compact ? ' ' : '_';
        break;
      case '\\': {
        if (next == '_') {
          out.line += "\\_";
          ++i;
          break;
        }
        // Doubled when what the next byte is written as starts with a
        // character that would make an escape of this backslash, and
        // before any other letter, which the tool would take for a
        // mistyped escape.
        const bool letter = uint8_t((next | 0x20) - 'a') < 26;
        const bool escape_next = letter || next == '\\' || next == 0x0D ||
                                 (next == 0x07 && !raw_bell) ||
                                 (next == ' ' && !compact);
        out.line += escape_next ? "\\\\" : "\\";
        break;
      }
      default:
        if ((who == LineFor::kPerson && (b < 0x20 || b >= 0x7F)) ||
            (who == LineFor::kPersonText && (b < 0x20 || b == 0x7F)))
          out.line += shown(b);
        else
          out.line += char(b);
        break;
    }
  }
  return out;
}

}  // namespace

MsgLine msgline(std::string_view text, LineFor who) {
  MsgLine out = encode(text, false, who);
  if (!out.why.empty() || out.line.size() <= kMaxLine) return out;
  MsgLine shortest = encode(text, true, LineFor::kFile);
  if (shortest.line.size() <= kMaxLine)
    return who == LineFor::kFile ? shortest : out;
  out.why = "its line would be " + std::to_string(shortest.line.size()) +
            " characters long, more than one read takes (" +
            std::to_string(kMaxLine) + ")";
  return out;
}

std::string msgtext(std::string_view line) {
  std::string text;
  for (std::size_t x = 0; x < line.size(); ++x) {
    const char c = line[x];
    if (c == '\0' || c == '\r' || c == '\n') break;
    if (c == '_') {
      text += ' ';
      continue;
    }
    const char ch = x + 1 < line.size() ? line[x + 1] : '\0';
    if (c != '\\' || ch == '\0' || ch == '\r' || ch == '\n') {
      text += c;  // a backslash at the end of the line stays
      continue;
    }
    ++x;
    switch (ch) {
      case 'r':
        text += '\r';
        break;
      case 'a':
        text += '\a';
        break;
      case 'n':
        text += "\r\n";
        break;
      case '\\':
        text += '\\';
        break;
      default:
        text += '\\';
        text += ch;
        break;
    }
  }
  return text;
}

MsgLine recline(const _cdd& rec, LineFor who) {
  std::size_t n = 0;
  while (n < sizeof rec.cdd && rec.cdd[n] != 0) ++n;
  std::string why;
  auto add = [&why](const std::string& w) {
    if (!why.empty()) why += "; ";
    why += w;
  };
  const int len = rec.len;
  const std::size_t text = n < sizeof rec.cdd ? n : kMaxText;
  if (n == 0) add("the text is empty");
  if (n == sizeof rec.cdd)
    add("the text fills all 256 bytes, with no NUL after it");
  else if (n > 0 && len != int(n) + 1)
    add("the length field says " + std::to_string(len) + ", but the text is " +
        std::to_string(n) + " bytes long (it should say " +
        std::to_string(n + 1) + ")");
  for (std::size_t k = n + 1; k < sizeof rec.cdd; ++k) {
    if (rec.cdd[k] != 0) {
      add("byte " + std::to_string(k + 2) +
          " of the record, after the text, is " + hex(rec.cdd[k]) +
          ", not 00h");
      break;
    }
  }
  MsgLine out = msgline(
      std::string_view(reinterpret_cast<const char*>(rec.cdd), text), who);
  if (!out.why.empty()) add(out.why);
  out.why = why;
  return out;
}
