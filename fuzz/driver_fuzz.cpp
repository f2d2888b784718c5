// Runs the whole tool, in-process, on arbitrary bytes as cmds.txt and
// checks cmds.dat against the record's invariants: one record for every
// read that is not an empty line, each 258 bytes, len the text length
// plus 1 in 2..256, zero fill, an underscore only after a backslash, a
// line feed only after a carriage return, and a first byte that follows
// from the read's first byte. The run's status is 0, or 102 when a
// message was cut.
//
// tolvark.cpp is built into this program with its main renamed. The
// emulated PC stays on from run to run (powering it on costs more than a
// run); each run clears the screen and closes what it opened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pcemu.h"
#include "scratch.h"

int tolvark_main(int argc, char** argv);

namespace {

constexpr size_t kRecord = 258;
constexpr size_t kReadLimit = 399;  // characters one read takes at most

[[noreturn]] void broken(const char* what, size_t record) {
  std::fprintf(stderr, "driver_fuzz: record %zu: %s\n", record, what);
  std::abort();
}

// The reads the tool takes of the input: up to and with a line feed, at
// most kReadLimit bytes each.
std::vector<std::string> reads_of(const uint8_t* data, size_t size) {
  std::vector<std::string> reads;
  size_t at = 0;
  while (at < size) {
    size_t n = 0;
    while (at + n < size && n < kReadLimit) {
      if (data[at + n++] == '\n') break;
    }
    reads.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  return reads;
}

bool empty_line(const std::string& read) {
  const char c = read[0];
  return c == '\r' || c == '\n' || c == '\0';
}

// The first text byte that the read's first byte gives, or -1 where an
// escape decides it.
int first_byte(const std::string& read) {
  const uint8_t c = uint8_t(read[0]);
  if (c == '\\') return -1;
  return c == '_' ? ' ' : c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The tool works in its current directory: give it a scratch one. The
  // banner and progress lines are of no interest here.
  fuzz_support::enter_scratch("driver-fuzz", {"cmds.txt", "cmds.dat"});
  pcemu::set_console(-1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return -1;  // a few reads are enough
  std::FILE* txt = std::fopen("cmds.txt", "wb");
  if (txt == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, txt);
  if (std::fclose(txt) != 0) std::abort();

  char name[] = "tolvark";
  char* argv[] = {name, nullptr};
  const int status = tolvark_main(1, argv);
  std::fflush(stdout);

  std::string dat;
  std::FILE* in = std::fopen("cmds.dat", "rb");
  if (in == nullptr) broken("cmds.dat is missing", 0);
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
    dat.append(buf, n);
  std::fclose(in);

  // UTF-16 text (its byte order mark first) is refused: no record.
  const bool utf16 = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) ||
                                   (data[0] == 0xFE && data[1] == 0xFF));
  if (utf16) {
    if (status != 101) {
      std::fprintf(stderr, "driver_fuzz: UTF-16 input, status %d\n", status);
      std::abort();
    }
    if (!dat.empty()) broken("records of a UTF-16 input", 0);
    return 0;
  }
  if (status != 0 && status != 102) {
    std::fprintf(stderr, "driver_fuzz: status %d\n", status);
    std::abort();
  }
  if (dat.size() % kRecord != 0) broken("cmds.dat is not whole records", 0);

  std::vector<std::string> messages;
  for (const std::string& r : reads_of(data, size)) {
    if (!empty_line(r)) messages.push_back(r);
  }
  if (dat.size() / kRecord != messages.size()) {
    std::fprintf(stderr, "driver_fuzz: %zu records for %zu messages\n",
                 dat.size() / kRecord, messages.size());
    std::abort();
  }
  for (size_t k = 0; k < messages.size(); ++k) {
    const auto* rec =
        reinterpret_cast<const uint8_t*>(dat.data() + k * kRecord);
    const size_t len = size_t(rec[0] | rec[1] << 8);
    const uint8_t* text = rec + 2;
    size_t n = 0;
    while (n < kRecord - 2 && text[n] != 0) ++n;
    if (n < 1 || n > 255) broken("text length outside 1..255", k);
    if (len != n + 1) broken("len is not the text length plus 1", k);
    for (size_t i = n; i < kRecord - 2; ++i) {
      if (text[i] != 0) broken("a byte after the text is not zero", k);
    }
    for (size_t i = 0; i < n; ++i) {
      if (text[i] == '_' && (i == 0 || text[i - 1] != '\\')) {
        broken("an underscore not after a backslash", k);
      }
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
        broken("a line feed not after a carriage return", k);
      }
    }
    // Every carriage return of the text comes from an escape.
    size_t crs = 0, escapes = 0;
    for (size_t i = 0; i < n; ++i) crs += text[i] == '\r';
    for (const char c : messages[k]) escapes += c == '\\';
    if (crs > escapes) broken("a carriage return not from an escape", k);
    const int first = first_byte(messages[k]);
    if (first >= 0 && text[0] != first) broken("the text starts wrong", k);
  }
  return 0;
}
