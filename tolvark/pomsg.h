// pomsg.h - messages as PO entries, shared by tolvark-po, which writes
// them, and the compile of a PO file, which reads them back.
//
// An entry's msgid is its source message's text as a record holds it
// (blanks as blanks, \n as CR LF, \r as CR, \a as a bell), which PO
// writes with its C escapes. A text that stands more than once in the
// source gets a context from its second time on, "occurrence 2" and so
// on, so that each is an entry of its own and the first keeps its key.
#ifndef TOLVARK_POMSG_H
#define TOLVARK_POMSG_H

#include <string>

#include "po.h"

// Gives `e`, whose text stands for the `occurrence`th time in its source
// (from 1), the context that tells it from the others.
void po_key(PoEntry& e, unsigned occurrence);

// The key by which an entry is found: its context (if any) and msgid.
std::string po_key_of(const PoEntry& e);

#endif  // TOLVARK_POMSG_H
