// msgfile.h - a cmds.dat read through DOS's handle services.
//
// The file is opened (3Dh) for reading only, its size taken by moving the
// pointer to the end (42h), and each record read where it lies: the
// pointer moved to 258 * k (42h), then 258 bytes read (3Fh). Nothing of
// the file is kept in memory but the record asked for.
#ifndef TOLVARK_VIEW_MSGFILE_H
#define TOLVARK_VIEW_MSGFILE_H

#include <stdint.h>

#include "message.h"

namespace view {

struct MsgFile {
  uint16_t handle = 0;
  uint32_t size = 0;     // bytes
  uint32_t records = 0;  // whole records in it
  uint32_t stamp = 0;    // its date and time (57h), to see it rewritten
  bool device = false;   // a device (IOCTL 4400h), no file of records
};

// Each returns 0 or the MS-DOS error code of the service that failed.
uint16_t open_messages(const char* name, MsgFile& file);
// Whether the name is a directory's (43h).
bool is_directory(const char* name);
uint16_t read_record(const MsgFile& file, uint32_t k, _cdd& rec);
void close_messages(MsgFile& file);

// What a record's length field says against its text.
enum class Shape : uint8_t {
  kSound,         // len is the text's length plus 1, zeros behind the text
  kBadLength,     // len is not the text's length plus 1
  kNoText,        // the text is empty
  kNoTerminator,  // no NUL in the text field
  kJunkBehind,    // bytes other than NUL behind the terminating NUL
};
Shape shape_of(const _cdd& rec);

}  // namespace view

#endif  // TOLVARK_VIEW_MSGFILE_H
