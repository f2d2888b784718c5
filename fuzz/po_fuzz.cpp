// Feeds arbitrary text to the PO reader: it never crashes, and whatever it
// reads, written back entry by entry, reads back to the same entries (and
// is then written byte for byte the same again).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "po.h"

namespace {

std::string write_all(const PoFile& po) {
  std::string out;
  for (std::size_t i = 0; i < po.entries.size(); ++i) {
    if (i > 0) out += '\n';
    po_write_entry(out, po.entries[i]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PoFile po;
  PoError error;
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
