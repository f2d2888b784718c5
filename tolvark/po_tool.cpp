// tolvark-po - a message file as a PO file, for translators' tools.
//
// Writes a PO template of SOURCE, one entry a message in record order,
// or with --translation a PO whose entries carry an existing line-aligned
// translation. Entries are keyed by the source's text, as gettext keys
// them, so that msgmerge carries translations across a changed source;
// a text that stands twice gets a context to tell the two apart.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <new>
#include <string>

#include "charset.h"
#include "cli.h"
#include "instep.h"
#include "po.h"
#include "pomsg.h"

#ifndef TOLVARK_VERSION
#define TOLVARK_VERSION "1.0"
#endif

namespace {

constexpr int kExitIo = 101;      // an input could not be read
constexpr int kExitOutput = 103;  // the output could not be written
constexpr int kExitUsage = 105;
constexpr int kExitStep = 108;  // the translation is out of step

const char kHelp[] =
    "Usage: tolvark-po [OPTION]... SOURCE\n"
    "Writes the message file SOURCE as a PO template: one entry a message,\n"
    "in record order, each with '#: SOURCE:LINE' and keyed by its text,\n"
    "so that PO editors, msgmerge and translation platforms can work on\n"
    "it. Blanks are written as blanks, line breaks (\\n) as \\r\\n, carriage\n"
    "returns as \\r and bells as \\a. tolvark compiles the PO back.\n"
    "\n"
    "  -o, --output=FILE          write the PO to FILE instead of standard\n"
    "                             output\n"
    "      --translation=FILE     FILE is a line-aligned translation of\n"
    "                             SOURCE: write a PO with its messages as\n"
    "                             the translations; refused when the two\n"
    "                             are out of step (see tolvark --source)\n"
    "  -f, --from-code=NAME       SOURCE and FILE are in the charset NAME\n"
    "                             (UTF-8 when not given); the PO is UTF-8\n"
    "      --language=LL          the translation's language, for the PO's\n"
    "                             header (de, pt_BR, ...)\n"
    "      --package=NAME         the name in the header's Project-Id-Version\n"
    "                             (SOURCE's name without its suffix)\n"
    "      --help                 print this text and end\n"
    "      --version              print the version and end\n"
    "\n"
    "Exit status: 0 done; 101 an input could not be read, or a message is\n"
    "not text in its charset; 103 the output could not be written; 105 a\n"
    "usage error; 108 the translation is out of step with SOURCE.\n"
    "See tolvark-po(1) and tolvark(1).\n";

const char kVersion[] =
    "tolvark-po (Zenthra Language File Compiler) " TOLVARK_VERSION
    "\n"
    "Copyright (C) 2026 The Zenthra developers. All rights reserved.\n";

enum : int {
  kHelpOption = 256,
  kVersionOption,
  kTranslationOption,
  kLanguageOption,
  kPackageOption
};

const option kLong[] = {
    {"output", required_argument, nullptr, 'o'},
    {"from-code", required_argument, nullptr, 'f'},
    {"translation", required_argument, nullptr, kTranslationOption},
    {"language", required_argument, nullptr, kLanguageOption},
    {"package", required_argument, nullptr, kPackageOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

struct Options {
  const char* source = nullptr;
  const char* translation = nullptr;
  const char* output = nullptr;  // nullptr: standard output
  const char* from = nullptr;
  const char* language = "";
  const char* package = nullptr;  // nullptr: SOURCE's name
};

int usage(int argc, char** argv, Options& opt) {
  opterr = 0;
  for (int found;
       (found = getopt_long(argc, argv, ":o:f:", kLong, nullptr)) >= 0;) {
    switch (found) {
      case 'o':
        opt.output = optarg;
        break;
      case 'f':
        opt.from = optarg;
        break;
      case kTranslationOption:
        opt.translation = optarg;
        break;
      case kLanguageOption:
        opt.language = optarg;
        break;
      case kPackageOption:
        opt.package = optarg;
        break;
      case kHelpOption:
        return cli_print("tolvark-po", kHelp) ? 0 : kExitOutput;
      case kVersionOption:
        return cli_print("tolvark-po", kVersion) ? 0 : kExitOutput;
      default:
        cli_refuse("tolvark-po", found, argv, "of");
        return kExitUsage;
    }
  }
  if (optind == argc) {
    std::fputs(
        "tolvark-po: no SOURCE given\n"
        "Try 'tolvark-po --help' for more information.\n",
        stderr);
    return kExitUsage;
  }
  opt.source = argv[optind];
  if (optind + 1 < argc) {
    cli_misuse("tolvark-po", "extra operand", argv[optind + 1]);
    return kExitUsage;
  }
  return -1;
}

// "2027-01-03 05:30+0000", from SOURCE_DATE_EPOCH when it is set, so that
// a build can make the same template twice.
std::string po_date() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    now = std::time_t(std::strtoll(epoch, nullptr, 10));
  }
  std::tm tm{};
  gmtime_r(&now, &tm);
  char s[32];
  std::strftime(s, sizeof s, "%Y-%m-%d %H:%M+0000", &tm);
  return s;
}

// "cmds" for "po/en/cmds.txt".
std::string package_of(const Options& opt) {
  if (opt.package != nullptr) return opt.package;
  std::string name = opt.source;
  if (const auto slash = name.rfind('/'); slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    name.erase(dot);
  }
  return name;
}

// The header: a template's with the placeholders that msginit fills in,
// a translation's with what is known of it.
PoEntry header(const Options& opt) {
  const std::string date = po_date();
  const bool po = opt.translation != nullptr;
  PoEntry h;
  h.comments = {
      std::string("Messages of ") + opt.source +
          ", one entry a record, in record order.",
      "Compile with: tolvark --source=" + std::string(opt.source) + " THIS.po"};
  h.fuzzy = !po;
  h.strs = {"Project-Id-Version: " + package_of(opt) +
            "\n"
            "Report-Msgid-Bugs-To: \n"
            "POT-Creation-Date: " +
            date +
            "\nPO-Revision-Date: " + (po ? date : "YEAR-MO-DA HO:MI+ZONE") +
            "\nLast-Translator: " + (po ? "" : "FULL NAME <EMAIL@ADDRESS>") +
            "\nLanguage-Team: " + (po ? "" : "LANGUAGE <LL@li.org>") +
            "\nLanguage: " + opt.language +
            "\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=UTF-8\n"
            "Content-Transfer-Encoding: 8bit\n"
            "X-Generator: tolvark-po " TOLVARK_VERSION "\n"};
  return h;
}

// Reads a message file; false, having said why.
bool read(const char* path, const Options& opt, MsgFile& file) {
  file.name = path;
  file.with_texts = true;
  if (!read_messages(path, opt.from, file)) {
    std::fprintf(stderr, "tolvark-po: cannot read %s: %s\n", path,
                 std::strerror(errno));
    return false;
  }
  if (file.utf16 != nullptr) {
    say_utf16(stderr, "tolvark-po", path, file.utf16);
    return false;
  }
  for (std::size_t i = 0; i < file.texts.size(); ++i) {
    // gettext keeps a context apart from its msgid by this byte, and no
    // PO file can hold it.
    if (file.texts[i].find('\x04') != std::string::npos) {
      std::fprintf(stderr,
                   "tolvark-po: %s:%u: the message holds the byte 04h, which "
                   "no PO file can hold\n",
                   path, unsigned{file.shapes[i].line});
      return false;
    }
    if (!valid_utf8(file.texts[i])) {
      std::fprintf(stderr,
                   "tolvark-po: %s:%u: the message is not UTF-8 text: name "
                   "its charset with -f\n",
                   path, unsigned{file.shapes[i].line});
      return false;
    }
  }
  return true;
}

// Writes `text` to the file, through a file beside it that takes its name
// once whole, so that a failed write leaves an earlier file as it was.
bool write_out(const char* path, const std::string& text) {
  if (path == nullptr) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0) {
      return true;
    }
    cli_write_failed("tolvark-po", errno);
    return false;
  }
  const std::string part = std::string(path) + ".part";
  std::FILE* f = std::fopen(part.c_str(), "wb");
  bool ok = f != nullptr &&
            std::fwrite(text.data(), 1, text.size(), f) == text.size();
  int error = errno;
  if (f != nullptr && std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(part.c_str(), path) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    std::remove(part.c_str());
    std::fprintf(stderr, "tolvark-po: cannot write %s: %s\n", path,
                 std::strerror(error));
  }
  return ok;
}

int run(int argc, char** argv) {
  Options opt;
  if (const int status = usage(argc, argv, opt); status >= 0) return status;
  MsgFile source, translation;
  if (!read(opt.source, opt, source)) return kExitIo;
  if (opt.translation != nullptr) {
    if (!read(opt.translation, opt, translation)) return kExitIo;
    // What is said goes to standard error, with tolvark's words.
    if (compare_messages(source, translation, stderr).out_of_step) {
      return kExitStep;
    }
  }
  std::string out;
  po_write_entry(out, header(opt), "UTF-8");
  std::map<std::string, unsigned> seen;  // how often each text stood so far
  for (std::size_t i = 0; i < source.texts.size(); ++i) {
    PoEntry e;
    e.id = source.texts[i];
    po_key(e, ++seen[e.id]);
    e.references = {std::string(opt.source) + ":" +
                    std::to_string(source.shapes[i].line)};
    e.flags = {"no-c-format"};
    e.strs = {opt.translation != nullptr ? translation.texts[i] : ""};
    out += '\n';
    po_write_entry(out, e, "UTF-8");
  }
  return write_out(opt.output, out) ? 0 : kExitOutput;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("tolvark-po: out of memory\n", stderr);
    return kExitIo;
  }
}
