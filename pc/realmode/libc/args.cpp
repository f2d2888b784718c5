// args.cpp - main's arguments, from the command tail that DOS leaves in
// the program segment prefix: a length byte at 80h, the text from 81h.
// Words are separated by blanks and tabs; DOS has no quoting of its own.
// argv[0] is empty: DOS before 3.0 does not say the program's name.

int main(int argc, char** argv);

namespace {

constexpr unsigned kTail = 0x80;
constexpr unsigned kTailMost = 127;

// A copy: the tail is also where DOS puts the default transfer area.
char words[kTailMost + 1];
char empty[1];
char* args[kTailMost / 2 + 3];

}  // namespace

extern "C" int dos_main() {
  const auto* tail = reinterpret_cast<const volatile unsigned char*>(kTail);
  unsigned length = tail[0];
  if (length > kTailMost) length = kTailMost;
  int argc = 0;
  args[argc++] = empty;
  bool in_word = false;
  for (unsigned i = 0; i < length; ++i) {
    const char c = char(tail[1 + i]);
    if (c == '\r') break;
    if (c == ' ' || c == '\t') {
      in_word = false;  // words[i] stays NUL and ends the word before it
      continue;
    }
    words[i] = c;
    if (!in_word) args[argc++] = &words[i];
    in_word = true;
  }
  args[argc] = nullptr;
  return main(argc, args);
}
