/* com.ld - a tiny-model .COM: code, data and stack in one 64 KiB segment,
 * loaded by DOS at offset 100h, behind the program segment prefix. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)
EXTERN(_start)

/* What the stack needs below FFFEh, where DOS starts it. */
STACK_ROOM = 0x1000;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.start))
    *(.text.startup .text.startup.*)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  /* The destructors of static objects, which exit runs. */
  .fini_array : {
    __fini_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.fini_array.*)))
    KEEP(*(.fini_array))
    __fini_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;
  /* DOS does not clear what lies behind the file: the start-up code does. */
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    __bss_end = .;
  }
  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr)
    *(.dtors .ctors)
  }
}

/* A .COM file holds at most FF00h bytes. The tree's own programs link with
 * --defsym=ZUL_IMAGE_LIMIT=0x8000, to stay well within that. */
ASSERT(__image_end - 0x100 <= (DEFINED(ZUL_IMAGE_LIMIT) ? ZUL_IMAGE_LIMIT : 0xFF00),
       "the program's code and data outgrow its .COM file (FF00h bytes at most; 8000h for this tree's own programs)")
/* The start-up code refuses to run with a stack below this. */
__stack_floor = __bss_end + STACK_ROOM;
ASSERT(__stack_floor <= 0xFFFE,
       "the program outgrows the 64 KiB segment of a .COM: its code, data and variables leave no 4 KiB for the stack")
