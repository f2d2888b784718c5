// source.cpp - the comparison with the source, on a POSIX host: the two
// files are read and compared on threads of their own while the run goes
// on, and what is found is kept to be said when the run asks for it.
#include "source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "charset.h"
#include "instep.h"

namespace {

struct Comparison {
  std::thread worker;
  SourceCheck result = SourceCheck::kInStep;
  char* said = nullptr;  // what it found, to go to standard error
  std::size_t said_size = 0;
};

Comparison comparison;

SourceCheck compare(const char* source, const char* input, bool named,
                    const char* from, std::FILE* out) {
  MsgFile src, tr;
  src.name = source;
  tr.name = input;
  bool src_ok = false;
  int src_error = 0;
  const auto read_source = [&] {
    src_ok = read_messages(source, from, src);
    src_error = errno;
  };
  std::thread reader = thread_or_now(read_source);
  const bool tr_ok = read_messages(input, from, tr);
  const int tr_error = errno;
  if (reader.joinable()) reader.join();
  if (!src_ok) {
    std::fprintf(out, "tolvark: cannot read %s: %s\n", source,
                 std::strerror(src_error));
    return SourceCheck::kUnreadable;
  }
  if (!tr_ok && (named || tr_error != ENOENT)) {
    std::fprintf(out, "tolvark: cannot read %s: %s\n", input,
                 std::strerror(tr_error));
    return SourceCheck::kUnreadable;
  }
  for (const MsgFile* f : {&src, &tr}) {
    if (f->utf16 != nullptr) {
      say_utf16(out, "tolvark", f->name.c_str(), f->utf16);
      return SourceCheck::kUnreadable;
    }
  }
  const StepReport report = compare_messages(src, tr, out);
  if (report.out_of_step) return SourceCheck::kOutOfStep;
  return report.warnings != 0 ? SourceCheck::kWarned : SourceCheck::kInStep;
}

}  // namespace

bool source_start(const char* source, const char* input, bool named,
                  const char* from) {
  const auto work = [=] {
    std::FILE* out = open_memstream(&comparison.said, &comparison.said_size);
    std::FILE* const to = out != nullptr ? out : stderr;
    try {
      comparison.result = compare(source, input, named, from, to);
    } catch (const std::bad_alloc&) {
      // A limit on memory fails the comparison, never the process.
      std::fprintf(to, "tolvark: cannot compare %s with %s: out of memory\n",
                   input, source);
      comparison.result = SourceCheck::kUnreadable;
    }
    if (out != nullptr) std::fclose(out);
  };
  comparison.worker = thread_or_now(work);
  return true;
}

SourceCheck source_finish() {
  if (comparison.worker.joinable()) comparison.worker.join();
  if (comparison.said != nullptr) {
    // One write: standard error has no buffer of its own.
    std::fwrite(comparison.said, 1, comparison.said_size, stderr);
    std::free(comparison.said);
    comparison.said = nullptr;
  }
  return comparison.result;
}
