// Feeds arbitrary text to the PO reader: it never crashes, and whatever it
// reads, written back entry by entry, reads back to the same entries (and
// is then written byte for byte the same again). And the same bytes, cut
// into the strings of one entry, are written and read back as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "po.h"

namespace {

// The entries in the charset of the header, once it has been read.
std::string write_all(const PoFile& po) {
  std::string out;
  bool header = false;
  for (std::size_t i = 0; i < po.entries.size(); ++i) {
    const PoEntry& e = po.entries[i];
    if (i > 0) out += '\n';
    po_write_entry(out, e, header ? po.charset : "");
    header = header || (e.id.empty() && !e.has_context && !e.obsolete);
  }
  return out;
}

// The bytes as one entry: the first byte says which parts it has and the
// charset, FEh parts context, msgid, msgid_plural and msgstr. NUL and EOT
// are left out: no PO file holds them.
PoEntry entry_of(std::string_view bytes, std::string& charset) {
  PoEntry e;
  const auto how = bytes.empty() ? 0u : static_cast<unsigned char>(bytes[0]);
  std::string parts[4];
  std::size_t part = 0;
  for (const char c : bytes.substr(bytes.empty() ? 0 : 1)) {
    if (c == '\xFE' && part < 3) {
      ++part;
    } else if (c != '\0' && c != '\x04') {
      parts[part] += c;
    }
  }
  e.id = parts[1];
  // Without a context, an empty msgid is the header's, which comes first.
  e.has_context = (how & 1) != 0 || e.id.empty();
  if ((how & 1) != 0) e.context = parts[0];
  e.plural = (how & 2) != 0;
  if (e.plural) e.id_plural = parts[2];
  e.strs = {parts[3]};
  if (e.plural) e.strs.push_back(parts[0] + parts[3]);
  e.obsolete = (how & 4) != 0;
  e.fuzzy = (how & 8) != 0;
  if ((how & 16) != 0) e.flags = {"no-wrap"};
  static const char* const kCharsets[] = {"",        "SHIFT_JIS", "BIG5",
                                          "GB18030", "UTF-8",     "ISO-8859-1",
                                          "JOHAB",   "CP1252"};
  charset = kCharsets[(how >> 5) & 7];
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string charset;
  const PoEntry entry = entry_of(text, charset);
  std::string one =
      "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=" + charset +
      "\\n\"\n\n";
  po_write_entry(one, entry, charset);
  PoFile po;
  PoError error;
  if (!po_read(one, po, error)) std::abort();  // we wrote no PO file
  if (po.charset != charset || po.entries.size() != 2 ||
      !po_same(po.entries[1], entry)) {
    std::abort();
  }
  if (!po_read(text, po, error)) {
    if (error.line == 0 || error.column == 0 || error.what.empty()) {
      std::abort();  // a fault said nowhere
    }
    return 0;
  }
  const std::string written = write_all(po);
  PoFile again;
  if (!po_read(written, again, error)) std::abort();  // we wrote no PO file
  if (again.entries.size() != po.entries.size()) std::abort();
  for (std::size_t i = 0; i < po.entries.size(); ++i) {
    if (!po_same(po.entries[i], again.entries[i])) std::abort();
  }
  if (again.charset != po.charset) std::abort();
  if (write_all(again) != written) std::abort();  // the layout is settled
  return 0;
}
