// instep.h - a translation compared with its source, message by message.
//
// A program shows message N by its record number, so a translation is
// right only while each of its messages stands where its source's does.
// Each message is reduced to its shape (the line breaks, carriage returns
// and bells in order, the blanks at either end, its digits, its length),
// and the two files are aligned on the shapes: where the counts differ,
// the alignment finds the places where a message was deleted, emptied or
// added, so that what is said points at the line to mend.
#ifndef TOLVARK_INSTEP_H
#define TOLVARK_INSTEP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

// What the comparison looks at in one message.
struct MsgShape {
  uint32_t line = 0;    // its line in its file, from 1
  uint32_t marks = 0;   // its first 16 line breaks (\n), carriage returns
                        // (\r) and bells (\a), in order, 2 bits each
  uint32_t digits = 0;  // a hash of its digits in order; 0 when none
  uint8_t nmarks = 0;   // how many marks it has (at most 255 counted)
  uint8_t lead = 0;     // blanks at its start, at most 255 counted
  uint8_t trail = 0;    // blanks at its end
  uint8_t length = 0;   // its characters, at most 255 counted
};

// The messages of one file, as the compile reads them.
struct MsgFile {
  std::string name;                // as said in messages
  std::vector<MsgShape> shapes;    // one a record, in order
  std::vector<uint32_t> empty;     // the lines that are empty, in order
  bool with_texts = false;         // read the texts too:
  std::vector<std::string> texts;  // each record's, in full (msgtext)
  // Read as it stands, the file starts with this byte order mark of
  // UTF-16 ("FF FE"), and was not read; nullptr: it does not.
  const char* utf16 = nullptr;
};

// Reads `path` as the compile reads it, in the charset `from` (nullptr:
// the bytes as they are). False, with errno set, when it cannot be read.
// With `from`, the texts are in UTF-8. Without, a file that starts with
// the byte order mark of UTF-16 is not read: out.utf16 names the mark.
bool read_messages(const char* path, const char* from, MsgFile& out);

// All of the file `path` into out; false, with errno set, when it cannot
// be opened or read.
bool read_whole_file(const char* path, std::string& out);

// Texts converted from the charset `from` into UTF-8, bytes that are no
// character of it as '?': one conversion set up for as many texts as
// there are.
class ToUtf8 {
 public:
  explicit ToUtf8(const char* from);
  ~ToUtf8();
  ToUtf8(const ToUtf8&) = delete;
  ToUtf8& operator=(const ToUtf8&) = delete;

  // False when iconv knows no such charset.
  bool ok() const;
  void operator()(std::string& text) const;

 private:
  void* cd_;  // the iconv_t
};

// Runs `work` on a thread of its own, or here and now when no thread can
// be had; join the thread given back when it is joinable.
template <class Work>
std::thread thread_or_now(Work&& work) {
  try {
    return std::thread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    work();
    return std::thread();
  }
}

// What the comparison found.
struct StepReport {
  bool out_of_step = false;  // the message counts differ
  unsigned long warnings = 0;
};

// Compares a translation with its source and says each finding on
// `err` as TRANSLATION:LINE: ..., naming the source's line too.
StepReport compare_messages(const MsgFile& source, const MsgFile& translation,
                            std::FILE* err);

#endif  // TOLVARK_INSTEP_H
