// viewer_cases.h - the message viewer driven by keys, the cases that both
// machines run: VIEW.COM in DOSBox and tolvark-view under tmux.
//
// A case gives the keys (as INT 16h function 00h returns them) and what
// the screen must show when the viewer reads key i (screen 0 is the first
// page; the screen after the last key is read with the Esc that ends
// every run).
#ifndef ZUL_TESTS_VIEWER_CASES_H
#define ZUL_TESTS_VIEWER_CASES_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/record.h"

namespace viewer_cases {

// Keys: scan code high, character low.
inline constexpr uint16_t kDown = 0x5000, kUp = 0x4800, kPgDn = 0x5100,
                          kPgUp = 0x4900, kHome = 0x4700, kEnd = 0x4F00,
                          kF1 = 0x3B00, kF3 = 0x3D00, kF10 = 0x4400,
                          kEsc = 0x011B, kEnter = 0x1C0D, kBackspace = 0x0E08,
                          kCtrlPgDn = 0x7600, kCtrlPgUp = 0x8400;
// A character key: the scan codes of the US layout for those the cases
// type.
inline uint16_t ch(char c) {
  static const char* const kRows[] = {"1234567890", "qwertyuiop", "asdfghjkl",
                                      "zxcvbnm"};
  static const uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2C};
  const char lower = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i] != 0; ++i)
      if (kRows[r][i] == lower) return uint16_t((kFirst[r] + i) << 8 | c);
  if (c == '/') return 0x352F;
  if (c == ' ') return 0x3920;
  return uint16_t(c);
}

// The records of the file most cases view.
inline std::vector<std::string> messages() {
  std::vector<std::string> m = {
      "Welcome to Zenthra!",
      "Line one\r\nLine two",
      "\aDisk not ready",
      "Caf\x82 \x01 \xB0\xDB",  // code page 437: e acute, a face, shades
      "a\tb\bX",                // tab to column 8, back one, over it
      std::string(200, 'x'),    // wraps twice on 80 columns
      std::string(20, '\n'),    // and "end": 21 rows, past the window
      "File saved",
  };
  m[6].append("end");
  for (int i = 8; i < 30; ++i) {
    m.emplace_back("Message ");
    m.back().append(std::to_string(i));
  }
  return m;
}

inline std::string file_of(const std::vector<std::string>& texts) {
  std::string f;
  for (const std::string& t : texts) f += testing_support::record(t);
  return f;
}

// What screen `screen` must show on `row`: the row's text with trailing
// blanks dropped (code page 437 bytes), and when attr >= 0 the attribute
// of its first cell.
struct Expect {
  int screen;
  int row;
  std::string text;
  int attr = -1;
};

enum class File {
  kMessages,
  kMissing,
  kBadSize,
  kEmpty,
  kBadRecord,
  kLarge,  // 70000 records: offsets and numbers past 16 bits
};
inline constexpr int kLargeRecords = 70000;

struct Case {
  const char* name;
  std::vector<uint16_t> keys;
  std::vector<Expect> expect;
  File file = File::kMessages;
  std::vector<std::string> args = {};  // after the program's name
  int status = 0;
  // The number of screens, when the case ends before the keys do.
  int screens = -1;
  // Clicks of the left button on these cells (row, column), once the
  // keys are read.
  std::vector<std::pair<int, int>> clicks = {};
};

inline constexpr int kTitleRow = 0, kInfoRow = 8, kWindowRow = 9,
                     kFooterRow = 24;
inline constexpr int kChosen = 0x70, kListed = 0x07, kInfo = 0x30, kWarn = 0x4F;
inline const char kFooter[] =
    " F1 Help  \x18\x19 PgUp PgDn Home End  G Go to  / Find  F3 Next  Esc "
    "Quit";

inline std::string info(int k, int len, int rows,
                        const std::string& more = "") {
  return " Record " + std::to_string(k) + " of 30   len " +
         std::to_string(len) + "   " + std::to_string(rows) +
         (rows == 1 ? " row" : " rows") + more;
}

