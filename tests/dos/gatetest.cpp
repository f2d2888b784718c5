// gatetest - the gateway's contract on real-mode DOS, against handlers of
// our own installed in the vector table.
//
// Prints one line per check, "NAME ok" or "NAME FAIL: what differs", and
// exits with the number of failed checks. Checks the start-up code too:
// it runs after a program that leaves no memory zero.
#include <stdint.h>
#include <stdio.h>

#include "machine.h"
#include "zul.h"

// What the handlers saw, and how often they ran (written through CS, which
// is the program's data segment in a .COM).
extern "C" {
uint16_t gt_seen[8];  // AX BX CX DX SI DI DS ES
uint16_t gt_calls;
uint8_t gt_stack[512];
void gt_echo();
void gt_fail5();
void gt_fail0();
void gt_movestack();
}

// The handlers, entered by INT with the program's CS.
asm(R"(
        .code16
        .section .text.gatehandlers, "ax"
        // Records what it got, then hands back other values in every
        // register of the image, DS and ES among them; carry stays clear.
gt_echo:
        movw    %ax, %cs:gt_seen
        movw    %bx, %cs:gt_seen+2
        movw    %cx, %cs:gt_seen+4
        movw    %dx, %cs:gt_seen+6
        movw    %si, %cs:gt_seen+8
        movw    %di, %cs:gt_seen+10
        movw    %ds, %cs:gt_seen+12
        movw    %es, %cs:gt_seen+14
        incw    %cs:gt_calls
        movw    $0x3333, %ax
        movw    %ax, %es
        movw    $0x4444, %ax
        movw    %ax, %ds
        movw    $0x1234, %ax
        movw    $0x5678, %bx
        movw    $0x9ABC, %cx
        movw    $0xDEF0, %dx
        movw    $0x1111, %si
        movw    $0x2222, %di
        iret
        // Fails with AX 5: the carry flag set in the flags that IRET takes.
gt_fail5:
        incw    %cs:gt_calls
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        movw    $5, %ax
        iret
        // Fails with AX 0.
gt_fail0:
        incw    %cs:gt_calls
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        xorw    %ax, %ax
        iret
        // Returns on a stack of its own, through another SS, with BP
        // spoilt, failing with AX 7.
gt_movestack:
        incw    %cs:gt_calls
        movw    %sp, %bp
        movw    (%bp), %ax
        movw    2(%bp), %bx
        movw    4(%bp), %cx
        orw     $1, %cx
        movw    %cs, %dx
        addw    $0x10, %dx
        movw    %dx, %ss
        movw    $gt_stack + 512 - 16 - 0x100, %sp
        pushw   %cx
        pushw   %bx
        pushw   %ax
        movw    $7, %ax
        movw    $0xBEEF, %bp
        iret
        .code16gcc
        .text
)");

