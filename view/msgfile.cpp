// msgfile.cpp - a cmds.dat read through DOS's handle services.
#include "msgfile.h"

#include "layout.h"
#include "machine.h"
#include "pcfacts.h"
#include "zul.h"

namespace view {
namespace {

constexpr uint16_t kRecord = sizeof(_cdd);

// INT 21h function 42h from the start (AL 0) or the end (AL 2): the new
// pointer in *at.
uint16_t seek(uint16_t handle, uint8_t from, uint32_t offset, uint32_t* at) {
  intregs r{};
  r.ah = 0x42;
  r.al = from;
  r.bh = handle >> 8;
  r.bl = handle & 0xFF;
  r.ch = uint16_t(offset >> 24);
  r.cl = uint16_t(offset >> 16 & 0xFF);
  r.dh = uint16_t(offset >> 8 & 0xFF);
  r.dl = uint16_t(offset & 0xFF);
  const int16_t status = gdosint(pc::vec::kDos, &r, &r);
  if (status != 0) return uint16_t(status);
  *at = uint32_t(r.dh << 8 | r.dl) << 16 | uint32_t(r.ah << 8 | r.al);
  return 0;
}

// INT 21h with AH, AL and the handle: the registers back.
intregs handle_call(uint8_t ah, uint8_t al, uint16_t handle, int16_t* status) {
  intregs r{};
  r.ah = ah;
  r.al = al;
  r.bh = handle >> 8;
  r.bl = handle & 0xFF;
  *status = gdosint(pc::vec::kDos, &r, &r);
  return r;
}

}  // namespace

bool is_directory(const char* name) {
  intregs r{};
  r.ah = 0x43;
  r.al = 0x00;  // get the attributes
  const uint16_t at = pc_nearz(name);
  r.dh = at >> 8;
  r.dl = at & 0xFF;
  return gdosint(pc::vec::kDos, &r, &r) == 0 &&
         (r.cl & pc::dosattr::kDirectory) != 0;
}

uint16_t open_messages(const char* name, MsgFile& file) {
  intregs r{};
  r.ah = 0x3D;
  r.al = 0x00;  // read only: a file that may not be written still shows
  const uint16_t at = pc_nearz(name);
  r.dh = at >> 8;
  r.dl = at & 0xFF;
  const int16_t status = gdosint(pc::vec::kDos, &r, &r);
  if (status != 0) return uint16_t(status);
  file.handle = uint16_t(r.ah << 8 | r.al);
  const uint16_t sought = seek(file.handle, 2, 0, &file.size);
  if (sought != 0) {
    closefil(file.handle);
    return sought;
  }
  file.records = file.size / kRecord;
  int16_t failed = 0;
  const intregs info = handle_call(0x44, 0x00, file.handle, &failed);
  file.device = failed == 0 && (info.dl & 0x80) != 0;
  const intregs when = handle_call(0x57, 0x00, file.handle, &failed);
  file.stamp = failed != 0 ? 0
                           : uint32_t(when.dh << 8 | when.dl) << 16 |
                                 uint32_t(when.ch << 8 | when.cl);
  return 0;
}

uint16_t read_record(const MsgFile& file, uint32_t k, _cdd& rec) {
  uint32_t at = 0;
  const uint16_t sought = seek(file.handle, 0, k * kRecord, &at);
  if (sought != 0) return sought;
  intregs r{};
  r.ah = 0x3F;
  r.bh = file.handle >> 8;
  r.bl = file.handle & 0xFF;
  r.ch = kRecord >> 8;
  r.cl = kRecord & 0xFF;
  // The service fills the bytes where the seam put them for it (in the
  // program's own segment, which on DOS is the record itself).
  auto* bytes = reinterpret_cast<uint8_t*>(&rec);
  const uint16_t near = pc_near(bytes, kRecord);
  r.dh = near >> 8;
  r.dl = near & 0xFF;
  const int16_t status = gdosint(pc::vec::kDos, &r, &r);
  if (status != 0) return uint16_t(status);
  const uint16_t got = uint16_t(r.ah << 8 | r.al);
  const uint16_t seg = pc_dataseg();
  for (uint16_t i = 0; i < kRecord; ++i)
    bytes[i] = i < got ? pc_peekb(seg, uint16_t(near + i)) : 0;
  // The file shrank under the viewer: what is missing reads as zeros.
  return 0;
}

void close_messages(MsgFile& file) {
  closefil(file.handle);
  file = MsgFile{};
}

Shape shape_of(const _cdd& rec) {
  const uint16_t n = text_length(rec.cdd, sizeof rec.cdd);
  if (n == sizeof rec.cdd) return Shape::kNoTerminator;
  if (n == 0) return Shape::kNoText;
  if (rec.len != n + 1) return Shape::kBadLength;
  for (uint16_t i = n; i < sizeof rec.cdd; ++i)
    if (rec.cdd[i] != 0) return Shape::kJunkBehind;
  return Shape::kSound;
}

}  // namespace view