inline const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"ShowsTheFirstRecordAtStart",
       {},
       {{0, kTitleRow, " TOLVARK message viewer   cmds.dat   30 records", 0x1F},
        {0, 1, "     0   20  Welcome to Zenthra!", kChosen},
        {0, 2, "     1   19  Line one\r\nLine two", kListed},
        {0, 7, "     6   24  " + std::string(20, '\n') + "end", kListed},
        {0, kInfoRow, info(0, 20, 1), kInfo},
        {0, kWindowRow, "Welcome to Zenthra!", 0x07},
        {0, kWindowRow + 1, ""},
        {0, kFooterRow, kFooter, 0x70}}},
      {"MovesWithTheArrowsPagesHomeAndEnd",
       {kDown, kDown, kUp, kPgDn, kEnd, kHome, kPgUp, kUp},
       {{1, kInfoRow, info(1, 19, 2)},
        {2, kInfoRow, info(2, 16, 1, "   1 BEL")},
        {3, kInfoRow, info(1, 19, 2)},
        {3, 2, "     1   19  Line one\r\nLine two", kChosen},
        {4, kInfoRow, info(8, 10, 1)},
        {4, 1, "     2   16  \aDisk not ready", kListed},
        {4, 7, "     8   10  Message 8", kChosen},
        {5, kInfoRow, info(29, 11, 1)},
        {5, 7, "    29   11  Message 29", kChosen},
        {6, kInfoRow, info(0, 20, 1)},
        {6, 1, "     0   20  Welcome to Zenthra!", kChosen},
        {7, kInfoRow, info(0, 20, 1)},
        {8, kInfoRow, info(0, 20, 1)}}},
      {"PrintsTheMessageAsDosPrintsIt",
       {kDown, kDown, kDown, kDown, kDown},
       {{1, kWindowRow, "Line one"},
        {1, kWindowRow + 1, "Line two"},
        {1, kWindowRow + 2, ""},
        // BEL shows nothing; the cursor stays.
        {2, kWindowRow, "Disk not ready"},
        {3, kWindowRow, "Caf\x82 \x01 \xB0\xDB"},
        {4, kWindowRow, "a       X"},
        {4, kInfoRow, info(4, 6, 1)},
        {5, kWindowRow, std::string(80, 'x')},
        {5, kWindowRow + 1, std::string(80, 'x')},
        {5, kWindowRow + 2, std::string(40, 'x')},
        {5, kWindowRow + 3, ""},
        {5, kInfoRow, info(5, 201, 3)}}},
      {"ScrollsAMessageTallerThanTheWindow",
       {ch('6'), kEnter, kCtrlPgDn, kCtrlPgDn, kCtrlPgUp},
       {{2, kInfoRow, info(6, 24, 21, "   showing 1-15")},
        {2, kWindowRow + 14, std::string(67, ' ') + " more \x19 ^PgDn"},
        {3, kInfoRow, info(6, 24, 21, "   showing 16-21")},
        {3, kWindowRow + 4, ""},
        {3, kWindowRow + 5, "end"},
        {4, kInfoRow, info(6, 24, 21, "   showing 16-21")},
        {5, kInfoRow, info(6, 24, 21, "   showing 1-15")}}},
      {"GoesToARecordByItsNumber",
       {ch('g'), ch('1'), ch('2'), kEnter, ch('9'), ch('9'), kEnter, ch('2'),
        ch('x'), ch('5'), kBackspace, ch('5'), kEnter},
       {{1, kFooterRow, " Go to record:", 0x70},
        {3, kFooterRow, " Go to record: 12"},
        {4, kInfoRow, info(12, 11, 1)},
        {7, kFooterRow, " No record of that number"},
        {7, kInfoRow, info(12, 11, 1)},
        {9, kFooterRow, " Go to record: 2"},
        {10, kFooterRow, " Go to record: 25"},
        {11, kFooterRow, " Go to record: 2"},
        {13, kInfoRow, info(25, 11, 1)},
        {13, kFooterRow, kFooter}}},
      {"FindsATextInAnyCase",
       {ch('/'), ch('S'), ch('a'), ch('v'), ch('e'), kEnter, ch('n'), ch('/'),
        ch('q'), ch('q'), kEnter, ch('/'), ch('w'), ch('e'), kEnter},
       {{5, kFooterRow, " Find: Save"},
        {6, kInfoRow, info(7, 11, 1)},
        {7, kFooterRow, " Only this record holds it"},
        {11, kFooterRow, " Not found"},
        {11, kInfoRow, info(7, 11, 1)},
        {15, kInfoRow, info(0, 20, 1)},
        {15, kFooterRow, " Found on from the first record"}}},
      {"ShowsItsKeysOnF1",
       {kF1, ch('q')},
       {{1, 2,
         "     1   19  \xC9\xCD Keys " + std::string(45, '\xCD') + "\xBB"},
        {1, 4,
         "     3   10  \xBA  Up, Down        the record before, after"
         "          \xBA"},
        {2, 2, "     1   19  Line one\r\nLine two"}}},
      // The click on the window's row chooses nothing.
      {"ChoosesTheRecordClicked",
       {kDown},
       {{0, kInfoRow, info(0, 20, 1)},
        {1, kInfoRow, info(4, 6, 1)},
        {1, 5, "     4    6  a\tb\bX", kChosen},
        {1, 2, "     1   19  Line one\r\nLine two", kListed}},
       File::kMessages,
       {},
       0,
       -1,
       {{5, 20}, {12, 5}}},
      {"ReachesRecordsPast65535",
       {kEnd, ch('6'), ch('5'), ch('5'), ch('3'), ch('6'), kEnter, kUp},
       {{1, kInfoRow, " Record 69999 of 70000   len 13   1 row"},
        {1, 7, " 69999   13  Record 69999", kChosen},
        {7, kInfoRow, " Record 65536 of 70000   len 13   1 row"},
        {7, kWindowRow, "Record 65536"},
        {8, kInfoRow, " Record 65535 of 70000   len 13   1 row"},
        {8, 1, " 65535   13  Record 65535", kChosen}},
       File::kLarge,
       {"LARGE.DAT"}},
      {"QuitsOnF10", {kF10, kDown}, {}, File::kMessages, {}, 0, 1},
      {"QuitsOnEscape", {kEsc, kDown}, {}, File::kMessages, {}, 0, 1},
      {"ShowsAnEmptyFile",
       {kDown, kEnd},
       {{0, kTitleRow, " TOLVARK message viewer   EMPTY.DAT   0 records"},
        {0, 1, " (no records)"},
        {2, kInfoRow, " EMPTY.DAT holds no records", kInfo}},
       File::kEmpty,
       {"EMPTY.DAT"}},
      {"SaysWhatIsWrongWithARecord",
       {kDown},
       {{0, kInfoRow,
         " Record 0 of 2   len 19   1 row   len is not its text's length "
         "plus 1",
         kWarn},
        {0, 1, "     0   19  Welcome to Zenthra!", kChosen},
        {0, 2, "     1   -2  Line one\r\nLine two", kListed},
        {1, kInfoRow,
         " Record 1 of 2   len -2   2 rows   len is not its text's length "
         "plus 1",
         kWarn}},
       File::kBadRecord,
       {"BAD.DAT"}},
  };
  return c;
}

