// The emulated DOS's services for reading and keeping files: open, read,
// the file pointer, find first and next, folders, attributes, dates and
// the clock, as a program calls them through INT 21h, against host files
// in a scratch directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "pcemu.h"
#include "pcfacts.h"
#include "support/emulated_pc.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace pc::doserr;
using testing_support::ScopedCwd;
using testing_support::TempDir;

// These offsets share one 64 KiB segment, kDataSeg. Names get 256 bytes before the next area
// begins, and the searches below keep their DTAs at 0x0080, 0x0500 and 0x0700, clear of both names
// and buffer.
constexpr uint16_t kName = 0x0200;    // DS:DX names
constexpr uint16_t kName2 = 0x0300;   // ES:DI, the new name of 56h
// The buffer has room for 0xC000 bytes up to the end of the segment. The largest read, 40000
// bytes, ends at 0xDC40, and a full 0x8000 piece of a write ends at 0xC000.
constexpr uint16_t kBuffer = 0x4000;  // DS:DX buffers

// Bytes that say where they stand: byte i is i * 7 + i / 251.
std::string pattern(size_t n, size_t from = 0) {
  // i * 7 alone would repeat every 256 bytes; the added i / 251 breaks that. Byte 0 is 0 while
  // byte 256 is 1792 + 1, which is 1 as a byte, so a read that is off by 256 shows. With `from`,
  // the result equals that part of a longer pattern.
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((from + i) * 7 + (from + i) / 251);
  return s;
}

// Equal bytes, or where they first differ.
testing::AssertionResult Same(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto& f = testing::AssertionFailure()
            << got.size() << " bytes against " << want.size() << " wanted";
  if (i < got.size() && i < want.size()) {
    f << "; byte " << i << " is " << int(uint8_t(got[i])) << ", not "
      << int(uint8_t(want[i]));
  }
  return f;
}

// Each test loads registers, calls INT 21h through dos() and looks at the registers, the emulated
// memory and the host files in dir_. Names and data pass through the fixed offsets above, so each
// call that takes a name or a buffer overwrites what the one before left there.
class DosFiles : public testing_support::EmulatedPc {
 protected:
  static pcregs dos(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                    uint16_t dx = 0) {
    // SI and whatever else is not set here stays zero, so a function that needs SI, such as 47h,
    // has to be called with registers of its own.
    pcregs r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = r.es = pcemu::kDataSeg;
    // DI points at kName2 in every call, so a rename needs only its new name poked there
    // beforehand.
    r.di = kName2;
    // Carry starts set, so a test that finds it clear knows that the service cleared it.
    r.carry = 1;
    pcemu::dos(r);
    return r;
  }
  static uint32_t at(uint16_t off) {
    return pcemu::linear(pcemu::kDataSeg, off);
  }
  // Writes exactly the bytes of the string and adds no terminator; callers that pass a name must
  // include the NUL. The offset wraps within the segment.
  static void poke(uint16_t off, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      pcemu::pokeb(at(uint16_t(off + i)), uint8_t(bytes[i]));
    }
  }
  static std::string peek(uint16_t off, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
      s += char(pcemu::peekb(at(uint16_t(off + i))));
    return s;
  }
  static std::string peekz(uint16_t off) {
    // The string's growing length doubles as the offset of the next byte. There is no other limit
    // than the NUL, so the area must hold one.
    std::string s;
    while (char c = char(pcemu::peekb(at(uint16_t(off + s.size()))))) s += c;
    return s;
  }
  // Function ah on the name at DS:DX, with al and cx.
  static pcregs named(uint8_t ah, const std::string& name, uint8_t al = 0,
                      uint16_t cx = 0) {
    // The NUL is added here because poke writes only what the string holds.
    poke(kName, name + '\0');
    // For example, ah 0x3D with al 1 makes AX 0x3D01, open for writing.
    return dos(uint16_t(ah << 8 | al), 0, cx, kName);
  }
  static uint16_t open(const std::string& name, uint8_t mode) {
    const pcregs r = named(0x3D, name, mode);
    // A failed open fails the test but does not stop it; the value returned is then the error
    // code, not a handle.
    EXPECT_EQ(r.carry, 0) << name << ": error " << r.ax;
    return r.ax;
  }
  static uint16_t create(const std::string& name) {
    const pcregs r = named(0x3C, name);
    EXPECT_EQ(r.carry, 0) << name << ": error " << r.ax;
    return r.ax;
  }
  static std::string read(uint16_t h, uint16_t n) {
    const pcregs r = dos(0x3F00, h, n, kBuffer);
    EXPECT_EQ(r.carry, 0) << "read of handle " << h << ": error " << r.ax;
    // The length comes from AX, not from n, so a short read gives a shorter string and a read at
    // the end gives an empty one.
    return r.carry ? std::string() : peek(kBuffer, r.ax);
  }
  static void write(uint16_t h, const std::string& bytes) {
    // In pieces that fit the buffer, as a program writes records.
    for (size_t i = 0; i < bytes.size(); i += 0x8000) {
      // The count must fit CX and the piece must fit above kBuffer. 100000 bytes go out as three
      // pieces of 32768 and one of 1696; an empty string makes no call at all.
      const std::string piece = bytes.substr(i, 0x8000);
      poke(kBuffer, piece);
      const pcregs r = dos(0x4000, h, uint16_t(piece.size()), kBuffer);
      // ASSERT leaves only this helper, not the test that called it, so the remaining pieces are
      // not written but the test goes on.
      ASSERT_EQ(r.carry, 0) << "write: error " << r.ax;
      ASSERT_EQ(r.ax, piece.size());
    }
  }
  // 42h: the pointer it leaves, in DX:AX.
  static uint32_t seek(uint16_t h, uint8_t how, int32_t by) {
    // The signed distance travels as two unsigned halves in CX:DX. -4 becomes 0xFFFFFFFC, so CX is
    // 0xFFFF and DX is 0xFFFC.
    const uint32_t u = uint32_t(by);
    const pcregs r =
        dos(uint16_t(0x4200 | how), h, uint16_t(u >> 16), uint16_t(u));
    EXPECT_EQ(r.carry, 0) << "seek: error " << r.ax;
    return uint32_t(r.dx) << 16 | r.ax;
  }
  static void close(uint16_t h) { EXPECT_EQ(dos(0x3E00, h).carry, 0); }

  // dir_ must stay declared before cwd_: members are built in this order and cwd_ needs the path.
  // They are destroyed in reverse, so cwd_ goes while the folder is still there.
  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
};

