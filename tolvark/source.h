// source.h - a translation compared with the source it translates
// (tolvark --source).
#ifndef TOLVARK_SOURCE_H
#define TOLVARK_SOURCE_H

enum class SourceCheck {
  kInStep,      // nothing to say
  kWarned,      // in step, with something said about some messages
  kOutOfStep,   // the message counts differ: said where
  kUnreadable,  // a file could not be read: said why
  kRefused,     // there is no such comparison here: said why
};

// Starts reading `source` and the translation `input` as the compile
// reads them, both in the charset `from` (nullptr: as they are), where
// there are threads on threads of their own, while the run goes on. The
// translation cmds.txt that is not there when no input was named (`named`
// false) has no messages. False, having said why, when there is no such
// comparison here.
bool source_start(const char* source, const char* input, bool named,
                  const char* from);

// Waits for the comparison that source_start began and says on standard
// error what it found.
SourceCheck source_finish();

#endif  // TOLVARK_SOURCE_H
