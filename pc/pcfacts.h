// pcfacts.h - the IBM PC's own numbers, named once.
//
// Interrupt vectors, BIOS data area offsets, I/O ports, the timer's clock
// and the MS-DOS error codes, as the library, every machine that implements
// the seam, and the tests know them. Nothing here depends on a target.
#ifndef ZUL_PC_PCFACTS_H
#define ZUL_PC_PCFACTS_H

#include <stdint.h>

namespace pc {

// Software interrupts.
namespace vec {
inline constexpr uint8_t kVideo = 0x10;     // video BIOS
inline constexpr uint8_t kKeyboard = 0x16;  // keyboard BIOS
inline constexpr uint8_t kDos = 0x21;       // MS-DOS
inline constexpr uint8_t kMouse = 0x33;     // mouse driver
}  // namespace vec

// MS-DOS file attribute bits.
namespace dosattr {
inline constexpr uint8_t kReadOnly = 0x01;
inline constexpr uint8_t kHidden = 0x02;
inline constexpr uint8_t kSystem = 0x04;
inline constexpr uint8_t kVolume = 0x08;
inline constexpr uint8_t kDirectory = 0x10;
inline constexpr uint8_t kArchive = 0x20;
}  // namespace dosattr

// The disk transfer area as find first and find next (4Eh, 4Fh) fill it:
// 21 bytes of the search's own, then what was found.
namespace dta {
inline constexpr uint16_t kDefault = 0x80;    // offset in the program segment
inline constexpr uint16_t kAttribute = 0x15;  // byte
inline constexpr uint16_t kTime = 0x16;       // word: hour, minute, second/2
inline constexpr uint16_t kDate = 0x18;       // word: year-1980, month, day
inline constexpr uint16_t kSize = 0x1A;       // dword
inline constexpr uint16_t kName = 0x1E;       // 13 bytes: 8.3 name, NUL
inline constexpr uint16_t kNameSize = 13;
}  // namespace dta

// Real-mode segments.
namespace seg {
inline constexpr uint16_t kBda = 0x0040;         // BIOS data area
inline constexpr uint16_t kColourText = 0xB800;  // colour text memory
inline constexpr uint16_t kMonoText = 0xB000;    // monochrome text memory
}  // namespace seg

// BIOS data area offsets, in segment 0040h.
namespace bda {
inline constexpr uint16_t kShiftFlags = 0x17;   // byte: shift and lock states
inline constexpr uint16_t kShiftFlags2 = 0x18;  // byte: keys held down
inline constexpr uint16_t kKeyHead = 0x1A;      // word: next key to read
inline constexpr uint16_t kKeyTail = 0x1C;      // word: where the next goes
inline constexpr uint16_t kKeyRing = 0x1E;      // 16 words: the key buffer
inline constexpr uint16_t kKeyRingEnd = 0x3E;   // just past the ring
inline constexpr uint16_t kMode = 0x49;         // byte: video mode
inline constexpr uint16_t kColumns = 0x4A;      // word: character columns
inline constexpr uint16_t kPageSize = 0x4C;     // word: bytes per page
inline constexpr uint16_t kPageStart = 0x4E;    // word: active page offset
inline constexpr uint16_t kCursors = 0x50;      // 8 words: column, then row
inline constexpr uint16_t kCursorShape = 0x60;  // word: end line, start line
inline constexpr uint16_t kActivePage = 0x62;   // byte: active display page
inline constexpr uint16_t kCrtcPort = 0x63;     // word: CRT controller port
inline constexpr uint16_t kModeSelect = 0x65;   // byte: mode-select register
inline constexpr uint16_t kPalette = 0x66;      // byte: palette register
inline constexpr uint16_t kTicks = 0x6C;        // dword: ticks since midnight
inline constexpr uint16_t kMidnight = 0x70;     // byte: the count wrapped
inline constexpr uint16_t kKeyBufStart = 0x80;  // word: key buffer start (AT)
inline constexpr uint16_t kKeyBufEnd = 0x82;    // word: key buffer end (AT)
inline constexpr uint16_t kRowsLess1 = 0x84;    // byte: rows less 1
inline constexpr uint16_t kCharHeight = 0x85;   // word: scan lines a character
}  // namespace bda

// I/O ports.
namespace port {
inline constexpr uint16_t kPitChannel2 = 0x42;    // timer channel 2 count
inline constexpr uint16_t kPitControl = 0x43;     // timer mode/command
inline constexpr uint16_t kSystemControl = 0x61;  // bit 0 gate, bit 1 speaker
inline constexpr uint16_t kColourCrtc = 0x3D4;    // colour CRT controller
inline constexpr uint16_t kMonoCrtc = 0x3B4;      // monochrome CRT controller
}  // namespace port

// The interval timer.
namespace pit {
inline constexpr uint32_t kClockHz = 1193180;       // input clock
inline constexpr uint32_t kTicksPerDay = 0x1800B0;  // the count's wrap
inline constexpr uint8_t kChannel2Square = 0xB6;    // ch 2, lo/hi, mode 3
inline constexpr uint8_t kGateBit = 0x01;           // port 61h: gate ch 2
inline constexpr uint8_t kSpeakerBit = 0x02;        // port 61h: ch 2 to speaker
inline constexpr uint32_t kFullCount = 65536;       // what a count of 0 counts
inline constexpr uint16_t kBellDivisor = 0x0528;    // the BIOS bell, ~904 Hz
// Both port 61h bits: the tone reaches the speaker.
inline constexpr uint8_t kSpeakerBits = kGateBit | kSpeakerBit;
}  // namespace pit

// Cell attributes.
namespace attr {
inline constexpr uint8_t kNormal = 0x07;  // light grey on black, as after boot
}  // namespace attr

// MS-DOS error codes.
namespace doserr {
inline constexpr uint16_t kInvalidFunction = 0x01;
inline constexpr uint16_t kFileNotFound = 0x02;
inline constexpr uint16_t kPathNotFound = 0x03;
inline constexpr uint16_t kTooManyOpenFiles = 0x04;
inline constexpr uint16_t kAccessDenied = 0x05;
inline constexpr uint16_t kInvalidHandle = 0x06;
inline constexpr uint16_t kInsufficientMemory = 0x08;
inline constexpr uint16_t kInvalidAccess = 0x0C;
inline constexpr uint16_t kInvalidDrive = 0x0F;
inline constexpr uint16_t kCurrentDirectory = 0x10;  // may not be removed
inline constexpr uint16_t kNotSameDevice = 0x11;
inline constexpr uint16_t kNoMoreFiles = 0x12;
inline constexpr uint16_t kWriteFault = 0x1D;
inline constexpr uint16_t kReadFault = 0x1E;
inline constexpr uint16_t kGeneralFailure = 0x1F;
// What gdosint reports for a failure that came without a code.
inline constexpr uint16_t kNoCode = 99;
}  // namespace doserr

}  // namespace pc

#endif  // ZUL_PC_PCFACTS_H