TEST_F(DosFiles, ReadsRecordsWhereverThePointerIsMoved) {
  const std::string data = pattern(100000);
  dir_.write("cmds.dat", data);
  const uint16_t h = open("cmds.dat", 0);
  // DOS gives handles 0 to 4 to the standard devices, so the first file gets 5 or above.
  EXPECT_GE(h, 5);
  EXPECT_EQ(read(h, 258), data.substr(0, 258));
  EXPECT_EQ(read(h, 10), data.substr(258, 10));
  // Records in no order, as a program finds message n.
  for (uint32_t n : {300u, 7u, 0u, 386u, 299u, 12u}) {
    // Record 386 is the last whole one: it starts at 99588 and ends at 99846, within the 100000
    // bytes. Going from 300 to 7 and from 386 to 299 makes the pointer move backwards too.
    EXPECT_EQ(seek(h, 0, int32_t(n * 258)), n * 258);
    EXPECT_EQ(read(h, 258), data.substr(n * 258, 258)) << "record " << n;
  }
  EXPECT_EQ(seek(h, 0, 1000), 1000u);
  EXPECT_EQ(seek(h, 1, 500), 1500u);
  // The three origins are 0 for the start, 1 for the pointer and 2 for the end. Here 1000 + 500
  // gives 1500, and 1500 - 1400 gives 100.
  EXPECT_EQ(seek(h, 1, -1400), 100u);
  EXPECT_EQ(read(h, 3), data.substr(100, 3));
  EXPECT_EQ(seek(h, 2, 0), data.size());
  EXPECT_EQ(seek(h, 2, -4), data.size() - 4);
  EXPECT_EQ(read(h, 100), data.substr(data.size() - 4));  // short at the end
  EXPECT_EQ(read(h, 100), "");                            // then nothing
  // Past the end, and before the start (the pointer wraps, as DOS's):
  // nothing to read, no error.
  EXPECT_EQ(seek(h, 2, 5000), data.size() + 5000);
  EXPECT_EQ(read(h, 10), "");
  EXPECT_EQ(seek(h, 0, -1), 0xFFFFFFFFu);
  EXPECT_EQ(read(h, 10), "");
  // A read larger than the read-ahead, straight into memory.
  EXPECT_EQ(seek(h, 0, 3), 3u);
  // 40000 is above 32767, so the count must be taken as unsigned. The read covers bytes 3 to
  // 40002, and the next one must go on at 40003.
  EXPECT_TRUE(Same(read(h, 40000), data.substr(3, 40000)));
  EXPECT_EQ(read(h, 2), data.substr(40003, 2));
  close(h);
}

TEST_F(DosFiles, SeesWhatAnotherProgramWroteWithinMoments) {
  dir_.write("shared.dat", "old bytes");
  const uint16_t h = open("shared.dat", 0);
  // Reading only three of the nine bytes leaves the handle open with the rest of the file possibly
  // already fetched, which is the state the change below has to get past.
  EXPECT_EQ(read(h, 3), "old");
  {
    // The same file, changed in place as another program would.
    std::FILE* f = std::fopen((dir_ / "shared.dat").c_str(), "r+");
    ASSERT_NE(f, nullptr);
    // "new" is as long as "old", so the file keeps its size and its tail " bytes"; a check of the
    // size alone would not notice the change.
    std::fputs("new", f);
    // Closing flushes stdio's buffer, so the bytes are in the file before the wait begins.
    std::fclose(f);
  }
  // The change need not be seen at once, only after these 50 ms.
  usleep(50000);
  EXPECT_EQ(seek(h, 0, 0), 0u);
  EXPECT_EQ(read(h, 9), "new bytes");
  close(h);
}

