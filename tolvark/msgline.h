// msgline.h - the way back from a record of cmds.dat to a line of cmds.txt.
#ifndef TOLVARK_MSGLINE_H
#define TOLVARK_MSGLINE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "message.h"

// The longest line that one read of cmds.txt takes whole.
inline constexpr std::size_t kMaxLine = 399;

// How a line is written for its reader.
enum class LineFor {
  kFile,    // a line of cmds.txt, byte for byte
  kPerson,  // for a listing: bytes a terminal would not show as they are
            // (control bytes other than the escapes, 7Fh to FFh) become <XX>
  kPersonText,  // for a listing that is converted from the code page
                // next: only control bytes and 7Fh become <XX>
};

struct MsgLine {
  std::string line;  // the line (without its line end)
  std::string why;   // empty when the line compiles to the record; else why
                     // no line does (line is then the nearest one)
};

// The line that the tool translates into `text` (the bytes before the NUL),
// written the readable way: _ for a blank, \a for a bell, a backslash
// doubled only where it would start an escape. A line longer than one read
// falls back to literal blanks and bells.
MsgLine msgline(std::string_view text, LineFor who = LineFor::kFile);

// The other way: the text that the tool translates a line (one read,
// without its line end) into, in full, however long: what a record holds
// before it is cut to kMaxText bytes. For the tools that work on whole
// messages; the compile itself translates with xlatline.
std::string msgtext(std::string_view line);

// The same for a whole record, which is first checked against what the
// tool writes: a text of 1 to 255 bytes, len that counts it, zero fill.
MsgLine recline(const _cdd& rec, LineFor who = LineFor::kFile);

#endif  // TOLVARK_MSGLINE_H
