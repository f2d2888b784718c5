// Issues random register images through gdosint to the emulated video
// BIOS, the emulated DOS and hooked vectors, and checks after every call
// that memory outside what the service owns is as it was:
//   INT 10h  text memory (colour and monochrome) and the video fields of
//            the BIOS data area;
//   INT 21h  nothing (create, write and close only read memory);
//   a hook   nothing; the gateway hands the hook the registers its image
//            names and builds the output image and the status from what
//            the hook returns;
//   a vector with no handler  nothing, and the registers come back as
//            they went.
// The tick count of the BIOS data area follows the clock and may change
// at any time.
//
// DOS names are never taken from the input: a create always names one of
// a few plain files in a scratch directory.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "pcemu.h"
#include "scratch.h"
#include "zul.h"

namespace {

using pcemu::linear;

struct Range {
  uint32_t from, to;  // linear addresses, to exclusive
};

constexpr Range kTicks{linear(pcemu::kBdaSeg, pc::bda::kTicks),
                       linear(pcemu::kBdaSeg, pc::bda::kMidnight) + 1};
// From the mode byte to the palette byte, and from the rows byte to the
// end of the EGA/VGA fields.
constexpr Range kBdaVideo{linear(pcemu::kBdaSeg, pc::bda::kMode),
                          linear(pcemu::kBdaSeg, pc::bda::kPalette) + 1};
constexpr Range kBdaVideoEga{linear(pcemu::kBdaSeg, pc::bda::kRowsLess1),
                             linear(pcemu::kBdaSeg, 0x8B)};
constexpr Range kMonoText{linear(pcemu::kMonoTextSeg, 0),
                          linear(pcemu::kMonoTextSeg, 0) + pcemu::kTextMemSize};
constexpr Range kColourText{
    linear(pcemu::kColourTextSeg, 0),
    linear(pcemu::kColourTextSeg, 0) + pcemu::kTextMemSize};

// DOS's own buffer for what its console calls write (echoes, characters,
// strings in pieces of 256 bytes), at the start of its kernel's area.
constexpr Range kDosConsoleBuffer{linear(0x0070, 0), linear(0x0070, 0) + 0x100};
// The DOS kernel's area and the program's memory, up to the video memory:
// where a DOS function may leave what it returns (a buffer read at DS:DX,
// a folder name, the DTA of a search).
constexpr Range kConventional{linear(0x0070, 0), linear(0xA000, 0)};
// Above the video memory, to the end of the megabyte: a buffer the
// program names there (DS:DX) is memory like any other to the emulated PC.
constexpr Range kUpper{linear(0xC000, 0), pcemu::kMemorySize};

std::vector<uint8_t> before(pcemu::kMemorySize);
[[noreturn]] void broken(const char* service, const char* what) {
  std::fprintf(stderr, "bios_dos_fuzz: %s: %s\n", service, what);
  std::abort();
}

// Memory as it is now, to compare with after the call. After a check
// only what the service may change is taken again (see below): copying
// the whole megabyte for every call would cost most of the run.
void snapshot() { std::memcpy(before.data(), pcemu::memory(), before.size()); }

// Every byte outside the allowed ranges (kept in address order) is as the
// snapshot has it.
void expect_unchanged_but(const char* service, std::vector<Range> allowed) {
  allowed.push_back(kTicks);
  std::sort(allowed.begin(), allowed.end(),
            [](Range a, Range b) { return a.from < b.from; });
  const uint8_t* now = pcemu::memory();
  uint32_t at = 0;
  auto check = [&](uint32_t from, uint32_t to) {
    if (from >= to ||
        std::memcmp(now + from, before.data() + from, to - from) == 0) {
      return;
    }
    for (uint32_t a = from; a < to; ++a) {
      if (now[a] != before[a]) {
        std::fprintf(stderr,
                     "bios_dos_fuzz: %s changed %05Xh from %02Xh to %02Xh\n",
                     service, a, before[a], now[a]);
        std::abort();
      }
    }
  };
  for (const Range& r : allowed) {
    check(at, r.from);
    if (r.to > at) at = r.to;
  }
  check(at, pcemu::kMemorySize);
  // The rest is as before: the snapshot is up to date for the next call.
  for (const Range& r : allowed) {
    std::memcpy(before.data() + r.from, now + r.from, r.to - r.from);
  }
}

intregs random_image(FuzzedDataProvider& in) {
  intregs r;
  uint16_t* f = &r.ds;
  for (int i = 0; i < 12; ++i) f[i] = in.ConsumeIntegral<uint16_t>();
  // A zero segment field (the program data segment) is the usual case.
  if (in.ConsumeBool()) r.ds = 0;
  if (in.ConsumeBool()) r.es = 0;
  return r;
}

uint16_t effective_ds(const intregs& r) {
  return r.ds != 0 ? r.ds : pc_dataseg();
}

void video(FuzzedDataProvider& in) {
  intregs r = random_image(in);
  // The functions the BIOS knows, mostly; now and then any other.
  static constexpr uint8_t kFunctions[] = {0x00, 0x02, 0x03, 0x05, 0x06, 0x07,
                                           0x08, 0x09, 0x0A, 0x0E, 0x0F};
  if (in.ConsumeIntegralInRange(0, 7) != 0) {
    r.ah =
        kFunctions[in.ConsumeIntegralInRange<size_t>(0, sizeof kFunctions - 1)];
  }
  gdosint(0x10, &r, &r);
  expect_unchanged_but("INT 10h",
                       {kBdaVideo, kBdaVideoEga, kMonoText, kColourText});
}

void dos(FuzzedDataProvider& in) {
  intregs r = random_image(in);
  static constexpr uint8_t kFunctions[] = {0x3C, 0x3E, 0x40};
  if (in.ConsumeIntegralInRange(0, 7) != 0) {
    r.ah =
        kFunctions[in.ConsumeIntegralInRange<size_t>(0, sizeof kFunctions - 1)];
  }
  // DOS's console input waits for a key, and a Ctrl-C or the end of the
  // keys ends the program as on DOS; function 4Ch ends it outright. Their
  // own tests have them; here they write the character in DL instead.
  static constexpr uint8_t kWaitOrEnd[] = {0x01, 0x06, 0x07, 0x08,
                                           0x0A, 0x0B, 0x0C, 0x4C};
  if (std::find(std::begin(kWaitOrEnd), std::end(kWaitOrEnd), uint8_t(r.ah)) !=
      std::end(kWaitOrEnd)) {
    r.ah = 0x02;
  }
  const uint8_t ah = uint8_t(r.ah);
  const uint16_t bx = uint16_t((r.bh & 0xFF) << 8 | (r.bl & 0xFF));
  // Standard error belongs to the fuzzer's report, and a read of standard
  // input would wait for it.
  if ((ah == 0x40 || ah == 0x3E) && bx == 2) r.bl = 1;
  if (ah == 0x3F && bx == 0) r.ah = 0x02;
  if (ah == 0x3C) {
    // The name is put where DS:DX points; the snapshot takes it in.
    static const char* const kNames[] = {"A", "B.TXT", "C", "", "NO\\SUCH"};
    const char* name =
        kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    const uint16_t ds = effective_ds(r);
    uint16_t off = uint16_t((r.dh & 0xFF) << 8 | (r.dl & 0xFF));
    for (size_t i = 0; i <= std::strlen(name); ++i) {
      pcemu::pokeb(linear(ds, off++), uint8_t(name[i]));
    }
    snapshot();
  }
  const bool known = std::find(std::begin(kFunctions), std::end(kFunctions),
                               uint8_t(r.ah)) != std::end(kFunctions);
  // 47h writes the current directory, up to 64 bytes, where DS:SI points,
  // as DOS does wherever that is.
  std::vector<Range> also = {kConventional, kUpper};
  if (uint8_t(r.ah) == 0x47) {
    const uint32_t at = linear(effective_ds(r), r.si);
    also.push_back({at, std::min<uint32_t>(at + 64, pcemu::kMemorySize)});
  }
  gdosint(0x21, &r, &r);
  // Functions 3Ch, 3Eh and 40h write no memory; any other may write the
  // program's, and where the caller asked, never else the vectors, the
  // BIOS data area or the video memory.
  if (known) {
    expect_unchanged_but("INT 21h", {kDosConsoleBuffer});
  } else {
    expect_unchanged_but("INT 21h", also);
  }
}

void hooked(FuzzedDataProvider& in) {
  const intregs image = random_image(in);
  int16_t intno = in.ConsumeIntegral<int16_t>();
  if (intno == 0) intno = 0x60;
  const uint8_t vector = uint8_t(intno);
  pcregs given{};
  pcregs answer{};
  answer.ax = in.ConsumeIntegral<uint16_t>();
  answer.bx = in.ConsumeIntegral<uint16_t>();
  answer.cx = in.ConsumeIntegral<uint16_t>();
  answer.dx = in.ConsumeIntegral<uint16_t>();
  answer.si = in.ConsumeIntegral<uint16_t>();
  answer.di = in.ConsumeIntegral<uint16_t>();
  answer.ds = in.ConsumeIntegral<uint16_t>();
  answer.es = in.ConsumeIntegral<uint16_t>();
  answer.carry = in.ConsumeBool();
  bool called = false;
  pcemu::hook(vector, [&](pcregs& r) {
    called = true;
    given = r;
    r = answer;
  });
  // The output may be the input record itself.
  const bool same = in.ConsumeBool();
  intregs both = image;
  intregs out;
  std::memset(&out, 0xA5, sizeof out);
  const int16_t status =
      same ? gdosint(intno, &both, &both) : gdosint(intno, &image, &out);
  if (same) out = both;
  expect_unchanged_but("a hooked vector", {});
  pcemu::unhook(vector);

  if (!called) broken("gdosint", "the hook was not called");
  const auto pair = [](uint16_t hi, uint16_t lo) {
    return uint16_t((hi & 0xFF) << 8 | (lo & 0xFF));
  };
  if (given.ax != pair(image.ah, image.al) ||
      given.bx != pair(image.bh, image.bl) ||
      given.cx != pair(image.ch, image.cl) ||
      given.dx != pair(image.dh, image.dl)) {
    broken("gdosint", "the hook got other byte registers than the image's");
  }
  if (given.si != image.si || given.di != image.di) {
    broken("gdosint", "the hook got other SI or DI than the image's");
  }
  if (given.ds != effective_ds(image)) broken("gdosint", "wrong DS");
  if (image.es != 0 && given.es != image.es) broken("gdosint", "wrong ES");
  if (given.carry != 0) broken("gdosint", "the carry was not clear");

  if (out.ds != pc_dataseg()) broken("gdosint", "output DS");
  if (out.es != answer.es || out.si != answer.si || out.di != answer.di) {
    broken("gdosint", "output ES, SI or DI");
  }
  const uint16_t bytes[8] = {out.ah, out.al, out.bh, out.bl,
                             out.ch, out.cl, out.dh, out.dl};
  const uint16_t want[8] = {
      uint16_t(answer.ax >> 8), uint16_t(answer.ax & 0xFF),
      uint16_t(answer.bx >> 8), uint16_t(answer.bx & 0xFF),
      uint16_t(answer.cx >> 8), uint16_t(answer.cx & 0xFF),
      uint16_t(answer.dx >> 8), uint16_t(answer.dx & 0xFF)};
  if (std::memcmp(bytes, want, sizeof want) != 0) {
    broken("gdosint", "output byte fields");
  }
  const int16_t want_status =
      answer.carry == 0 ? 0 : (answer.ax != 0 ? int16_t(answer.ax) : 99);
  if (status != want_status) broken("gdosint", "status");
}

// A vector with no handler hands the registers back as they came.
void unhandled(FuzzedDataProvider& in) {
  uint8_t n = in.ConsumeIntegral<uint8_t>();
  // The keyboard and the mouse have handlers too.
  if (n == 0x10 || n == 0x16 || n == 0x21 || n == 0x33) n = 0x61;
  pcregs r{};
  uint16_t* f = &r.ax;
  for (int i = 0; i < 8; ++i) f[i] = in.ConsumeIntegral<uint16_t>();
  r.carry = in.ConsumeBool();
  const pcregs was = r;
  pc_int(n, &r);
  expect_unchanged_but("a vector with no handler", {});
  if (std::memcmp(&r, &was, sizeof r) != 0) {
    broken("a vector with no handler", "changed the registers");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Files the emulated DOS creates land in a scratch directory, and DOS
  // handle 1, standard output, writes into /dev/null.
  fuzz_support::enter_scratch("bios-dos-fuzz", {"A", "B.TXT", "C"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  pcemu::reset();
  pcemu::set_console(-1);
  pcemu::set_keyboard(-1);  // never the terminal the fuzzer runs in
  // Start from any text mode, row count and page.
  static constexpr uint8_t kModes[] = {0, 1, 2, 3, 7};
  // (A mode set fills all text memory: mode 3 is there after reset.)
  const uint8_t mode = kModes[in.ConsumeIntegralInRange<size_t>(0, 4)];
  if (mode != 3) pcemu::set_mode(mode);
  pcemu::set_rows(in.PickValueInArray({25, 43, 50}));
  pcemu::select_page(in.ConsumeIntegralInRange<uint8_t>(0, 7));
  // Some bytes of the program data segment for DOS to write out.
  const std::vector<uint8_t> bytes =
      in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 64));
  const uint16_t at = in.ConsumeIntegral<uint16_t>();
  for (size_t i = 0; i < bytes.size(); ++i) {
    pcemu::pokeb(linear(pc_dataseg(), uint16_t(at + i)), bytes[i]);
  }
  snapshot();
  for (int calls = 0; calls < 32 && in.remaining_bytes() > 0; ++calls) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
      case 0:
        video(in);
        break;
      case 1:
        dos(in);
        break;
      case 2:
        hooked(in);
        break;
      default:
        unhandled(in);
        break;
    }
  }
  return 0;  // the next input's reset closes what DOS left open
}