TEST_F(DosFiles, RefusesWhatDosRefuses) {
  dir_.write("here.dat", "x");
  dir_.write("ro.dat", "x");
  fs::permissions(dir_ / "ro.dat", fs::perms::owner_read);
  fs::create_directory(dir_ / "SUB");
  struct Case {
    const char* what;
    // What al means depends on ah: for 3Dh it is the access code in the low bits and the sharing
    // mode in bits 4 to 6, so 0x50 asks for sharing mode 5; for 43h it is the subfunction.
    uint8_t ah, al;
    const char* name;
    uint16_t error;
  } const cases[] = {
      {"open a missing file", 0x3D, 0, "none.dat", kFileNotFound},
      {"open in a missing folder", 0x3D, 0, "nodir\\x.dat", kPathNotFound},
      {"open a folder", 0x3D, 0, "SUB", kAccessDenied},
      {"open on another drive", 0x3D, 0, "A:\\here.dat", kPathNotFound},
      {"open with access code 3", 0x3D, 3, "here.dat", kInvalidAccess},
      {"open with bit 3", 0x3D, 0x08, "here.dat", kInvalidAccess},
      {"open with sharing mode 5", 0x3D, 0x50, "here.dat", kInvalidAccess},
      {"open read-only to write", 0x3D, 1, "ro.dat", kAccessDenied},
      {"open read-only to both", 0x3D, 2, "ro.dat", kAccessDenied},
      {"open an empty name", 0x3D, 0, "", kPathNotFound},
      {"delete a missing file", 0x41, 0, "none.dat", kFileNotFound},
      {"delete in a missing folder", 0x41, 0, "nodir\\x.dat", kPathNotFound},
      {"delete a folder", 0x41, 0, "SUB", kAccessDenied},
      {"delete a read-only file", 0x41, 0, "ro.dat", kAccessDenied},
      {"attributes of a missing file", 0x43, 0, "none.dat", kFileNotFound},
      {"attributes, function 2", 0x43, 2, "here.dat", kInvalidFunction},
      {"make an existing folder", 0x39, 0, "SUB", kAccessDenied},
      {"make a folder in a missing one", 0x39, 0, "no\\new", kPathNotFound},
      {"remove a missing folder", 0x3A, 0, "none", kPathNotFound},
      {"remove a file as a folder", 0x3A, 0, "here.dat", kPathNotFound},
      {"remove the current folder", 0x3A, 0, ".", kCurrentDirectory},
      {"change to a missing folder", 0x3B, 0, "none", kPathNotFound},
      {"change to a file", 0x3B, 0, "here.dat", kPathNotFound},
      {"find in a missing folder", 0x4E, 0, "nodir\\*.*", kPathNotFound},
      {"find what is not there", 0x4E, 0, "NONE.*", kNoMoreFiles},
  };
  for (const Case& c : cases) {
    const pcregs r = named(c.ah, c.name, c.al);
    EXPECT_EQ(r.carry, 1) << c.what;
    EXPECT_EQ(r.ax, c.error) << c.what;
  }
  // The refused deletes and folder calls must also have left the host files alone.
  EXPECT_EQ(dir_.read("ro.dat"), "x");
  EXPECT_TRUE(fs::is_directory(dir_ / "SUB"));

  // Handles: none that is not open, and no more than 20.
  EXPECT_EQ(dos(0x3F00, 19, 1, kBuffer).ax, kInvalidHandle);
  EXPECT_EQ(dos(0x4200, 19).ax, kInvalidHandle);
  EXPECT_EQ(dos(0x5700, 19).ax, kInvalidHandle);
  std::vector<uint16_t> handles;
  // Five standard handles and these 15 fill the table of 20, so the next open must fail although
  // the file exists.
  for (int i = 0; i < 15; ++i) handles.push_back(open("here.dat", 0));
  const pcregs full = named(0x3D, "here.dat", 0);
  EXPECT_EQ(full.carry, 1);
  EXPECT_EQ(full.ax, kTooManyOpenFiles);
  const uint16_t h = handles.back();
  // An open handle is used here so that the error can only be about the function number, not the
  // handle.
  EXPECT_EQ(dos(0x4203, h).ax, kInvalidFunction);  // no origin 3
  EXPECT_EQ(dos(0x5702, h).ax, kInvalidFunction);
  for (uint16_t k : handles) close(k);
}

TEST_F(DosFiles, AHandleDoesOnlyWhatItWasOpenedFor) {
  dir_.write("f.dat", "abcdef");
  const uint16_t ro = open("f.dat", 0);
  poke(kBuffer, "XY");
  pcregs r = dos(0x4000, ro, 2, kBuffer);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, kAccessDenied);
  const uint16_t wo = open("f.dat", 1);
  r = dos(0x3F00, wo, 2, kBuffer);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, kAccessDenied);
  // The write starts at 0 although ro is open on the same file: each open has its own pointer. The
  // file is now "XYcdef".
  write(wo, "XY");
  const uint16_t rw = open("f.dat", 2);
  EXPECT_EQ(read(rw, 3), "XYc");
  // Reading three bytes left the pointer at 3, so Z replaces the d and the file becomes "XYcZef".
  write(rw, "Z");  // at the pointer the read left
  close(ro);
  close(wo);
  close(rw);
  EXPECT_EQ(dir_.read("f.dat"), "XYcZef");
  // A created file reads too, as DOS opens it for both.
  const uint16_t c = create("new.dat");
  write(c, "hello");
  EXPECT_EQ(seek(c, 0, 1), 1u);
  EXPECT_EQ(read(c, 10), "ello");
  close(c);
}

