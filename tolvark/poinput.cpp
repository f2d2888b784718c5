// poinput.cpp - a PO file compiled by tolvark (poinput.h), on a POSIX
// host.
#include "poinput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "charset.h"
#include "instep.h"
#include "msgline.h"
#include "po.h"
#include "pomsg.h"

namespace {

constexpr int kExitIo = 101;

// The PO line of each line given to the compile.
std::vector<unsigned long> lines_of;

// How many of a kind are said one by one before the rest are counted.
constexpr unsigned kSaidEach = 10;

// Every string of the entries in UTF-8.
bool entries_to_utf8(PoFile& po) {
  const std::string& cs = po.charset;
  // A template's header says CHARSET until a translator sets it; msgfmt
  // takes such a file as ASCII, and UTF-8 keeps all of that.
  if (cs.empty() || cs == "CHARSET" || charset_names_utf8(cs.c_str()))
    return true;
  const ToUtf8 to_utf8(cs.c_str());
  if (!to_utf8.ok()) return false;
  for (PoEntry& e : po.entries) {
    to_utf8(e.id);
    to_utf8(e.context);
    for (std::string& s : e.strs) to_utf8(s);
  }
  return true;
}

// What one entry gives: its translation, or its source text when it has
// none to give.
const std::string& text_of(const PoEntry& e, bool& untranslated) {
  untranslated = e.fuzzy || e.strs.empty() || e.strs[0].empty();
  return untranslated ? e.id : e.strs[0];
}

FILE* make_input(const char* name, const char* source, const char* from,
                 int& status) {
  status = kExitIo;
  // Read with the system's calls: the C++ streams would bring their
  // locales into the tool, a megabyte to load at every start.
  std::string text;
  if (!read_whole_file(name, text)) {
    std::fprintf(stderr, "tolvark: cannot read %s: %s\n", name,
                 std::strerror(errno));
    return nullptr;
  }
  PoFile po;
  PoError error;
  if (!po_read(text, po, error)) {
    std::fprintf(stderr, "tolvark: %s:%lu:%lu: %s\n", name, error.line,
                 error.column, error.what.c_str());
    return nullptr;
  }
  if (!entries_to_utf8(po)) {
    std::fprintf(stderr,
                 "tolvark: %s: iconv cannot convert its charset %s into "
                 "UTF-8\n",
                 name, po.charset.c_str());
    return nullptr;
  }
  // The entries that are messages: not the header, not obsolete.
  std::vector<const PoEntry*> entries;
  for (const PoEntry& e : po.entries) {
    if (e.obsolete || (e.id.empty() && !e.has_context)) continue;
    entries.push_back(&e);
    if (e.plural) {
      std::fprintf(stderr,
                   "tolvark: %s:%lu: a plural entry: a record has one "
                   "form; its msgstr[0] is compiled\n",
                   name, e.line);
    }
  }
  struct Line {
    std::string text;
    unsigned long po_line;
  };
  std::vector<Line> out;
  unsigned long untranslated = 0;
  if (source == nullptr) {
    for (const PoEntry* e : entries) {
      bool none = false;
      out.push_back({text_of(*e, none), none ? e->line : e->str_line});
      untranslated += none;
    }
  } else {
    MsgFile src;
    src.name = source;
    src.with_texts = true;
    if (!read_messages(source, from, src)) {
      std::fprintf(stderr, "tolvark: cannot read %s: %s\n", source,
                   std::strerror(errno));
      return nullptr;
    }
    std::unordered_map<std::string, const PoEntry*> by_key;
    for (const PoEntry* e : entries) by_key.emplace(po_key_of(*e), e);
    std::unordered_map<std::string, unsigned> seen;
    unsigned long missing = 0;
    for (std::size_t i = 0; i < src.texts.size(); ++i) {
      PoEntry key;
      key.id = src.texts[i];
      po_key(key, ++seen[key.id]);
      const auto found = by_key.find(po_key_of(key));
      if (found == by_key.end()) {
        if (missing++ < kSaidEach) {
          std::fprintf(stderr,
                       "tolvark: %s: has no entry for %s:%u: compiled in "
                       "its source text\n",
                       name, source, unsigned{src.shapes[i].line});
        }
        out.push_back({key.id, 0});
        continue;
      }
      const PoEntry& e = *found->second;
      bool none = false;
      out.push_back({text_of(e, none), none ? e.line : e.str_line});
      untranslated += none;
      by_key.erase(found);
    }
    if (missing > kSaidEach) {
      std::fprintf(stderr,
                   "tolvark: %s: and %lu more messages of %s not in it\n", name,
                   missing - kSaidEach, source);
    }
    unsigned said = 0;
    for (const PoEntry* e : entries) {
      if (by_key.count(po_key_of(*e)) == 0) continue;
      if (said++ < kSaidEach) {
        std::fprintf(stderr,
                     "tolvark: %s:%lu: %s has no such message: left out\n",
                     name, e->line, source);
      }
    }
    if (said > kSaidEach) {
      std::fprintf(stderr, "tolvark: %s: and %u more entries left out\n", name,
                   said - kSaidEach);
    }
  }
  if (untranslated != 0) {
    std::fprintf(stderr,
                 "tolvark: %s: %lu of %zu messages untranslated or fuzzy: "
                 "compiled in their source text\n",
                 name, untranslated, out.size());
  }
  // Each text as the line that compiles to it.
  std::string lines;
  lines_of.assign(1, 0);  // lines count from 1
  for (const Line& l : out) {
    const MsgLine m = msgline(l.text, LineFor::kFile);
    if (!m.why.empty()) {
      std::fprintf(stderr, "tolvark: %s:%lu: cannot be a message: %s\n", name,
                   l.po_line, m.why.c_str());
      return nullptr;
    }
    lines += m.line;
    lines += '\n';
    lines_of.push_back(l.po_line);
  }
  FILE* stream = std::tmpfile();
  if (stream == nullptr ||
      std::fwrite(lines.data(), 1, lines.size(), stream) != lines.size() ||
      std::fflush(stream) != 0 || std::fseek(stream, 0, SEEK_SET) != 0) {
    std::fprintf(stderr, "tolvark: cannot keep the messages of %s: %s\n", name,
                 std::strerror(errno));
    if (stream != nullptr) std::fclose(stream);
    return nullptr;
  }
  status = 0;
  return stream;
}

}  // namespace

FILE* po_input(const char* name, const char* source, const char* from,
               int& status) {
  try {
    return make_input(name, source, from, status);
  } catch (const std::bad_alloc&) {
    // A limit on memory fails the run, never the process.
    std::fprintf(stderr, "tolvark: cannot read %s: out of memory\n", name);
    status = kExitIo;
    return nullptr;
  }
}

unsigned long po_line(unsigned long line) {
  return line < lines_of.size() ? lines_of[line] : line;
}
