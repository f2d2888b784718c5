// malloc.cpp - a heap in the program's one segment, between the end of
// its variables and the stack room below where DOS started the stack.
//
// Blocks lie back to back from the heap's start to its break, each behind
// a header of its size (header included, a multiple of 4) and whether it
// is in use. malloc takes the first free block that fits, joining free
// neighbours as it walks, and moves the break only when none does; free
// gives the last block back to the break. No memory is asked of DOS: a
// .COM already owns the whole segment.
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

extern "C" char __bss_end[];
extern "C" char STACK_ROOM[];
extern "C" uint16_t __stack_top;  // SP at start-up (crt0.S)

namespace {

struct Header {
  uint16_t size;
  uint16_t used;
};

constexpr uint32_t kAlign = 4;

uint32_t heap_start;
uint32_t heap_break;

Header* at(uint32_t a) { return reinterpret_cast<Header*>(uintptr_t(a)); }
uint32_t address(const void* p) {
  return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// The stack's room stays the stack's.
uint32_t heap_limit() { return uint32_t(__stack_top) - address(STACK_ROOM); }

void start() {
  if (heap_start != 0) return;
  heap_start = (address(__bss_end) + kAlign - 1) & ~(kAlign - 1);
  heap_break = heap_start;
}

}  // namespace

extern "C" {

void* malloc(size_t n) {
  start();
  if (n == 0) n = 1;
  // Larger than any block can be: the segment is 64 KiB.
  if (n > 0xFFF0) {
    errno = ENOMEM;
    return nullptr;
  }
  const uint32_t need =
      (uint32_t(n) + sizeof(Header) + kAlign - 1) & ~(kAlign - 1);
  for (uint32_t a = heap_start; a < heap_break; a += at(a)->size) {
    Header* h = at(a);
    if (h->used) continue;
    // Join the free blocks that follow.
    while (a + h->size < heap_break && !at(a + h->size)->used &&
           uint32_t(h->size) + at(a + h->size)->size <= 0xFFFC) {
      h->size = uint16_t(h->size + at(a + h->size)->size);
    }
    if (h->size < need) continue;
    if (h->size - need >= sizeof(Header) + kAlign) {
      Header* rest = at(a + need);
      rest->size = uint16_t(h->size - need);
      rest->used = 0;
      h->size = uint16_t(need);
    }
    h->used = 1;
    return h + 1;
  }
  const uint32_t limit = heap_limit();
  if (heap_break > limit || limit - heap_break < need) {
    errno = ENOMEM;
    return nullptr;
  }
  Header* h = at(heap_break);
  h->size = uint16_t(need);
  h->used = 1;
  heap_break += need;
  return h + 1;
}

void free(void* p) {
  if (p == nullptr) return;
  Header* h = static_cast<Header*>(p) - 1;
  h->used = 0;
  // The free blocks at the end go back to the break.
  uint32_t trailing_free = heap_break;  // where the free run at the end starts
  for (uint32_t a = heap_start; a < heap_break; a += at(a)->size) {
    if (at(a)->used) {
      trailing_free = heap_break;
    } else if (trailing_free == heap_break) {
      trailing_free = a;
    }
  }
  heap_break = trailing_free;
}

void* calloc(size_t n, size_t size) {
  if (size != 0 && n > 0xFFF0 / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = malloc(n * size);
  if (p != nullptr) memset(p, 0, n * size);
  return p;
}

void* realloc(void* p, size_t n) {
  if (p == nullptr) return malloc(n);
  if (n == 0) {
    free(p);
    return nullptr;
  }
  const Header* h = static_cast<Header*>(p) - 1;
  const size_t have = h->size - sizeof(Header);
  if (n <= have) return p;
  void* q = malloc(n);
  if (q == nullptr) return nullptr;
  memcpy(q, p, have);
  free(p);
  return q;
}

}  // extern "C"