// Far more than the first 4 KiB that go through as written: the rest is
// held back, and must be seen all the same.
TEST_F(DosFiles, ReadsWhatItWroteThroughAnyHandle) {
  const std::string data = pattern(300000);
  // w stays open until the end of the test, so no close can bring out what is held back; the reads
  // through r must find it by themselves.
  const uint16_t w = create("own.dat");
  write(w, data);
  const uint16_t r = open("own.dat", 0);
  EXPECT_EQ(seek(r, 2, 0), data.size());
  EXPECT_EQ(seek(r, 0, 200000), 200000u);
  EXPECT_EQ(read(r, 1000), data.substr(200000, 1000));
  // The same bytes written again while the reader has them read ahead.
  EXPECT_EQ(seek(w, 0, 200100), 200100u);
  // Offset 200100 lies inside the 1000 bytes that r has just read from 200000, so r must not
  // answer from an old copy.
  write(w, "new bytes");
  // These bytes follow at 200109. The pattern starts from 7 here, so it differs from what the
  // first write put in that place and stale data would show.
  write(w, pattern(20000, 7));  // held again
  EXPECT_EQ(seek(r, 0, 200100), 200100u);
  EXPECT_EQ(read(r, 9), "new bytes");
  EXPECT_TRUE(Same(read(r, 20000), pattern(20000, 7)));
  // The writer reads its own file where it wrote.
  EXPECT_EQ(seek(w, 1, -20009), 200100u);
  // The writer stood at 220109, after 9 and 20000 bytes, so going back 20009 lands on the start of
  // "new bytes".
  EXPECT_EQ(read(w, 9), "new bytes");
  // Writes land in the order they were made, whichever handle held them.
  const uint16_t both = open("own.dat", 2);
  EXPECT_EQ(seek(w, 0, 10000), 10000u);
  // This covers 10000 to 17999. The "b" goes to 12000 later and through another handle, so it must
  // win: the three bytes from 11999 are "wbw", and would be "www" if the long write landed last.
  write(w, std::string(8000, 'w'));
  EXPECT_EQ(seek(both, 0, 12000), 12000u);
  write(both, "b");
  EXPECT_EQ(seek(r, 0, 11999), 11999u);
  EXPECT_EQ(read(r, 3), "wbw");
  // A create cuts the file under the reader.
  close(create("own.dat"));
  EXPECT_EQ(seek(r, 0, 0), 0u);
  // The file is now empty, so anything r still has from before the create must be dropped.
  EXPECT_EQ(read(r, 10), "");
  close(w);
  close(r);
  close(both);
  // Checked after all closes, so that bytes held for the old contents cannot turn up late in the
  // cut file.
  EXPECT_EQ(dir_.read("own.dat"), "");
}

