// poinput.h - a PO file compiled by tolvark: its entries become the lines
// of a message file, in a stream of their own, that the compile reads as
// it reads any input.
#ifndef TOLVARK_POINPUT_H
#define TOLVARK_POINPUT_H

#include <stdio.h>

// True when `name` is that of a PO file (.po, .pot).
bool po_named(const char* name);

// The lines of the PO file `name`, in UTF-8: one for each message of
// `source` in its order when given (read in the charset `from`, nullptr:
// UTF-8), else for each entry in the PO's own order; an untranslated or
// fuzzy entry gives its source text. What is odd about the entries is said
// on standard error. nullptr, having said why and set `status`, when the
// file cannot be read or an entry cannot be a message.
FILE* po_input(const char* name, const char* source, const char* from,
               int& status);

// The line of the input that line `line` read stands for: for the stream
// of po_input, the line of the entry's msgstr in the PO file; `line`
// itself when no PO file was read.
unsigned long po_line(unsigned long line);

#endif  // TOLVARK_POINPUT_H
