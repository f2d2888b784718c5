// getopt_long.cpp - options in the GNU manner (see getopt.h).
//
// Operands met before an option are moved behind it as the scan goes, so
// that at the end argv holds every option first, as glibc leaves it.
#include <getopt.h>
#include <string.h>

extern "C" {

char* optarg;
int optind = 1;
int optopt;
int opterr = 1;

}  // extern "C"

namespace {

const char* next_char;  // within a group of short options; nullptr: none
int displaced;          // operands moved from before the current element

// Moves argv[to_end] to argv[from], the elements between one up.
void bring_forward(char* const argv[], int from, int to_end) {
  char** v = const_cast<char**>(argv);
  char* moved = v[to_end];
  for (int i = to_end; i > from; --i) v[i] = v[i - 1];
  v[from] = moved;
}

bool is_option(const char* arg) { return arg[0] == '-' && arg[1] != '\0'; }

// The argument an option takes from the element after it (past any
// operands moved behind the option); nullptr when there is none.
char* separate_argument(int argc, char* const argv[]) {
  const int at = optind + 1 + displaced;
  if (at >= argc) return nullptr;
  bring_forward(argv, optind + 1, at);
  ++optind;
  return argv[optind];
}

int long_option(int argc, char* const argv[], const char* optstring,
                const option* longopts, int* longindex) {
  const char* name = argv[optind] + 2;
  const char* eq = strchr(name, '=');
  const size_t len = eq != nullptr ? size_t(eq - name) : strlen(name);
  int found = -1;
  bool ambiguous = false;
  for (int i = 0; longopts != nullptr && longopts[i].name != nullptr; ++i) {
    if (strncmp(longopts[i].name, name, len) != 0) continue;
    if (strlen(longopts[i].name) == len) {  // an exact match wins
      found = i;
      ambiguous = false;
      break;
    }
    if (found >= 0) ambiguous = true;
    if (found < 0) found = i;
  }
  optopt = 0;
  if (found < 0 || ambiguous) {
    ++optind;
    return '?';
  }
  const option& o = longopts[found];
  optarg = nullptr;
  if (eq != nullptr) {
    if (o.has_arg == no_argument) {
      optopt = o.val;
      ++optind;
      return '?';
    }
    optarg = const_cast<char*>(eq + 1);
  } else if (o.has_arg == required_argument) {
    optarg = separate_argument(argc, argv);
    if (optarg == nullptr) {
      optopt = o.val;
      ++optind;
      return optstring[0] == ':' ? ':' : '?';
    }
  }
  ++optind;
  if (longindex != nullptr) *longindex = found;
  if (o.flag != nullptr) {
    *o.flag = o.val;
    return 0;
  }
  return o.val;
}

int short_option(int argc, char* const argv[], const char* optstring) {
  const char c = *next_char++;
  const char* entry = c == ':' ? nullptr : strchr(optstring, c);
  const bool last = *next_char == '\0';
  optopt = c;
  optarg = nullptr;
  if (entry == nullptr || c == '\0') {
    if (last) ++optind;
    return '?';
  }
  if (entry[1] != ':') {
    if (last) ++optind;
    return c;
  }
  // The rest of the element is the argument; an optional one goes no
  // further, a required one may be the next element.
  if (!last) {
    optarg = const_cast<char*>(next_char);
  } else if (entry[2] != ':') {
    optarg = separate_argument(argc, argv);
    if (optarg == nullptr) {
      ++optind;
      return optstring[0] == ':' ? ':' : '?';
    }
  }
  next_char = "";
  ++optind;
  return c;
}

}  // namespace

extern "C" int getopt_long(int argc, char* const argv[], const char* optstring,
                           const option* longopts, int* longindex) {
  if (next_char == nullptr || *next_char == '\0') {
    next_char = nullptr;
    int at = optind;
    while (at < argc && !is_option(argv[at])) ++at;
    if (at >= argc) return -1;
    bring_forward(argv, optind, at);
    displaced = at - optind;
    if (strcmp(argv[optind], "--") == 0) {
      ++optind;
      return -1;
    }
    if (argv[optind][1] == '-') {
      return long_option(argc, argv, optstring, longopts, longindex);
    }
    next_char = argv[optind] + 1;
  }
  return short_option(argc, argv, optstring);
}