TEST_F(DosFiles, FindsThe83NamesThatMatch) {
  // Each file holds its own name, so its size is the length of the name. Names that do not fit
  // 8.3, such as "a.b.c", ".hidden" and the one with a four-letter extension, must not be found at
  // all.
  for (const char* f : {"CMDS.DAT", "cmds.txt", "readme", "Mixed.Tx", "a.b.c",
                        "longfilename.txt", ".hidden", "toolong.text"}) {
    dir_.write(f, std::string(f));
  }
  fs::create_directory(dir_ / "SUB");
  fs::permissions(dir_ / "readme", fs::perms::owner_read);
  // Runs a whole search: 4Eh for the first match, then 4Fh until carry is set. Each match is read
  // from the DTA at 0x80 before the next call replaces it.
  const auto find_all = [&](const std::string& pattern, uint16_t mask) {
    std::vector<std::string> names;
    pcregs r = named(0x4E, pattern, 0, mask);
    while (r.carry == 0) {
      names.push_back(peekz(0x80 + pc::dta::kName));
      r = dos(0x4F00);
    }
    // The loop ends on any error, so this makes sure that it ended because the matches ran out.
    EXPECT_EQ(r.ax, kNoMoreFiles) << pattern;
    return names;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(find_all("*.*", 0),
            (V{"CMDS.DAT", "CMDS.TXT", "MIXED.TX", "README"}));
  // The directory bit in the mask adds folders to the ordinary files; it does not leave the files
  // out.
  EXPECT_EQ(
      find_all("*.*", pc::dosattr::kDirectory),
      (V{".", "..", "CMDS.DAT", "CMDS.TXT", "MIXED.TX", "README", "SUB"}));
  EXPECT_EQ(find_all("*.dat", 0), V{"CMDS.DAT"});
  EXPECT_EQ(find_all("C?DS.*", 0), (V{"CMDS.DAT", "CMDS.TXT"}));
  EXPECT_EQ(find_all("*", 0), V{"README"});                  // no extension
  EXPECT_EQ(find_all("CMDS????LONG.D*", 0), V{"CMDS.DAT"});  // cut to 8.3
  EXPECT_EQ(find_all("sub\\*.*", pc::dosattr::kDirectory), (V{".", ".."}));

  // What the DTA says of a file.
  ASSERT_EQ(named(0x4E, "README", 0, 0).carry, 0);
  EXPECT_EQ(pcemu::peekb(at(0x80 + pc::dta::kAttribute)),
            pc::dosattr::kArchive | pc::dosattr::kReadOnly);
  // "readme" has six letters, so the low word of the size is 6 and the high word 0.
  EXPECT_EQ(pcemu::peekw(at(0x80 + pc::dta::kSize)), 6);
  EXPECT_EQ(pcemu::peekw(at(0x80 + pc::dta::kSize + 2)), 0);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "readme").c_str(), &st), 0);
  tm lt{};
  localtime_r(&st.st_mtime, &lt);
  // DOS packs the hour from bit 11, the minutes from bit 5 and the seconds halved, so an odd
  // second is rounded down.
  EXPECT_EQ(pcemu::peekw(at(0x80 + pc::dta::kTime)),
            lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2);
  // tm_year counts from 1900 and DOS from 1980, hence the 80; tm_mon starts at 0 and DOS months at
  // 1.
  EXPECT_EQ(pcemu::peekw(at(0x80 + pc::dta::kDate)),
            (lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday);

  // Two searches at once, each in a DTA of its own (1Ah, 2Fh).
  const pcregs first = named(0x4E, "CMDS.*", 0, 0);
  ASSERT_EQ(first.carry, 0);
  EXPECT_EQ(peekz(0x80 + pc::dta::kName), "CMDS.DAT");
  pcregs set = dos(0x1A00, 0, 0, 0x0500);
  const pcregs got = dos(0x2F00);
  EXPECT_EQ(got.es, pcemu::kDataSeg);
  EXPECT_EQ(got.bx, 0x0500);
  ASSERT_EQ(named(0x4E, "*.TX", 0, 0).carry, 0);
  EXPECT_EQ(peekz(0x500 + pc::dta::kName), "MIXED.TX");
  EXPECT_EQ(dos(0x4F00).ax, kNoMoreFiles);
  // Back on the first DTA, 4Fh must go on after CMDS.DAT although another search has run to its
  // end meanwhile: where a search stands belongs to its DTA.
  set = dos(0x1A00, 0, 0, 0x0080);
  ASSERT_EQ(dos(0x4F00).carry, 0);
  EXPECT_EQ(peekz(0x80 + pc::dta::kName), "CMDS.TXT");
  // A DTA no search filled finds nothing more.
  set = dos(0x1A00, 0, 0, 0x0700);
  EXPECT_EQ(dos(0x4F00).ax, kNoMoreFiles);
  // A search goes on in its folder after a change of the current one.
  set = dos(0x1A00, 0, 0, 0x0080);
  ASSERT_EQ(named(0x4E, "CMDS.*", 0, 0).carry, 0);
  // Besides changing the folder, this call writes "SUB" over the pattern at kName, so the search
  // cannot depend on its pattern still being there.
  ASSERT_EQ(named(0x3B, "SUB").carry, 0);
  ASSERT_EQ(dos(0x4F00).carry, 0);
  EXPECT_EQ(peekz(0x80 + pc::dta::kName), "CMDS.TXT");
}

// Each function answers in the registers DOS answers in, and leaves the
// others as the program had them.
TEST_F(DosFiles, ChangesOnlyTheRegistersItAnswersIn) {
  dir_.write("f.dat", "0123456789");
  fs::create_directory(dir_ / "D");
  // The length is given because a string built from a plain literal would stop at the NUL and lose
  // it.
  poke(kName, std::string("f.dat\0", 6));
  poke(0x0280, std::string("D\0", 2));
  poke(kName2, std::string("g.dat\0", 6));
  poke(0x02C0, std::string("*.*\0", 4));
  enum : uint8_t { kAx = 1, kBx = 2, kCx = 4, kDx = 8, kEs = 16 };
  // The order of the rows matters. The open gets handle 5, which the next four use; f.dat is
  // renamed to g.dat, which is deleted, made as a folder and removed; the change into the empty
  // folder D leaves "." and ".." for find first and find next. Fillers such as 0x1111 make an
  // unwanted change visible.
  struct Case {
    const char* what;
    uint16_t ax, bx, cx, dx;
    uint8_t answers;  // the registers besides the carry that may change
  } const cases[] = {
      {"3Dh open", 0x3D00, 0x1111, 0x2222, kName, kAx},
      {"3Fh read", 0x3F00, 5, 4, kBuffer, kAx},
      {"42h move", 0x4201, 5, 0, 2, kAx | kDx},
      {"57h get date", 0x5700, 5, 0x2222, 0x3333, kCx | kDx},
      {"3Eh close", 0x3E00, 5, 0x2222, 0x3333, 0},
      {"43h get", 0x4300, 0x1111, 0x2222, kName, kAx | kCx},
      {"43h set", 0x4301, 0x1111, 0x20, kName, 0},
      {"56h rename", 0x5600, 0x1111, 0x2222, kName, 0},
      {"41h delete", 0x4100, 0x1111, 0x2222, kName2, 0},
      {"39h make", 0x3900, 0x1111, 0x2222, kName2, 0},
      {"3Ah remove", 0x3A00, 0x1111, 0x2222, kName2, 0},
      {"3Bh change", 0x3B00, 0x1111, 0x2222, 0x0280, 0},
      {"19h drive", 0x1900, 0x1111, 0x2222, 0x3333, kAx},
      {"1Ah set DTA", 0x1A00, 0x1111, 0x2222, 0x0080, 0},
      {"2Fh get DTA", 0x2F00, 0x1111, 0x2222, 0x3333, kBx | kEs},
      {"2Ah date", 0x2A00, 0x1111, 0x2222, 0x3333, kAx | kCx | kDx},
      {"2Ch time", 0x2C00, 0x1111, 0x2222, 0x3333, kCx | kDx},
      {"30h version", 0x3000, 0x1111, 0x2222, 0x3333, kAx | kBx | kCx},
      {"36h free space", 0x3600, 0x1111, 0x2222, 0, kAx | kBx | kCx | kDx},
      {"4Eh find first", 0x4E00, 0x1111, 0x10, 0x02C0, kAx},
      {"4Fh find next", 0x4F00, 0x1111, 0x2222, 0x3333, kAx},
  };
  for (const Case& c : cases) {
    pcregs in{};
    in.ax = c.ax;
    in.bx = c.bx;
    in.cx = c.cx;
    in.dx = c.dx;
    in.si = 0x5151;
    in.di = kName2;
    in.ds = pcemu::kDataSeg;
    in.es = pcemu::kDataSeg;
    // The call works on a copy, and `in` keeps the values to compare with. The registers are
    // filled here and not by dos(), since SI must hold a known value too.
    pcregs r = in;
    pcemu::dos(r);
    EXPECT_EQ(r.carry, 0) << c.what << ": error " << r.ax;
    // Only registers outside the row's mask are compared; those in it may hold any answer.
    if (!(c.answers & kAx)) {
      EXPECT_EQ(r.ax, in.ax) << c.what;
    }
    if (!(c.answers & kBx)) {
      EXPECT_EQ(r.bx, in.bx) << c.what;
    }
    if (!(c.answers & kCx)) {
      EXPECT_EQ(r.cx, in.cx) << c.what;
    }
    if (!(c.answers & kDx)) {
      EXPECT_EQ(r.dx, in.dx) << c.what;
    }
    if (!(c.answers & kEs)) {
      EXPECT_EQ(r.es, in.es) << c.what;
    }
    EXPECT_EQ(r.si, in.si) << c.what;
    EXPECT_EQ(r.di, in.di) << c.what;
    EXPECT_EQ(r.ds, in.ds) << c.what;
  }
}