namespace {

// The start-up code must zero the variables and run the constructors.
uint8_t zeroed[2048];
struct Constructed {
  uint16_t value;
  Constructed() : value(0xC0DE) {}
};
Constructed constructed;

constexpr uint8_t kEcho = 0x60, kFail5 = 0x61, kFail0 = 0x62, kMove = 0x63;

int failures = 0;

// Vector n of the table at 0000:0000, as offset and segment.
uint32_t get_vector(uint8_t n) {
  return uint32_t(pc_peekw(0, uint16_t(n * 4))) |
         uint32_t(pc_peekw(0, uint16_t(n * 4 + 2))) << 16;
}

void set_vector(uint8_t n, uint32_t v) {
  // INT 21h 25h sets a vector from DS:DX.
  const uint16_t seg = uint16_t(v >> 16);
  const uint16_t off = uint16_t(v);
  asm volatile(
      "push %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "int $0x21\n\t"
      "pop %%ds"
      :
      : "a"(uint16_t(0x2500 | n)), "d"(off), [seg] "r"(seg)
      : "memory");
}

void install(uint8_t n, void (*handler)()) {
  set_vector(n, uint32_t{pc_dataseg()} << 16 |
                    uint16_t(reinterpret_cast<uintptr_t>(handler)));
}

void check(const char* name, const char* what, uint32_t got, uint32_t want,
           bool& ok) {
  if (got == want) return;
  if (ok) printf("%s FAIL:", name);
  printf(" %s %X want %X;", what, unsigned(got), unsigned(want));
  ok = false;
}

void verdict(const char* name, bool ok) {
  if (ok) {
    printf("%s ok\n", name);
  } else {
    printf("\n");
    ++failures;
  }
}

void check_fields(const char* name, const intregs& o, const intregs& want,
                  bool& ok) {
  check(name, "ds", o.ds, want.ds, ok);
  check(name, "es", o.es, want.es, ok);
  check(name, "si", o.si, want.si, ok);
  check(name, "di", o.di, want.di, ok);
  check(name, "ah", o.ah, want.ah, ok);
  check(name, "al", o.al, want.al, ok);
  check(name, "bh", o.bh, want.bh, ok);
  check(name, "bl", o.bl, want.bl, ok);
  check(name, "ch", o.ch, want.ch, ok);
  check(name, "cl", o.cl, want.cl, ok);
  check(name, "dh", o.dh, want.dh, ok);
  check(name, "dl", o.dl, want.dl, ok);
}

intregs sample() {
  intregs r;
  r.ds = 0;
  r.es = 0;
  r.si = 0xA1A2;
  r.di = 0xB1B2;
  r.ah = 0x12;
  r.al = 0x34;
  r.bh = 0xFF56;  // only the low 8 bits travel
  r.bl = 0x78;
  r.ch = 0xFFFF;
  r.cl = 0x9A;
  r.dh = 0xBC;
  r.dl = 0xDE;
  return r;
}

// One record in and out: the handler gets the whole input, the record
// holds the output only, byte fields zero-extended, DS the program's.
void echo_one_record() {
  const char* name = "echo";
  bool ok = true;
  const uint16_t ds = pc_dataseg();
  intregs r = sample();
  gt_calls = 0;
  const int16_t status = gdosint(kEcho, &r, &r);
  check(name, "status", uint16_t(status), 0, ok);
  check(name, "calls", gt_calls, 1, ok);
  check(name, "AX in", gt_seen[0], 0x1234, ok);
  check(name, "BX in", gt_seen[1], 0x5678, ok);
  check(name, "CX in", gt_seen[2], 0xFF9A, ok);
  check(name, "DX in", gt_seen[3], 0xBCDE, ok);
  check(name, "SI in", gt_seen[4], 0xA1A2, ok);
  check(name, "DI in", gt_seen[5], 0xB1B2, ok);
  check(name, "DS in", gt_seen[6], ds, ok);
  check(name, "ES in", gt_seen[7], ds, ok);  // as at the call
  check_fields(name, r,
               intregs{ds, 0x3333, 0x1111, 0x2222, 0x12, 0x34, 0x56, 0x78, 0x9A,
                       0xBC, 0xDE, 0xF0},
               ok);
  verdict(name, ok);
}

// DS and ES fields reach the handler; the output DS is the program's.
void segments_in_and_out() {
  const char* name = "segments";
  bool ok = true;
  const uint16_t ds = pc_dataseg();
  intregs in = sample();
  in.ds = 0x2345;
  in.es = 0x3456;
  intregs out;
  const int16_t status = gdosint(kEcho, &in, &out);
  check(name, "status", uint16_t(status), 0, ok);
  check(name, "DS in", gt_seen[6], 0x2345, ok);
  check(name, "ES in", gt_seen[7], 0x3456, ok);
  check(name, "ds out", out.ds, ds, ok);
  check(name, "es out", out.es, 0x3333, ok);
  check(name, "input kept", in.ds, 0x2345, ok);
  verdict(name, ok);
}

void fails_with(const char* name, uint8_t vector, int16_t want_status,
                uint16_t want_al) {
  bool ok = true;
  intregs r = sample();
  const int16_t status = gdosint(vector, &r, &r);
  check(name, "status", uint16_t(status), uint16_t(want_status), ok);
  check(name, "ah", r.ah, 0, ok);
  check(name, "al", r.al, want_al, ok);
  verdict(name, ok);
}

// The stack is the caller's again, whatever the service did to SS, SP and
// BP; and interrupts are on when the gateway returns.
void moved_stack() {
  const char* name = "stack";
  bool ok = true;
  volatile uint32_t canary = 0x5AA5C33C;
  uint16_t ss_before, ss_after;
  uint32_t esp_before, esp_after;
  intregs r = sample();
  asm volatile("movw %%ss, %0\n\tmovl %%esp, %1\n\tcli"
               : "=r"(ss_before), "=r"(esp_before));
  const int16_t status = gdosint(kMove, &r, &r);
  uint32_t flags;
  asm volatile("movw %%ss, %0\n\tmovl %%esp, %1\n\tpushfl\n\tpopl %2"
               : "=r"(ss_after), "=r"(esp_after), "=r"(flags));
  check(name, "status", uint16_t(status), 7, ok);
  check(name, "al", r.al, 7, ok);
  check(name, "SS", ss_after, ss_before, ok);
  check(name, "ESP", esp_after, esp_before, ok);
  check(name, "canary", canary, 0x5AA5C33C, ok);
  check(name, "IF", (flags >> 9) & 1, 1, ok);
  verdict(name, ok);
}

// Interrupt 0 runs nothing and reads no input; the output is cleared but
// for DS.
void number_zero() {
  const char* name = "zero";
  bool ok = true;
  intregs out;
  uint16_t* w = &out.ds;
  for (int i = 0; i < 12; ++i) w[i] = 0xEEEE;
  gt_calls = 0;
  const int16_t status = gdosint(0, nullptr, &out);
  check(name, "status", uint16_t(status), 0, ok);
  check(name, "calls", gt_calls, 0, ok);
  check_fields(name, out,
               intregs{pc_dataseg(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ok);
  // The next call still reaches its own vector.
  intregs r = sample();
  check(name, "next status", uint16_t(gdosint(kFail5, &r, &r)), 5, ok);
  verdict(name, ok);
}

void startup() {
  const char* name = "startup";
  bool ok = true;
  uint16_t nonzero = 0;
  for (uint8_t b : zeroed) nonzero = uint16_t(nonzero + (b != 0));
  check(name, "nonzero bytes in .bss", nonzero, 0, ok);
  check(name, "constructor", constructed.value, 0xC0DE, ok);
  uint32_t esp;
  asm volatile("movl %%esp, %0" : "=r"(esp));
  check(name, "ESP high half", esp >> 16, 0, ok);
  verdict(name, ok);
}

}  // namespace

int main() {
  startup();
  const uint8_t vectors[] = {kEcho, kFail5, kFail0, kMove};
  uint32_t saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = get_vector(vectors[i]);
  install(kEcho, gt_echo);
  install(kFail5, gt_fail5);
  install(kFail0, gt_fail0);
  install(kMove, gt_movestack);

  echo_one_record();
  segments_in_and_out();
  fails_with("fail5", kFail5, 5, 5);
  fails_with("fail0", kFail0, 99, 0);
  moved_stack();
  number_zero();

  for (int i = 0; i < 4; ++i) set_vector(vectors[i], saved[i]);
  return failures;
}
