// charset.h - the input converted from its charset into the code page of
// the records, as it is read, by the C library's iconv(3).
//
// The reads take the converted bytes and compile them as they would the
// file itself. A character that the code page lacks, or bytes that are no
// character of the input's charset, become a '?' in their place, so that
// no record moves; each is said with its line and column, in the order of
// the lines, among the other messages about the input.
#ifndef TOLVARK_CHARSET_H
#define TOLVARK_CHARSET_H

#include <cstddef>
#include <cstdio>

// Sets up the conversion of the input named `name` in messages, from the
// charset `from` into `to` (nullptr: CP437), as iconv(1) names them; with
// `from` nullptr there is none, `to` only checked. False, having said why
// on standard error, when there is no such conversion, or `to` is not a
// code page of one byte a character (or, in TOLVARK.COM, none at all); no
// file has been touched then.
bool charset_start(const char* from, const char* to, const char* name);

// Has the lines said be those that `shown` gives for the input's lines
// (a PO file's, for the lines made of its entries).
void charset_lines(unsigned long (*shown)(unsigned long line));

// True when `name` is UTF-8 as iconv(1) takes its names: in any case,
// with or without dashes and underscores, before any "//" suffix.
bool charset_names_utf8(const char* name);

// True once charset_start has succeeded.
bool charset_on();

// True when the conversion set up reads these first bytes of the input as
// a byte order mark (-f UTF-16 reading FF FE, say).
bool charset_takes_mark(const unsigned char* bytes, std::size_t n);

// "FF FE" or "FE FF" when the bytes start with UTF-16's byte order mark
// (its text has a NUL in every other byte), else nullptr.
const char* utf16_mark(const void* bytes, std::size_t n);

// Says on `to` that the input `name` is UTF-16 text, which the mark shows,
// and the -f that reads it; "PROGRAM: NAME: ...".
void say_utf16(FILE* to, const char* program, const char* name,
               const char* mark);

// "FF FE" or "FE FF" once the conversion found the input to start with
// UTF-16's byte order mark, which the charset of -f does not read; else
// nullptr.
const char* charset_utf16_mark();

// A read of the descriptor fd, converted: up to n bytes of the converted
// text into buf. Returns as read(2) does: 0 at the end, -1 with errno set
// after a failed read. Only one descriptor is ever read this way, from one
// thread.
long charset_read(int fd, char* buf, std::size_t n);

// A stream of the converted text of `in`, for the reads made line by line
// (charset_read underneath).
std::FILE* charset_stream(std::FILE* in);

// Says the messages about the lines up to `line` (counted from 1) that are
// waiting.
void charset_say(unsigned long line);

// After the last read: says the messages still waiting. True when some
// character was replaced by '?'.
bool charset_finish();

#endif  // TOLVARK_CHARSET_H