TEST_F(DosFiles, NamesHaveNoCaseAndMayNameDriveC) {
  fs::create_directory(dir_ / "Sub");
  dir_.write("Sub/cmds.dat", "found");
  for (const char* name : {"SUB\\CMDS.DAT", "sub\\Cmds.Dat", "C:SUB\\CMDS.DAT",
                           "c:sub\\cmds.dat"}) {
    const uint16_t h = open(name, 0);
    EXPECT_EQ(read(h, 10), "found") << name;
    close(h);
  }
  // The last two parts are spelt in capitals while the host has "Sub/cmds.dat", so an absolute
  // path has to be matched without regard to case as well.
  const std::string absolute = "C:" + (dir_ / "SUB" / "CMDS.DAT").string();
  std::string dos_name;
  for (char c : absolute) dos_name += c == '/' ? '\\' : c;
  const uint16_t h = open(dos_name, 0);
  EXPECT_EQ(read(h, 10), "found");
  close(h);
  // A create reuses the file it finds, and makes a new one as spelt.
  close(create("SUB\\CMDS.DAT"));
  close(create("SUB\\NEW.DAT"));
  // The create cut the existing file to nothing under its old spelling and did not make a second
  // one beside it.
  EXPECT_EQ(dir_.read("Sub/cmds.dat"), "");
  EXPECT_TRUE(dir_.exists("Sub/NEW.DAT"));
}

TEST_F(DosFiles, DeletesRenamesAndSetsAttributes) {
  dir_.write("a.txt", "a");
  dir_.write("b.txt", "b");
  fs::create_directory(dir_ / "SUB");
  EXPECT_EQ(named(0x43, "a.txt").cx, pc::dosattr::kArchive);
  EXPECT_EQ(named(0x43, "SUB").cx, pc::dosattr::kDirectory);

  EXPECT_EQ(named(0x43, "a.txt", 1, pc::dosattr::kReadOnly).carry, 0);
  EXPECT_EQ(named(0x43, "a.txt").cx,
            pc::dosattr::kArchive | pc::dosattr::kReadOnly);
  // On the host, read-only means that no write bit is left for owner, group or others.
  EXPECT_EQ(fs::status(dir_ / "a.txt").permissions() & fs::perms::all &
                (fs::perms::owner_write | fs::perms::group_write |
                 fs::perms::others_write),
            fs::perms::none);
  EXPECT_EQ(named(0x3D, "a.txt", 1).ax, kAccessDenied);
  EXPECT_EQ(named(0x41, "a.txt").ax, kAccessDenied);
  // The directory bit cannot be given to a file, and the refused call must come before the next
  // one, which clears read-only by leaving its bit out.
  EXPECT_EQ(named(0x43, "a.txt", 1, pc::dosattr::kDirectory).ax, kAccessDenied);
  EXPECT_EQ(named(0x43, "a.txt", 1, pc::dosattr::kArchive).carry, 0);
  EXPECT_EQ(named(0x43, "a.txt").cx, pc::dosattr::kArchive);
  // Opening for writing works again, which shows that the host's permission came back and not just
  // the attribute.
  close(open("a.txt", 1));

  // 56h: DS:DX the old name, ES:DI the new; never over a name in use.
  poke(kName2, std::string("b.txt\0", 6));
  pcregs r = named(0x56, "a.txt");
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, kAccessDenied);
  EXPECT_EQ(dir_.read("b.txt"), "b");
  // The count takes in the NUL: nine characters and one more. A rename to a name in another folder
  // moves the file there.
  poke(kName2, std::string("SUB\\C.TXT\0", 10));
  EXPECT_EQ(named(0x56, "A.TXT").carry, 0);
  EXPECT_EQ(dir_.read("SUB/C.TXT"), "a");
  EXPECT_FALSE(dir_.exists("a.txt"));
  EXPECT_EQ(named(0x56, "none.txt").ax, kFileNotFound);
  poke(kName2, std::string("nodir\\x\0", 8));
  EXPECT_EQ(named(0x56, "b.txt").ax, kPathNotFound);

  EXPECT_EQ(named(0x41, "B.TXT").carry, 0);
  EXPECT_FALSE(dir_.exists("b.txt"));
}