// The runs that end before the viewer shows anything: what they say on
// the console, and their status.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  File file;
  int status;
  std::string said;  // the first line, after the program's name and ": "
};

inline const std::vector<Refusal>& refusals() {
  static const std::vector<Refusal> r = {
      {"MissingFile",
       {"NONE.DAT"},
       File::kMissing,
       2,
       "cannot open NONE.DAT: file not found"},
      {"FileOfPartRecords",
       {"ODD.DAT"},
       File::kBadSize,
       3,
       "ODD.DAT is not a message file: its 259 bytes are not whole records "
       "of 258"},
      {"UnknownOption", {"-x"}, File::kMessages, 1, "unknown option -x"},
      {"TwoFiles",
       {"A.DAT", "B.DAT"},
       File::kMessages,
       1,
       "one file at a time"},
  };
  return r;
}

// The bytes of a case's file.
inline std::string file_bytes(File f) {
  switch (f) {
    case File::kMessages:
      return file_of(messages());
    case File::kBadSize:
      return file_of(messages()).substr(0, 258) + "x";
    case File::kBadRecord: {
      std::string r = file_of(messages()).substr(0, 2 * 258);
      r[0] = 19;            // the text is 19 bytes: the field should say 20
      r[258] = char(0xFE);  // and -2, where it should say 19
      r[259] = char(0xFF);
      return r;
    }
    case File::kLarge: {
      std::vector<std::string> texts;
      for (int k = 0; k < kLargeRecords; ++k)
        texts.push_back("Record " + std::to_string(k));
      return file_of(texts);
    }
    case File::kEmpty:
    case File::kMissing:
      return "";
  }
  return "";
}

}  // namespace viewer_cases

#endif  // ZUL_TESTS_VIEWER_CASES_H