// Clearing the read-only attribute gives the file back the write bits the
// attribute took, never more; a file made read-only elsewhere becomes
// writable by whoever may read it, as far as the umask allows.
TEST_F(DosFiles, ClearingReadOnlyGivesBackExactlyTheWriteBitsItTook) {
  // set_here picks who removes the write bits: 43h, which must then give back the same ones, or a
  // plain chmod, after which the umask decides.
  struct Case {
    const char* what;
    mode_t mode;    // before
    bool set_here;  // read-only set through 43h, else by chmod
    mode_t umask;
    mode_t after;  // once cleared through 43h
  };
  // In the first four rows `after` equals `mode`, whatever the umask: 0660 stays 0660 under 022.
  // In the others each reader gains a write bit unless the umask takes it: 0444 offers 0222, umask
  // 022 leaves 0200, and the result is 0644.
  const Case cases[] = {
      {"owner only", 0600, true, 022, 0600},
      {"owner and group", 0660, true, 022, 0660},
      {"readable by all, writable by the owner", 0644, true, 0, 0644},
      {"everyone", 0666, true, 077, 0666},
      {"read-only elsewhere, umask 022", 0444, false, 022, 0644},
      {"read-only elsewhere, umask 077", 0444, false, 077, 0644},
      {"read-only elsewhere, owner only", 0400, false, 0, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir_.write("m.txt", "m");
    const fs::path file = dir_ / "m.txt";
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    // The umask belongs to the whole process, so the old one is kept and put back right after the
    // call under test.
    const mode_t old_mask = ::umask(c.umask);
    if (c.set_here) {
      EXPECT_EQ(named(0x43, "m.txt", 1, pc::dosattr::kReadOnly).carry, 0);
    }
    if (!c.set_here) {
      ASSERT_EQ(::chmod(file.c_str(), c.mode & 0555), 0);
    }
    EXPECT_EQ(named(0x43, "m.txt", 1, 0).carry, 0);
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after)
        << std::oct << "mode " << (st.st_mode & 07777) << ", not " << c.after;
    // Each case starts from a new file, so the mode of one cannot carry over to the next.
    fs::remove(file);
  }
}

TEST_F(DosFiles, MakesChangesAndRemovesFolders) {
  EXPECT_EQ(named(0x39, "NEW").carry, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "NEW"));
  EXPECT_EQ(named(0x3B, "new").carry, 0);
  // 3Bh moves the host process itself. The expected path is made canonical because current_path
  // gives it with symbolic links resolved.
  EXPECT_EQ(fs::current_path(), fs::canonical(dir_ / "NEW"));
  // 47h: the path without drive or leading backslash, into DS:SI.
  pcregs r{};
  // 47h takes its buffer in DS:SI, which dos() has no argument for. DX 0 means the current drive.
  r.ax = 0x4700;
  r.dx = 0;
  r.ds = pcemu::kDataSeg;
  r.si = kBuffer;
  pcemu::dos(r);
  EXPECT_EQ(r.carry, 0);
  // Dropping the first character removes the leading slash, as the DOS path is given without its
  // root.
  std::string want = fs::current_path().string().substr(1);
  for (char& c : want) c = c == '/' ? '\\' : c;
  if (want.size() < 64) {
    EXPECT_EQ(peekz(kBuffer), want);
  } else {
    EXPECT_EQ(r.ax, kPathNotFound);  // it would not fit
  }
  // AX is loaded again because the call before may have answered in it.
  r.ax = 0x4700;
  r.dx = 1;  // A:
  pcemu::dos(r);
  EXPECT_EQ(r.carry, 1);
  EXPECT_EQ(r.ax, kInvalidDrive);

  close(create("IN.TXT"));  // relative to the new current folder
  EXPECT_TRUE(dir_.exists("NEW/IN.TXT"));
  // The current folder is recognised even when it is named through its parent.
  EXPECT_EQ(named(0x3A, "..\\NEW").ax, kCurrentDirectory);
  EXPECT_EQ(named(0x3B, "..").carry, 0);
  // From here the order is leave, empty, remove: the folder is no longer current but still holds
  // IN.TXT, so the error is a different one.
  EXPECT_EQ(named(0x3A, "NEW").ax, kAccessDenied);  // not empty
  EXPECT_EQ(named(0x41, "NEW\\IN.TXT").carry, 0);
  EXPECT_EQ(named(0x3A, "NEW").carry, 0);
  EXPECT_FALSE(fs::exists(dir_ / "NEW"));
}

TEST_F(DosFiles, AFileKeepsTheDateAndTimeItWasGiven) {
  const uint16_t h = create("dated.dat");
  write(h, pattern(100000));  // mostly held back
  // 31 December 1999, 23:59:58.
  const uint16_t time = 23 << 11 | 59 << 5 | 29;
  const uint16_t date = 19 << 9 | 12 << 5 | 31;
  // The date is set while data is still held back, so writing that data out later, at the close,
  // must not replace it with the present time.
  EXPECT_EQ(dos(0x5701, h, time, date).carry, 0);
  pcregs r = dos(0x5700, h);
  EXPECT_EQ(r.carry, 0);
  EXPECT_EQ(r.cx, time);
  EXPECT_EQ(r.dx, date);
  close(h);
  struct stat st;
  ASSERT_EQ(::stat((dir_ / "dated.dat").c_str(), &st), 0);
  tm lt{};
  localtime_r(&st.st_mtime, &lt);
  EXPECT_EQ(lt.tm_year, 99);
  EXPECT_EQ(lt.tm_mon, 11);
  EXPECT_EQ(lt.tm_mday, 31);
  // 23:59:58 is 82800 + 3540 + 58 = 86398 seconds. The time was packed with 29 for the seconds, so
  // nothing was lost by halving 58.
  EXPECT_EQ(lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec, 86398);
  EXPECT_EQ(st.st_size, 100000);
  // Before 1980, as DOS has no such date: 1 January 1980.
  fs::last_write_time(
      dir_ / "dated.dat",
      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 60));
  const uint16_t again = open("dated.dat", 0);
  r = dos(0x5700, again);
  EXPECT_EQ(r.cx, 0);
  // Year 0 stands for 1980, so month 1 and day 1 give 33, and midnight packs to 0.
  EXPECT_EQ(r.dx, 1 << 5 | 1);
  close(again);
}

TEST_F(DosFiles, TellsTheDateTimeVersionDriveAndFreeSpace) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The host clock is read before and after the two calls, so the emulated time can be held
  // between two bounds and not compared with a single moment.
  const time_t before = now.tv_sec;
  const pcregs d = dos(0x2A00);
  const pcregs t = dos(0x2C00);
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t after = now.tv_sec;
  tm lt{};
  localtime_r(&before, &lt);
  tm lt2{};
  localtime_r(&after, &lt2);
  if (lt.tm_mday == lt2.tm_mday) {  // not across midnight
    EXPECT_EQ(d.cx, lt.tm_year + 1900);
    EXPECT_EQ(d.dx >> 8, lt.tm_mon + 1);
    EXPECT_EQ(d.dx & 0xFF, lt.tm_mday);
    EXPECT_EQ(d.ax & 0xFF, lt.tm_wday);
    // CH is the hour, CL the minutes and DH the seconds; DL, checked below, holds hundredths.
    const int secs = (t.cx >> 8) * 3600 + (t.cx & 0xFF) * 60 + (t.dx >> 8);
    EXPECT_GE(secs, lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec);
    EXPECT_LE(secs, lt2.tm_hour * 3600 + lt2.tm_min * 60 + lt2.tm_sec);
    EXPECT_LT(t.dx & 0xFF, 100);
  }
  const pcregs v = dos(0x3000);
  // The major version is in AL and the minor in AH, so 5.00 reads as 0x0005.
  EXPECT_EQ(v.ax, 0x0005);  // 5.00
  EXPECT_EQ(v.bx >> 8, 0xFF);
  EXPECT_EQ(dos(0x1900).ax & 0xFF, 2);  // C:
  // 36h counts drives from 1 and takes 0 as the current one, so C: is 3 here but 2 in the answer
  // of 19h above.
  for (uint16_t drive : {0, 3}) {
    const pcregs f = dos(0x3600, 0, 0, drive);
    // CX is bytes per sector, AX sectors per cluster, DX all clusters and BX the free ones; free
    // space is the product of AX, BX and CX.
    EXPECT_EQ(f.cx, 512);
    EXPECT_GE(f.ax, 1);
    EXPECT_LE(f.ax, 128);
    EXPECT_GE(f.dx, 1);
    EXPECT_LE(f.bx, f.dx);
  }
  // 36h reports a bad drive by 0xFFFF in AX, so that is what is checked and not the carry.
  EXPECT_EQ(dos(0x3600, 0, 0, 1).ax, 0xFFFF);  // A:, no such drive
}

TEST_F(DosFiles, EndsWithTheStatusItWasGivenAndKeepsWhatItWrote) {
  const std::string data = pattern(200000);
  // 4Ch ends the process that calls it, so the call is made in a child and the parent looks at the
  // exit status and the file.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint16_t h = create("end.dat");
    write(h, data);  // held back, not closed
    dos(0x4C07);
    // Status 99 can only mean that 4Ch returned. _exit keeps the child from going on into the rest
    // of the tests.
    _exit(99);  // 4Ch came back
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
  // The child never closed its handle, so all 200000 bytes can be here only if ending the program
  // wrote out what was held back.
  EXPECT_TRUE(Same(dir_.read("end.dat"), data));
}

}  // namespace
